/*
 * Exercises ChartHost as a script reaches it through call(name, args). It covers fixed answers
 * about the instrument, chart and clock, the refusal of trading-like names, the log journal and
 * its cap, the chart comment, and the cutting of long texts. callOk turns a failed call into a
 * test failure carrying the error message and returns none, so the remaining rows still run. Some
 * tests also call host members directly, such as log, bar_index and capability, and read the
 * public fields journal, comment and symbolSpec.
 */
#include "runtime/vm/ChartHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vesk::vm::ChartHost;
using vesk::vm::Kind;
using vesk::vm::Value;

namespace {

// Args defaults to empty, which is how a call with no arguments is made.
Value callOk(ChartHost& host, std::string_view name, std::vector<Value> args = {})
{
    auto result = host.call(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().message);
    // Returns none on failure; callers that compare the result then fail a second time as well.
    return result.ok() ? result.value() : Value();
}

} // namespace

TEST(HostTest, AnswersInstrumentChartAndClockQuestions)
{
    ChartHost host;
    // Only the name, bid and ask are set; every other symbol answer in the rows comes from the
    // host's own defaults.
    host.symbolSpec.name = "GBPUSD";
    host.symbolSpec.bid = 1.25;
    host.symbolSpec.ask = 1.2502;
    struct Row {
        const char* name;
        Value expected;
    };
    // Rows expecting none are checked by kind only. The rows for trade, Trade.buy, chart.unknown
    // and similar names succeed with none, while trade.buy and trade. are refused in the test
    // below, so the refusal depends on the exact lowercase prefix and its dot.
    const Row rows[] = {
        {"symbol.name", Value::text("GBPUSD")},
        {"symbol.digits", Value::integer(5)},
        {"symbol.point", Value::number(0.00001)},
        {"symbol.pip", Value::number(0.0001)},
        {"symbol.tickSize", Value::number(0.00001)},
        {"symbol.tickValue", Value::number(1)},
        {"symbol.contractSize", Value::number(100000)},
        {"symbol.volumeMin", Value::number(0.01)},
        {"symbol.volumeMax", Value::number(100)},
        {"symbol.volumeStep", Value::number(0.01)},
        {"symbol.bid", Value::number(1.25)},
        {"symbol.ask", Value::number(1.2502)},
        {"symbol.spread", Value::number(1.2502 - 1.25)},
        {"clock.now", Value::time(0)},
        {"clock.server", Value::time(0)},
        {"chart.symbol", Value::text("GBPUSD")},
        {"chart.timeframe", Value::text("M15")},
        {"chart.visibleBars", Value::integer(0)},
        {"chart.firstVisibleBar", Value::integer(0)},
        {"chart.get", Value::none()},
        {"chart.set", Value::boolean(true)},
        {"chart.zoom", Value::boolean(true)},
        {"chart.redraw", Value::boolean(true)},
        {"chart.scroll", Value::boolean(true)},
        {"chart.screenshot", Value::boolean(true)},
        {"chart.setSymbolPeriod", Value::boolean(true)},
        {"draw.line", Value::none()},
        {"symbol.currency", Value::none()},
        {"chart.unknown", Value::none()},
        {"trade", Value::none()},
        {"history.deals", Value::none()},
        {"globals.x", Value::none()},
        {"Trade.buy", Value::none()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value got = callOk(host, row.name);
        // The kind is compared first, so a number answered where an integer is expected fails even
        // when equals might accept it.
        EXPECT_EQ(got.kind(), row.expected.kind());
        if (!row.expected.isNone()) {
            EXPECT_TRUE(got.equals(row.expected)) << got.display();
        }
    }
    // None of these answers writes to the journal.
    EXPECT_TRUE(host.journal.empty()) << "no row logs";
}

TEST(HostTest, SpreadIsNeverNegative)
{
    ChartHost host;
    // A default host gives zero spread, and an inverted quote with bid 1.3 above ask 1.2 is
    // clamped to 0 rather than giving -0.1.
    EXPECT_TRUE(callOk(host, "symbol.spread").equals(Value::number(0)));
    host.symbolSpec.bid = 1.3;
    host.symbolSpec.ask = 1.2;
    EXPECT_TRUE(callOk(host, "symbol.spread").equals(Value::number(0)));
}

TEST(HostTest, RefusesTradingFacilities)
{
    ChartHost host;
    for (const char* name : {"trade.buy", "positions.list", "orders.cancel", "account.balance", "http.get", "ai.ask",
                             "notify.push", "email.send", "webhook.post", "store.set", "timer.every", "file.read",
                             "trade."}) {
        SCOPED_TRACE(name);
        auto result = host.call(name, {});
        ASSERT_FALSE(result.ok());
        // Each refusal quotes the requested name inside single quotes, followed by the fixed
        // sentence.
        std::string expected = "'";
        expected += name;
        expected += "' is not available to an indicator drawn on a chart";
        EXPECT_EQ(result.error().message, expected);
    }
}

TEST(HostTest, LogsJoinArgumentsAndCapTheJournal)
{
    ChartHost host;
    // Arguments are displayed and joined with single spaces, and no arguments give an empty
    // message.
    callOk(host, "log.warn", {Value::text("a"), Value::text("b")});
    callOk(host, "log.info");
    callOk(host, "log.error", {Value::text("n ="), Value::integer(3), Value::boolean(true)});
    callOk(host, "log.debug", {Value::text("")});
    callOk(host, "log.trade", {Value::number(1.5)});
    // An unknown level and a name with an extra segment still succeed through callOk but add no
    // line, which is why seven calls leave five entries.
    callOk(host, "log.fatal", {Value::text("not a level")});
    callOk(host, "log.info.extra", {Value::text("not a level")});
    ASSERT_EQ(host.journal.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"warn", "a b"}, {"info", ""}, {"error", "n = 3 true"}, {"debug", ""}, {"trade", "1.5"}};
    for (std::size_t i = 0; i < host.journal.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.journal[i].level, expected[i].first);
        EXPECT_EQ(host.journal[i].message, expected[i].second);
    }

    // Five lines are already present, so 195 of these 300 are kept (values 0 to 194) before the
    // journal reaches its cap. Later lines are dropped and the earliest lines are not evicted.
    for (int i = 0; i < 300; ++i) callOk(host, "log.info", {Value::integer(i)});
    ASSERT_EQ(host.journal.size(), ChartHost::kJournalLimit);
    EXPECT_EQ(host.journal.back().message, "194") << "the first 200 lines stay, later ones are dropped";
    // A direct log call at the cap is dropped in the same way as a scripted one.
    host.log("info", "direct");
    EXPECT_EQ(host.journal.size(), ChartHost::kJournalLimit);
}

TEST(HostTest, CommentTakesTheFirstArgumentAndLastWriteWins)
{
    ChartHost host;
    // Only the first argument's display is kept, and a call with no arguments sets the comment to
    // empty.
    callOk(host, "chart.comment", {Value::text("first"), Value::text("ignored")});
    EXPECT_EQ(host.comment, "first");
    callOk(host, "chart.comment", {Value::integer(42)});
    EXPECT_EQ(host.comment, "42");
    callOk(host, "chart.comment");
    EXPECT_EQ(host.comment, "");
}

TEST(HostTest, HostOperations)
{
    ChartHost host;
    // bar_index is the last index of close, so it is 0 both with no bars and with one bar, and 2
    // with three bars.
    EXPECT_EQ(host.bar_index(), 0);
    host.barData.close = {1.0};
    EXPECT_EQ(host.bar_index(), 0);
    host.barData.close = {1.0, 2.0, 3.0};
    EXPECT_EQ(host.bar_index(), 2);
    // Apart from bar_index and barCount, these answers do not change with the bar data set above.
    EXPECT_TRUE(host.capability("anything"));
    EXPECT_FALSE(host.is_new_bar());
    EXPECT_EQ(host.bars_of("EURUSD", "M15"), nullptr);
    EXPECT_EQ(host.now(), 0);
    EXPECT_EQ(host.symbol().name, "EURUSD");
    EXPECT_EQ(host.bars().barCount(), 3u);
}

// Each text the reply carries is cut to its cap with the mark, at a character boundary.
TEST(HostTest, LongJournalLinesAndCommentsAreCutWithAMark)
{
    // The mark appended after a cut text.
    const std::string mark(vesk::vm::kCutMark);
    const auto repeat = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    std::vector<Value> numbers;
    for (int i = 0; i < 1000; ++i) numbers.push_back(Value::integer(i));
    struct Row {
        const char* name;
        const char* call; // null: ChartHost::log directly
        std::vector<Value> args;
        std::string expected; // empty: check the array's display below
    };
    // The rows imply a 1024-byte cap with a three-byte mark: 2000 x's become 1021 plus the mark,
    // and exactly 1024 are kept whole. The joined "a " plus 1019 x's also fills 1024. The two-byte
    // pairs stop at 510 (1020 bytes plus the mark, 1023), because 511 pairs plus the mark would
    // need 1025. Control bytes are cut the same way and are not escaped.
    const Row rows[] = {
        {"a long text", "log.info", {Value::text(std::string(2000, 'x'))}, std::string(1021, 'x') + mark},
        {"a text at the cap", "log.info", {Value::text(std::string(1024, 'x'))}, std::string(1024, 'x')},
        {"arguments past the cap", "log.warn", {Value::text("a"), Value::text(std::string(2000, 'x'))},
         "a " + std::string(1019, 'x') + mark},
        {"control characters", "log.info", {Value::text(std::string(2000, '\x01'))}, std::string(1021, '\x01') + mark},
        {"two-byte characters across the cut", "log.info", {Value::text(repeat("\xC3\xA9", 1000))},
         repeat("\xC3\xA9", 510) + mark},
        {"an array's display", "log.info", {Value::array(numbers)}, ""},
        {"the comment", "chart.comment", {Value::text(std::string(2000, 'x'))}, std::string(1021, 'x') + mark},
        {"a line logged directly", nullptr, {}, std::string(1021, 'x') + mark},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChartHost host;
        if (row.call)
            callOk(host, row.call, row.args);
        else
            host.log("info", std::string(2000, 'x'));
        // chart.comment writes no journal line, so the row's text is the comment when the journal
        // is empty.
        const std::string& text = host.journal.empty() ? host.comment : host.journal[0].message;
        if (row.expected.empty()) {
            // An array's display is checked by its opening, the mark and the exact total length
            // instead of the whole string.
            EXPECT_TRUE(text.starts_with("[0, 1, 2, 3")) << text;
            EXPECT_TRUE(text.ends_with(mark)) << text;
            EXPECT_EQ(text.size(), vesk::vm::kReplyTextBytes);
        } else {
            EXPECT_EQ(text, row.expected);
        }
    }
}
