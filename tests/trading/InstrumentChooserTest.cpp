/*
 * Tests the instrument chooser against a TerminalModel loaded with seven sample symbols. It covers
 * how the chooser groups and orders instruments, the header titles and stacked row geometry of its
 * list, search filtering that survives a reload of the symbols, picking by mouse, and keyboard
 * movement through the static rowAfterKey. The fixture's fields are built in declaration order, so
 * the temporary directory exists before Defaults uses a file in it. SetUp installs the symbols
 * before any test builds a chooser.
 */
#include "trading/InstrumentChooser.h"

#include "QtPrinters.h"
#include "support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/VLSearchField.h"
#include "trading/InstrumentList.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using velmo::InstrumentChooser;
using velmo::InstrumentList;
using velmo::SymbolSpec;

namespace {

SymbolSpec chooserSpec(const QString& sym, const QString& group, const QString& name)
{
    SymbolSpec s;
    s.sym = sym;
    s.name = name;
    s.group = group;
    s.digits = 5;
    s.open = true;
    return s;
}

std::vector<SymbolSpec> sampleSymbols()
{
    // The sample mixes "Forex" with "forex", a lowercase "crypto" group, an empty group and a
    // lowercase symbol, and lists the Forex rows out of symbol order, so case handling and sorting
    // show in the results.
    return {chooserSpec("XAUUSD", "Metals", "Gold vs US Dollar"),  chooserSpec("USDJPY", "Forex", "US Dollar vs Yen"),
            chooserSpec("EURUSD", "Forex", "Euro vs US Dollar"),   chooserSpec("BTCUSD", "crypto", "Bitcoin"),
            chooserSpec("GBPUSD", "Forex", "Pound vs US Dollar"),  chooserSpec("US500", "", "S&P 500 index"),
            chooserSpec("eurgbp", "forex", "Euro vs Pound, lower")};
}

struct ChooserFixture : ::testing::Test {
    QTemporaryDir dir;
    velmo::Defaults defaults{dir.filePath("defaults.json")};
    velmo::TerminalModel model{defaults};

    void SetUp() override { velmo::test::installSymbols(model, sampleSymbols()); }

    static std::vector<QString> groupNames(const InstrumentChooser& chooser)
    {
        std::vector<QString> names;
        for (const auto& group : chooser.grouped())
            names.push_back(group.group);
        return names;
    }

    static void clickRow(InstrumentChooser& chooser, const QString& sym)
    {
        // rowRect is empty for a symbol with no visible row, so the assertion stops the test
        // before it clicks where no row is.
        const QRectF row = chooser.list()->rowRect(sym);
        ASSERT_FALSE(row.isEmpty()) << sym.toStdString();
        // The padding takes the click as well as the text.
        QTest::mouseClick(chooser.list(), Qt::LeftButton, {}, QPoint(int(row.right()) - 2, int(row.top()) + 1));
    }
};

} // namespace

TEST_F(ChooserFixture, GroupsInPlainOrder)
{
    InstrumentChooser chooser(model, "EURUSD");
    // Plain order puts the empty group first and uppercase names before lowercase ones, so "Forex"
    // and "forex" stay two groups with "Metals" and "crypto" between them.
    EXPECT_EQ(groupNames(chooser), (std::vector<QString>{"", "Forex", "Metals", "crypto", "forex"}));
    const auto groups = chooser.grouped();
    // groups[1] is "Forex"; its rows come out sorted by symbol although the sample lists USDJPY
    // first.
    ASSERT_EQ(groups[1].specs.size(), 3u);
    EXPECT_EQ(groups[1].specs[0].sym, "EURUSD");
    EXPECT_EQ(groups[1].specs[1].sym, "GBPUSD");
    EXPECT_EQ(groups[1].specs[2].sym, "USDJPY");
    for (const auto& [group, title] : std::vector<std::pair<QString, QString>>{
             {"Forex", "FOREX"}, {"forex", "FOREX"}, {"crypto", "CRYPTO"}, {"", ""}}) {
        // Both spellings of a group get the same upper-case title, and the empty group an empty
        // one.
        EXPECT_EQ(InstrumentList::headerTitle(group), title);
    }
    // One header per group, one row per instrument, stacked without gaps.
    const auto& items = chooser.list()->items();
    // Five headers plus seven instrument rows give 12 items.
    ASSERT_EQ(items.size(), 5u + 7u);
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_DOUBLE_EQ(items[i].top, items[i - 1].top + items[i - 1].height);
    // itemAt answers -1 above the list and exactly at the last item's bottom edge, so each item
    // covers its top but not its bottom; half a unit into item 3 finds 3.
    EXPECT_EQ(InstrumentList::itemAt(items, -1), -1);
    EXPECT_EQ(InstrumentList::itemAt(items, items.back().top + items.back().height), -1);
    EXPECT_EQ(InstrumentList::itemAt(items, items[3].top + 0.5), 3);
}

TEST_F(ChooserFixture, SearchFiltersAndSurvivesNewInstruments)
{
    InstrumentChooser chooser(model, "");
    chooser.show();
    QTest::keyClicks(chooser.searchField()->entry(), " eur ");
    EXPECT_EQ(chooser.query(), " eur ");
    // " eur " finds EURUSD in "Forex" and eurgbp in "forex": two headers and two rows make 4
    // items.
    EXPECT_EQ(groupNames(chooser), (std::vector<QString>{"Forex", "forex"}));
    EXPECT_EQ(chooser.list()->items().size(), 4u);

    auto more = sampleSymbols();
    more.push_back(chooserSpec("EURCHF", "Forex", "Euro vs Franc"));
    // Installing a longer list keeps the typed query and filters the new symbols with it; EURCHF
    // sorts ahead of EURUSD in the Forex group.
    velmo::test::installSymbols(model, more);
    EXPECT_EQ(chooser.query(), " eur ");
    EXPECT_EQ(chooser.list()->groups()[0].specs.size(), 2u);
    EXPECT_EQ(chooser.list()->groups()[0].specs[0].sym, "EURCHF");

    chooser.searchField()->setText("zzz");
    // A query matching nothing leaves no items and a list of zero height.
    EXPECT_TRUE(chooser.list()->items().empty());
    EXPECT_EQ(chooser.list()->height(), 0);
}

TEST_F(ChooserFixture, ClickingARowPicksIt)
{
    InstrumentChooser chooser(model, "EURUSD");
    chooser.show();
    QSignalSpy selection(&chooser, &InstrumentChooser::selectionChanged);
    QSignalSpy picked(&chooser, &InstrumentChooser::picked);
    clickRow(chooser, "XAUUSD");
    EXPECT_EQ(chooser.selection(), "XAUUSD");
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toString(), "XAUUSD");
    // The selected row again: same selection, still a pick.
    clickRow(chooser, "XAUUSD");
    // selectionChanged fired once in total, from the first click, which moved the selection off
    // EURUSD.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(picked.count(), 2);

    // A selection that is filtered out stays as it is.
    chooser.searchField()->setText("btc");
    EXPECT_EQ(chooser.selection(), "XAUUSD");
    EXPECT_TRUE(chooser.list()->rowRect("XAUUSD").isEmpty());
}

// Up and Down walk the rows past the group headers, round the ends; with no
// row lit they enter at the first or the last.
TEST(InstrumentChooserKeys, UpAndDownWalkTheRowsAcrossGroups)
{
    const std::vector<velmo::InstrumentGroup> groups{
        {"Forex", {chooserSpec("EURUSD", "Forex", "Euro"), chooserSpec("GBPUSD", "Forex", "Pound")}},
        {"Metals", {chooserSpec("XAUUSD", "Metals", "Gold")}}};
    struct Case {
        const char* name;
        std::vector<velmo::InstrumentGroup> groups;
        QString current;
        int key;
        QString expected;
    } cases[] = {
        {"down inside a group", groups, "EURUSD", Qt::Key_Down, "GBPUSD"},
        {"down past a header", groups, "GBPUSD", Qt::Key_Down, "XAUUSD"},
        {"down from the last", groups, "XAUUSD", Qt::Key_Down, "EURUSD"},
        {"up past a header", groups, "XAUUSD", Qt::Key_Up, "GBPUSD"},
        {"up from the first", groups, "EURUSD", Qt::Key_Up, "XAUUSD"},
        {"down with none lit", groups, "", Qt::Key_Down, "EURUSD"},
        {"up with none lit", groups, "", Qt::Key_Up, "XAUUSD"},
        {"no rows", {}, "", Qt::Key_Down, ""},
        {"another key", groups, "GBPUSD", Qt::Key_Left, "GBPUSD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // rowAfterKey is static and needs no widget; with no rows it returns an empty symbol, and
        // keys other than Up and Down return the current symbol unchanged.
        EXPECT_EQ(InstrumentChooser::rowAfterKey(c.groups, c.current, c.key), c.expected);
    }
}
