/*
 * Checks the take-profit ladder model, whose rows hold price and lots as typed text. The model
 * turns a volume into per-row lots in whole hundredths and re-splits them when rows are added or
 * removed. Reading parses the texts into levels, or throws an error that names the first bad row.
 * A looser sum of the lots feeds the card's hint. Levels are then checked against the side, entry
 * price and volume, and summarised for display. Signals fire only on real changes.
 */
#include "trading/TpLadder.h"

#include <QSignalSpy>
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using velmo::TpLadder;
using velmo::TpLadderError;
using velmo::TpLevel;

namespace {

// Collects each row's lots text in order, so a split can be compared as a whole.
std::vector<QString> lotsTexts(const TpLadder& ladder)
{
    std::vector<QString> out;
    for (const TpLadder::Row& row : ladder.rows())
        out.push_back(row.lots);
    return out;
}

// A ladder switched on with the given (price, lots) texts.
TpLadder* ladderOf(std::vector<std::pair<QString, QString>> texts, QObject* parent = nullptr)
{
    // The caller owns the ladder unless a parent is given; the tests hold it in a unique_ptr.
    auto* ladder = new TpLadder(parent);
    std::vector<TpLadder::Row> rows;
    for (auto& [price, lots] : texts)
        rows.push_back({QUuid::createUuid(), price, lots});
    ladder->setRows(std::move(rows));
    ladder->setOn(true);
    return ladder;
}

// The error message read() throws, or "" when it does not throw.
QString readError(const TpLadder& ladder)
{
    // read() either returns levels or throws TpLadderError; this turns the throw into its message
    // so the cases compare strings.
    try {
        (void)ladder.read();
    } catch (const TpLadderError& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(TpLadderTest, SplitKeepsWholeHundredths)
{
    struct Case {
        double total;
        int count;
        std::vector<double> expected;
    };
    // Each row gets the whole hundredths of total / count, and the last row takes what is left:
    // 0.5 / 3 gives 0.16 twice and 0.18. Shares below one hundredth, a count under one, and a
    // negative or non-finite total give no split.
    const Case cases[] = {
        {1, 3, {0.33, 0.33, 0.34}},
        {0.5, 3, {0.16, 0.16, 0.18}},
        {0.05, 4, {0.01, 0.01, 0.01, 0.02}},
        {0.03, 4, {}},
        {1, 0, {}},
        {1, -1, {}},
        {0.3, 2, {0.15, 0.15}},
        {0.07, 2, {0.03, 0.04}},
        {0.01, 2, {}},
        // 0.58 x 100 is 57.999... in binary: a bare floor would give 0.28 and 0.30.
        {0.58, 2, {0.29, 0.29}},
        {2000, 2, {1000, 1000}},
        {std::numeric_limits<double>::infinity(), 2, {}},
        {std::numeric_limits<double>::quiet_NaN(), 2, {}},
        {-1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.count));
        EXPECT_EQ(TpLadder::split(c.total, c.count), c.expected);
    }
}

TEST(TpLadderTest, BuiltFromLevels)
{
    // A ladder built from no levels is off, and an off ladder reads as no levels.
    const TpLadder empty(std::vector<TpLevel>{});
    EXPECT_FALSE(empty.on());
    EXPECT_TRUE(empty.rows().empty());
    EXPECT_EQ(empty.read(), std::nullopt);

    const TpLadder ladder(std::vector<TpLevel>{{1.1, 0.5}, {1.2, 1}});
    ASSERT_TRUE(ladder.on());
    ASSERT_EQ(ladder.rows().size(), 2u);
    EXPECT_EQ(ladder.rows()[0].price, "1.1");
    EXPECT_EQ(ladder.rows()[0].lots, "0.5");
    EXPECT_EQ(ladder.rows()[1].price, "1.2");
    EXPECT_EQ(ladder.rows()[1].lots, "1.00");
    // Every row gets its own id.
    EXPECT_NE(ladder.rows()[0].id, ladder.rows()[1].id);

    // All levels are taken; four is the card's limit for adding, not for building.
    const TpLadder five(std::vector<TpLevel>(5, TpLevel{1.5, 0.1}));
    EXPECT_EQ(five.rows().size(), 5u);
}

TEST(TpLadderTest, EnableSplitsIntoTwoRowsOnlyWhenEmpty)
{
    struct Case {
        double total;
        QString first;
        QString second;
    };
    // 0.01 lots cannot give each of two rows a hundredth, so both lots texts stay empty, yet two
    // rows are still made.
    const Case cases[] = {{0.3, "0.15", "0.15"}, {0.07, "0.03", "0.04"}, {0.01, "", ""}, {2000, "1000", "1000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        TpLadder ladder;
        QSignalSpy rowsSpy(&ladder, &TpLadder::rowsChanged);
        ladder.enable(c.total, "1.2");
        EXPECT_TRUE(ladder.on());
        ASSERT_EQ(ladder.rows().size(), 2u);
        EXPECT_EQ(ladder.rows()[0].price, "1.2");
        EXPECT_EQ(ladder.rows()[1].price, "");
        EXPECT_EQ(lotsTexts(ladder), (std::vector<QString>{c.first, c.second}));
        // Enabling emits rowsChanged once, not once per row.
        EXPECT_EQ(rowsSpy.count(), 1);
    }

    // The typed take profit is taken as it stands; switched off and on, the rows stay.
    TpLadder ladder;
    ladder.enable(0.3, " 1.2 ");
    EXPECT_EQ(ladder.rows()[0].price, " 1.2 ");
    ladder.setLots(0, "0.2");
    ladder.setOn(false);
    const auto kept = ladder.rows();
    QSignalSpy rowsSpy(&ladder, &TpLadder::rowsChanged);
    // With rows already there, enable only switches on: the new volume and price are ignored and
    // rowsChanged stays silent.
    ladder.enable(5, "9");
    EXPECT_EQ(ladder.rows(), kept);
    EXPECT_EQ(rowsSpy.count(), 0);
}

TEST(TpLadderTest, AddAndRemoveResplit)
{
    TpLadder ladder;
    ladder.enable(1, "");
    ladder.setPrice(0, "1.2");
    ladder.setLots(0, "0.9"); // typed lots are overwritten by a re-split
    // Adding re-splits the whole volume over three rows and keeps the typed price.
    ladder.add(1);
    EXPECT_EQ(lotsTexts(ladder), (std::vector<QString>{"0.33", "0.33", "0.34"}));
    EXPECT_EQ(ladder.rows()[0].price, "1.2");

    ladder.add(1);
    const auto four = ladder.rows();
    QSignalSpy rowsSpy(&ladder, &TpLadder::rowsChanged);
    // A fifth row is refused and indexes out of range are ignored, all without a signal.
    ladder.add(1);
    EXPECT_EQ(ladder.rows(), four);
    ladder.remove(4, 1);
    ladder.remove(-1, 1);
    EXPECT_EQ(ladder.rows(), four);
    EXPECT_EQ(rowsSpy.count(), 0);

    // The survivors keep their ids and are re-split over three rows.
    ladder.remove(0, 1);
    EXPECT_EQ(lotsTexts(ladder), (std::vector<QString>{"0.33", "0.33", "0.34"}));
    EXPECT_EQ(ladder.rows()[0].id, four[1].id);
    EXPECT_EQ(rowsSpy.count(), 1);

    // Too small to split: the row still goes, the lots stay as they were.
    ladder.remove(0, 0.01);
    EXPECT_EQ(lotsTexts(ladder), (std::vector<QString>{"0.33", "0.34"}));
    ladder.remove(0, 1);
    ladder.remove(0, 1);
    // From two rows, two removals leave one, so the last row is never removed.
    EXPECT_EQ(ladder.rows().size(), 1u);
}

TEST(TpLadderTest, SettersNotifyOnlyOnChange)
{
    TpLadder ladder;
    QSignalSpy onSpy(&ladder, &TpLadder::onChanged);
    QSignalSpy rowsSpy(&ladder, &TpLadder::rowsChanged);
    // Writing the current off state and the same empty rows emits nothing.
    ladder.setOn(false);
    ladder.setRows({});
    EXPECT_EQ(onSpy.count(), 0);
    EXPECT_EQ(rowsSpy.count(), 0);
    ladder.enable(1, "1");
    const auto rows = ladder.rows();
    // The same rows, the same price and a missing index change nothing.
    ladder.setRows(rows);
    ladder.setPrice(0, "1");
    ladder.setLots(7, "1");
    EXPECT_EQ(onSpy.count(), 1);
    EXPECT_EQ(rowsSpy.count(), 1);
    // Row 1 exists after enable, so a new price there emits rowsChanged.
    ladder.setPrice(1, "2");
    EXPECT_EQ(rowsSpy.count(), 2);
}

TEST(TpLadderTest, ReadNamesTheFirstFaultyRow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        QString error;
    };
    // Rows are numbered by position with blank rows counted, and the price is checked before the
    // lots. A price must parse whole and be positive and finite. Lots must be above zero once
    // rounded to hundredths, which 0.004 is not.
    const Case cases[] = {
        {"blank rows count in the number", {{"1.1050", "0.1"}, {"", ""}, {"abc", "0.1"}}, "Enter a price for take profit 3."},
        {"zero price", {{"0", "0.1"}}, "Enter a price for take profit 1."},
        {"negative price", {{"-1", "0.1"}}, "Enter a price for take profit 1."},
        {"price before lots", {{"x", "y"}}, "Enter a price for take profit 1."},
        {"not finite", {{"inf", "0.1"}}, "Enter a price for take profit 1."},
        {"missing lots", {{"1.2", ""}}, "Enter how many lots take profit 1 should close."},
        {"zero lots", {{"1.2", "0"}}, "Enter how many lots take profit 1 should close."},
        {"lots that round to nothing", {{"1.2", "0.004"}}, "Enter how many lots take profit 1 should close."},
        {"inner blank", {{"1. 2", "0.1"}}, "Enter a price for take profit 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TpLadder> ladder(ladderOf(c.rows));
        EXPECT_EQ(readError(*ladder), c.error);
    }
}

TEST(TpLadderTest, ReadTrimsAndRounds)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        std::optional<std::vector<TpLevel>> levels;
    };
    // Commas become dots and outer white space is trimmed. Lots round half up at the hundredth, so
    // 0.125 becomes 0.13. Rows blank in both fields are skipped, and with none left read gives no
    // levels.
    const Case cases[] = {
        {"commas and blanks", {{" 1,2550\t", " 0,5 "}}, std::vector<TpLevel>{{1.255, 0.5}}},
        {"lots rounded half up", {{"1.2", "0.125"}}, std::vector<TpLevel>{{1.2, 0.13}}},
        {"lots 0.005 round to 0.01", {{"1.2", "0.005"}}, std::vector<TpLevel>{{1.2, 0.01}}},
        {"blank rows skipped", {{"", " "}, {"1.3", "1"}}, std::vector<TpLevel>{{1.3, 1}}},
        {"every row blank", {{"", ""}, {" ", "\t"}}, std::nullopt},
        {"no rows", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TpLadder> ladder(ladderOf(c.rows));
        EXPECT_EQ(ladder->read(), c.levels);
    }

    // A switched-off ladder reads as no levels, whatever its rows hold.
    std::unique_ptr<TpLadder> off(ladderOf({{"1.2", "1"}}));
    off->setOn(false);
    EXPECT_EQ(off->read(), std::nullopt);
}

TEST(TpLadderTest, AllocatedTakesOnlyExactNumbers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        double allocated;
    };
    // Unlike read, allocated does not trim, so " 0.2" counts as 0, as does text. A negative lots
    // text is added as it stands.
    const Case cases[] = {
        {"sum rounded", {{"", "0.1"}, {"", "0.2"}}, 0.3},
        {"comma", {{"", "0,25"}}, 0.25},
        {"leading blank counts 0", {{"", " 0.2"}, {"", "0.1"}}, 0.1},
        {"negative kept", {{"", "1"}, {"", "-0.25"}}, 0.75},
        {"text counts 0", {{"", "abc"}}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TpLadder> ladder(ladderOf(c.rows));
        EXPECT_DOUBLE_EQ(ladder->allocated(), c.allocated);
        // The switch does not change the sum.
        ladder->setOn(false);
        EXPECT_DOUBLE_EQ(ladder->allocated(), c.allocated);
    }
}

TEST(TpLadderTest, ValidateReportsTheFirstBrokenRule)
{
    const std::vector<TpLevel> good{{1.105, 0.1}, {1.11, 0.2}};
    struct Case {
        const char* name;
        QString side;
        std::vector<TpLevel> levels;
        double ref;
        double volume;
        std::optional<QString> message;
    };
    // Only a side equal to "buy" in any case buys; every other side is treated as a sell. Each
    // level must lie beyond the reference price on the profit side and strictly further than the
    // one before. All price rules come before the volume check, and an empty list passes.
    const Case cases[] = {
        {"within the volume", "buy", good, 1.1, 0.3, std::nullopt},
        {"side read in any case", "Buy", good, 1.1, 0.3, std::nullopt},
        {"no levels", "buy", {}, 1.1, 0.3, std::nullopt},
        {"not further", "buy", {{1.105, 0.1}, {1.105, 0.2}}, 1.1, 0.3,
         "Take profit 2 must be further from the entry than take profit 1."},
        {"at the price", "buy", {{1.1, 0.1}, {1.11, 0.2}}, 1.1, 0.3, "Take profit 1 must be above the price."},
        {"sell", "sell", good, 1.1, 0.3, "Take profit 1 must be below the price."},
        {"anything else sells", "short", {{1.09, 0.1}, {1.08, 0.2}}, 1.1, 0.3, std::nullopt},
        {"sell not further", "sell", {{1.09, 0.1}, {1.095, 0.2}}, 1.1, 0.3,
         "Take profit 2 must be further from the entry than take profit 1."},
        {"over-allocated", "buy", {{1.105, 0.2}, {1.11, 0.2}}, 1.1, 0.3,
         "Your take-profit levels close 0.4 lots - more than the 0.3 on this order."},
        {"price rule before volume", "buy", {{1.0, 5}}, 1.1, 0.3, "Take profit 1 must be above the price."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmo::validateTpLadder(c.side, c.levels, c.ref, c.volume), c.message);
    }
}

TEST(TpLadderTest, Summary)
{
    const std::vector<TpLevel> three(3, TpLevel{1.3, 0.1});
    // Without a take profit the summary is a dash. Otherwise the given take profit is shown with
    // the given number of decimals, and "+N" counts the levels after the first.
    EXPECT_EQ(velmo::tpSummary(std::nullopt, three, 5), "—");
    EXPECT_EQ(velmo::tpSummary(1.2345, {}, 5), "1.23450");
    EXPECT_EQ(velmo::tpSummary(1.2345, three, 5), "1.23450 +2");
    EXPECT_EQ(velmo::tpSummary(1.2345, {{1.3, 0.1}}, 5), "1.23450");
    EXPECT_EQ(velmo::tpSummary(150.5, {{151, 1}, {152, 1}}, 2), "150.50 +1");
}
