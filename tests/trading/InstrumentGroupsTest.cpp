/*
 * Tests groupInstruments, which filters symbols by a query and returns them grouped and sorted,
 * and the plain-order helpers used for that sorting. Results are compared through groupShape,
 * which reduces them to each group's name and its symbols in order.
 */
#include "trading/InstrumentGroups.h"
#include "trading/PlainOrder.h"

#include "GroupShape.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using velmo::InstrumentGroup;
using velmo::SymbolSpec;

namespace {

SymbolSpec groupsSpec(const QString& sym, const QString& group, const QString& name = {})
{
    SymbolSpec s;
    s.sym = sym;
    // A spec without a given name gets the symbol plus " name", so only the specs given a name can
    // be found by name alone.
    s.name = name.isEmpty() ? sym + " name" : name;
    s.group = group;
    s.digits = 5;
    return s;
}

} // namespace

TEST(InstrumentGroupsTest, FiltersGroupsAndSorts)
{
    const std::vector<SymbolSpec> symbols{
        groupsSpec("XAUUSD", "Metals", "Gold"), groupsSpec("USDJPY", "Forex"), groupsSpec("EURUSD", "Forex", "Euro vs Dollar"),
        groupsSpec("BTCUSD", "crypto"),         groupsSpec("GBPUSD", "Forex"), groupsSpec("NOGROUP", ""),
        groupsSpec("eurx", "forex"),
    };
    struct Case {
        const char* name;
        QString query;
        velmo::test::GroupShape shape;
    };
    const velmo::test::GroupShape all{
        {"", {"NOGROUP"}},
        {"Forex", {"EURUSD", "GBPUSD", "USDJPY"}},
        {"Metals", {"XAUUSD"}},
        {"crypto", {"BTCUSD"}},
        {"forex", {"eurx"}},
    };
    // The query is trimmed of spaces, tabs and no-break spaces but not line breaks, then matched
    // without case against symbol or name, never group; "eur" hits EURUSD and eurx but not GBPUSD.
    const Case cases[] = {
        {"empty query", "", all},
        {"spaces and tabs only", " \t\u00a0", all},
        {"case-insensitive symbol", "eur", {{"Forex", {"EURUSD"}}, {"forex", {"eurx"}}}},
        {"trimmed query", " \teur  ", {{"Forex", {"EURUSD"}}, {"forex", {"eurx"}}}},
        {"name only", "gold", {{"Metals", {"XAUUSD"}}}},
        {"name with inner space", "vs dollar", {{"Forex", {"EURUSD"}}}},
        {"group not searched", "metals", {}},
        {"nothing", "zzz", {}},
        {"line break not trimmed", "eur\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmo::test::groupShape(velmo::groupInstruments(symbols, c.query)), c.shape);
    }
}

TEST(InstrumentGroupsTest, EqualSymbolsKeepServerOrder)
{
    SymbolSpec first = groupsSpec("EURUSD", "Forex", "first");
    SymbolSpec second = groupsSpec("EURUSD", "Forex", "second");
    // EURUSD sorts before ZAR, and the two equal EURUSD specs keep their input order, so the sort
    // is stable.
    const auto groups = velmo::groupInstruments({groupsSpec("ZAR", "Forex"), first, second}, "");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].specs.size(), 3u);
    EXPECT_EQ(groups[0].specs[0].name, "first");
    EXPECT_EQ(groups[0].specs[1].name, "second");
}

TEST(PlainOrderTest, CodePointsAfterComposition)
{
    struct Case {
        const char* name;
        QString a;
        QString b;
        int order; // sign of compare(a, b)
    };
    const QString composed = QString::fromUtf8("\xC3\xA9");   // é
    const QString decomposed = QString::fromUtf8("e\xCC\x81"); // e + combining acute
    const QString aboveBmp = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    const QString privateUse = QString::fromUtf8("\xEF\xA3\xBF");  // U+F8FF
    // plainOrderKey composes the text first, so é and e followed by a combining acute compare
    // equal; code points then compare one by one, which puts U+1F600 after U+F8FF although its
    // first UTF-16 unit, a surrogate, is smaller.
    const Case cases[] = {
        {"upper before lower", "Forex", "crypto", -1},
        {"empty first", "", "A", -1},
        {"prefix first", "EUR", "EURUSD", -1},
        {"equal", "EURUSD", "EURUSD", 0},
        {"normalisation forms equal", composed, decomposed, 0},
        {"composed after plain e", "e", decomposed, -1},
        {"beyond the BMP after U+F8FF", privateUse, aboveBmp, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int order = velmo::compareCodePoints(velmo::plainOrderKey(c.a), velmo::plainOrderKey(c.b));
        // Reduces the comparison to its sign so any magnitude passes; plainLess must agree with it
        // both ways.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(velmo::plainLess(c.a, c.b), c.order < 0);
        EXPECT_EQ(velmo::plainLess(c.b, c.a), c.order > 0);
    }
}
