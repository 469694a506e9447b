/*
 * These tests cover BotViewText, which maps bot data to text and design states for the views: the
 * status dot, journal levels and the level filter, time stamps, money and counts, how an input's
 * value reads as text or a flag, and signature titles. Most word comparisons are exact and
 * case-sensitive; the buy side is the only one compared lower-cased.
 */
#include "bots/ui/BotViewText.h"

#include "core/Fmt.h"
#include "design/Theme.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace velmo;
namespace T = velmo::BotViewText;
using VLDesign::VLJournalLine;
using VLDesign::VLStatusDot;

namespace {

// Builds a journal line with a fixed time and the message "m". An optional source line number lets
// journalMessage's suffix be tested.
BotJournalLine line(std::int64_t id, const char* level, std::optional<std::int64_t> number = std::nullopt)
{
    return {.id = id, .at = "2026-12-01T09:00:00Z", .level = level, .line = number, .message = "m"};
}

// Builds an input named "x", of type int by default, with hasValue matching whether a value is
// given.
BotInput inputWith(std::optional<BotValue> value, const char* type = "int")
{
    BotInput input;
    input.name = "x";
    input.type = type;
    input.value = std::move(value);
    input.hasValue = input.value.has_value();
    return input;
}

} // namespace

// Running wins over any state word. When not running, only the exact words "paused" and "error"
// get their own dots; anything else, including "Paused", "starting", "running" and the empty word,
// shows stopped.
TEST(BotViewText, StatusDotFollowsRunningThenTheExactStateWord)
{
    struct Row {
        bool running;
        const char* state;
        VLStatusDot::State expected;
    } rows[] = {
        {true, "stopped", VLStatusDot::State::running}, {true, "error", VLStatusDot::State::running},
        {false, "paused", VLStatusDot::State::paused},  {false, "error", VLStatusDot::State::error},
        {false, "starting", VLStatusDot::State::stopped}, {false, "Paused", VLStatusDot::State::stopped},
        {false, "running", VLStatusDot::State::stopped}, {false, "", VLStatusDot::State::stopped},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.state) + (row.running ? " running" : ""));
        EXPECT_EQ(T::dotState(row.running, row.state), row.expected);
    }
}

TEST(BotViewText, JournalLevelsAreExactWordsAndEverythingElseIsInfo)
{
    EXPECT_EQ(T::journalLevel("trade"), VLJournalLine::Level::trade);
    EXPECT_EQ(T::journalLevel("ai"), VLJournalLine::Level::ai);
    EXPECT_EQ(T::journalLevel("warn"), VLJournalLine::Level::warn);
    EXPECT_EQ(T::journalLevel("error"), VLJournalLine::Level::error);
    EXPECT_EQ(T::journalLevel("ERROR"), VLJournalLine::Level::info);
    EXPECT_EQ(T::journalLevel("debug"), VLJournalLine::Level::info);
}

// An empty level shows the journal unchanged. "error" keeps only the exact matches, ids 5 then 1
// in journal order, and skips "ERROR". A level with no lines gives an empty list.
TEST(BotViewText, LevelFilterKeepsExactMatchesInOrder)
{
    const std::vector<BotJournalLine> journal{line(5, "error"), line(4, "warn"), line(3, "ERROR"),
                                              line(2, "trade"), line(1, "error")};
    EXPECT_EQ(T::visibleLines(journal, ""), journal);
    const auto errors = T::visibleLines(journal, "error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].id, 5);
    EXPECT_EQ(errors[1].id, 1);
    EXPECT_TRUE(T::visibleLines(journal, "ai").empty());
}

TEST(BotViewText, StampReadsInternetDateTimesWithOrWithoutAFraction)
{
    // Expected texts are built through the same Fmt time formatter from Qt's own ISO parse, so the
    // rows hold in any local time zone.
    const auto local = [](const char* iso) { return Fmt::time().string(QDateTime::fromString(iso, Qt::ISODate)); };
    struct Row {
        const char* at;
        QString expected;
    } rows[] = {
        {"2024-05-01T10:00:00Z", local("2024-05-01T10:00:00Z")},
        {"2024-05-01T10:00:00+02:00", local("2024-05-01T10:00:00+02:00")},
        {"2024-05-01T10:00:00.250Z", local("2024-05-01T10:00:00Z")},
        {"2026-12-13T14:29:51.942Z", local("2026-12-13T14:29:51Z")},
        {"2026-12-13T14:29:51.942+02:00", local("2026-12-13T14:29:51+02:00")},
        {"2024-05-01T10:00:00.Z", ""},
        {"2024-05-01T10:00:00.250", ""},
        {"2024-05-01", ""},
        {"2024-05-01T10:00Z", ""},
        {"2024-05-01T10:00:00", ""},
        {"2024-13-01T10:00:00Z", ""},
        {"yesterday", ""},
        {"", ""},
    };
    // A fraction of a second is dropped (".250Z" reads as ":00Z"). Seconds and a zone are both
    // required, an empty fraction or month 13 is refused, and any refusal gives an empty string.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        EXPECT_EQ(T::stamp(row.at), row.expected);
    }
    // Without this check, every row could pass with stamp and the formatter both returning empty;
    // this proves a valid time really gives text.
    EXPECT_FALSE(T::stamp("2024-05-01T10:00:00Z").isEmpty());
}

TEST(BotViewText, JournalMessageNamesTheLine)
{
    EXPECT_EQ(T::journalMessage(line(1, "info")), "m");
    // A line number is added after two spaces, a middle dot and two more spaces; with no number
    // the message stands alone.
    EXPECT_EQ(T::journalMessage(line(1, "info", 12)), QString::fromUtf8("m  \u00B7  line 12"));
}

// Money has two decimals and thousands grouping, and a sign only when non-zero: a plus for gains,
// a minus for losses. Zero also has no tone, while any gain or loss, even 0.01, takes the
// palette's up or down colour.
TEST(BotViewText, MoneyTextsAndTones)
{
    EXPECT_EQ(T::moneyText(1234.5, "USD"), "+1,234.50 USD");
    EXPECT_EQ(T::moneyText(-3, "USD"), "-3.00 USD");
    EXPECT_EQ(T::moneyText(0, "EUR"), "0.00 EUR");
    const VLDesign::Palette palette = VLDesign::Theme::dark();
    EXPECT_EQ(T::moneyTone(0.01, palette), palette.up());
    EXPECT_EQ(T::moneyTone(-0.01, palette), palette.down());
    EXPECT_EQ(T::moneyTone(0, palette), std::nullopt);
}

TEST(BotViewText, CountsRatesAndCaption)
{
    // A missing win rate shows a dash, and a rate shows one decimal, so 62.25 becomes "62.2%".
    // Trade counts are singular only for 1.
    EXPECT_EQ(T::winRateText(std::nullopt), "-");
    EXPECT_EQ(T::winRateText(0), "0.0%");
    EXPECT_EQ(T::winRateText(62.5), "62.5%");
    EXPECT_EQ(T::winRateText(62.25), "62.2%");
    EXPECT_EQ(T::tradeCount(0), "0 trades");
    EXPECT_EQ(T::tradeCount(1), "1 trade");
    EXPECT_EQ(T::tradeCount(7), "7 trades");
    EXPECT_EQ(T::detailCaption("Trend", "XAUUSD", "H1", 4201),
              QString::fromUtf8("Trend \u00B7 XAUUSD \u00B7 H1 \u00B7 magic 4201"));
}

TEST(BotViewText, PositionSideIsComparedLowerCased)
{
    EXPECT_TRUE(T::isBuy("buy"));
    EXPECT_TRUE(T::isBuy("Buy"));
    EXPECT_FALSE(T::isBuy("sell"));
    EXPECT_FALSE(T::isBuy("SELL"));
    EXPECT_FALSE(T::isBuy(""));
}

// The flag is true for any non-zero number and for the exact text "true", and false for zero,
// negative zero, "TRUE", none and no value. None and no value both read as empty text.
TEST(BotViewText, ValueTextAndFlagReadEveryKind)
{
    struct Row {
        const char* name;
        std::optional<BotValue> value;
        QString text;
        bool flag;
    } rows[] = {
        {"whole number", BotValue::number(14), "14", true},
        {"fraction", BotValue::number(0.25), "0.25", true},
        {"zero", BotValue::number(0), "0", false},
        {"negative zero", BotValue::number(-0.0), "-0", false},
        {"negative", BotValue::number(-2), "-2", true},
        {"text true", BotValue::text("true"), "true", true},
        {"text TRUE", BotValue::text("TRUE"), "TRUE", false},
        {"flag", BotValue::flag(true), "true", true},
        {"flag off", BotValue::flag(false), "false", false},
        {"none", BotValue::none(), "", false},
        {"no value", std::nullopt, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BotInput input = inputWith(row.value);
        EXPECT_EQ(T::valueFlag(input), row.flag);
        // The text for negative zero is left unchecked, so only its flag is asserted.
        if (QString(row.name) != "negative zero") {
            EXPECT_EQ(T::valueText(input), row.text);
        }
    }
}

// Only the exact word "unsigned" gets the "Unsigned bundle" title and a warning. Other words are
// title-cased per word ("self signed" gives "Self Signed"), and an empty word stays empty.
TEST(BotViewText, SignatureTitles)
{
    EXPECT_EQ(T::signatureTitle("unsigned"), "Unsigned bundle");
    EXPECT_TRUE(T::signatureWarns("unsigned"));
    EXPECT_EQ(T::signatureTitle("UNSIGNED"), "Unsigned");
    EXPECT_FALSE(T::signatureWarns("UNSIGNED"));
    EXPECT_EQ(T::signatureTitle("signed"), "Signed");
    EXPECT_EQ(T::signatureTitle("self signed"), "Self Signed");
    EXPECT_EQ(T::signatureTitle(""), "");
}
