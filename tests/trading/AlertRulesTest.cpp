/*
 * Checks the pure alert rules with no simulator: the sheet's starting values from an instrument
 * spec, a quote, a price and an alert being replaced, the sheet's price check and texts, which
 * alerts of a symbol still wait, their status, and the bar's reading of typed prices. Most checks
 * are tables walked row by row, with SCOPED_TRACE naming the row that fails. readBarPrice answers
 * with a variant that holds a double, a BarIgnore or a BarRefusal, so its table compares the held
 * alternative first and only then the value or message inside it.
 */
#include "trading/AlertRules.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

using velmo::Alert;
using velmo::AlertSheetStart;
using velmo::BarIgnore;
using velmo::BarPrice;
using velmo::BarRefusal;
using velmo::Quote;
using velmo::SymbolSpec;

namespace {

// Only digits is set, and the starting texts follow it: 5 gives "1.20000" and 2 gives "1.50".
SymbolSpec alertSpec(std::int64_t digits)
{
    SymbolSpec s;
    s.sym = "EURUSD";
    s.digits = digits;
    return s;
}

// A triggered alert gets a default FlexibleDate: the status and waiting checks below only need
// triggeredAt to be present, not to hold a given time.
Alert alertRecord(std::int64_t id, const QString& symbol, const QString& op, double price, bool triggered = false)
{
    Alert a;
    a.id = id;
    a.symbol = symbol;
    a.op = op;
    a.price = price;
    if (triggered)
        a.triggeredAt = velmo::FlexibleDate{};
    return a;
}

} // namespace

TEST(AlertRulesTest, SheetStartValues)
{
    // The cases compare prices against the first value, 1.1: 1.2 is above it, 1.0 below, and 1.1
    // itself still starts as "above".
    const Quote q{1.1, 1.1002, false};
    struct Case {
        const char* name;
        std::optional<SymbolSpec> spec;
        std::optional<Quote> quote;
        double price;
        std::optional<Alert> replacing;
        AlertSheetStart start;
    };
    // Without a quote the op starts as "above", without a spec the digits fall back to 5, and an
    // alert being edited keeps its own op even when the new price is above the bid.
    const Case cases[] = {
        {"above the bid", alertSpec(5), q, 1.2, std::nullopt, {5, "1.20000", "above"}},
        {"below the bid", alertSpec(5), q, 1.0, std::nullopt, {5, "1.00000", "below"}},
        {"at the bid", alertSpec(5), q, 1.1, std::nullopt, {5, "1.10000", "above"}},
        {"no quote", alertSpec(5), std::nullopt, 0.5, std::nullopt, {5, "0.50000", "above"}},
        {"no spec: five digits", std::nullopt, std::nullopt, 1.5, std::nullopt, {5, "1.50000", "above"}},
        {"two digits", alertSpec(2), std::nullopt, 1.5, std::nullopt, {2, "1.50", "above"}},
        {"edit keeps the alert's op", alertSpec(5), q, 1.3, alertRecord(1, "EURUSD", "below", 1.0), {5, "1.30000", "below"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole AlertSheetStart is compared at once: digits, price text and op together.
        EXPECT_EQ(velmo::alertSheetStart(c.spec, c.quote, c.price, c.replacing), c.start);
    }
}

TEST(AlertRulesTest, SheetPriceRuleAndTexts)
{
    // A comma is read as the decimal point, and a trailing point reads as a whole number.
    EXPECT_EQ(velmo::alertSheetPrice("1.25"), 1.25);
    EXPECT_EQ(velmo::alertSheetPrice("1,25"), 1.25);
    EXPECT_EQ(velmo::alertSheetPrice("5."), 5.0);
    // Empty text, zero in any spelling, a bare point, a leading space and letters all leave the
    // price unset.
    for (const char* bad : {"", "0", "0.0", ".", " 1", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(velmo::alertSheetPrice(bad));
    }
    EXPECT_EQ(velmo::alertSheetTitle(false), "Price Alert");
    EXPECT_EQ(velmo::alertSheetTitle(true), "Edit Alert");
    // The first flag picks save over create and the second shows the saving text, which ends in an
    // ellipsis character.
    EXPECT_EQ(velmo::alertSheetButton(false, false), "Create Alert");
    EXPECT_EQ(velmo::alertSheetButton(true, false), "Save Alert");
    EXPECT_EQ(velmo::alertSheetButton(true, true), QString::fromUtf8("Saving\u2026"));
}

TEST(AlertRulesTest, WaitingAlertsOfOneSymbol)
{
    const std::vector<Alert> alerts{alertRecord(1, "EURUSD", "above", 1.2), alertRecord(2, "GBPUSD", "above", 1.3),
                                    alertRecord(3, "EURUSD", "below", 1.0), alertRecord(4, "EURUSD", "above", 1.5, true),
                                    alertRecord(5, "EURUSD", "sideways", 1.1)};
    // Alert 2 is on another symbol and alert 4 has fired, so three remain: 1, 3 and 5. Alert 5's
    // unknown op is listed as "falls below", the same as "below".
    const auto items = velmo::waitingAlerts(alerts, "EURUSD");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[1].id, 3);
    EXPECT_EQ(velmo::alertListText(items[0]), "EURUSD rises above");
    EXPECT_EQ(velmo::alertListText(items[1]), "EURUSD falls below");
    EXPECT_EQ(velmo::alertListText(items[2]), "EURUSD falls below");
    EXPECT_EQ(velmo::alertListEmptyText("EURUSD"), "No alerts on EURUSD.");
    EXPECT_EQ(velmo::alertCondition("above"), "Rises Above");
    EXPECT_EQ(velmo::alertCondition("below"), "Drops Below");
    // An empty op also reads as the "below" condition.
    EXPECT_EQ(velmo::alertCondition(""), "Drops Below");
}

// A fired alert is no longer listed as waiting, whatever its direction.
TEST(AlertRulesTest, StatusFollowsTheTriggerTime)
{
    struct Row {
        const char* name;
        Alert alert;
        const char* status;
    };
    // Status follows triggeredAt alone: an unknown op with a trigger time is still "Triggered".
    const Row rows[] = {
        {"waiting above", alertRecord(1, "EURUSD", "above", 1.2), "Waiting"},
        {"waiting below", alertRecord(2, "EURUSD", "below", 1.2), "Waiting"},
        {"triggered above", alertRecord(3, "EURUSD", "above", 1.2, true), "Triggered"},
        {"triggered, unknown op", alertRecord(4, "EURUSD", "sideways", 1.2, true), "Triggered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(velmo::alertStatus(row.alert), row.status);
    }
}

TEST(AlertRulesTest, BarPriceTable)
{
    // Shared expected results: BarIgnore means there is nothing to act on yet, and the digits
    // refusal covers any text that is not a plain price.
    const BarPrice ignore = BarIgnore{};
    const BarPrice digits = BarRefusal{velmo::kBarDigitsMessage};
    struct Case {
        QString typed;
        QString symbol;
        BarPrice result;
        std::optional<double> quote = std::nullopt;
    };
    // The refusal for text that reads two ways names both readings, smaller first. For example,
    // "2,400" gives 2.4 and 2400.
    const auto twoWays = [](const char* typed, const char* small, const char* large) {
        return BarPrice(BarRefusal{QString::fromUtf8("\u201C%1\u201D reads as %2 or as %3. Type %3, or %2 to keep "
                                                     "the smaller.")
                                       .arg(QString::fromUtf8(typed), small, large)});
    };
    // With a quote near 2300, "2,400" is refused with both readings. "1,085" next to a 1.085 quote
    // is taken as 1.085, and a lone leading zero ("0,400") leaves only one reading. With no quote,
    // "2,400" is read as 2.4. The Arabic thousands separator is refused outright.
    const Case cases[] = {
        {"1,5", "EURUSD", 1.5},
        // A text that reads two ways is judged against the price now: the
        // reading far from it is never taken as meant.
        {"2,400", "XAUUSD", twoWays("2,400", "2.4", "2400"), 2300.1},
        {"2.400", "XAUUSD", twoWays("2.400", "2.4", "2400"), 2300.1},
        {"١٬٤٠٠", "XAUUSD", digits, 2300.1},
        {"١٫٤٠٠", "XAUUSD", 1.4, 2300.1}, // the Arabic point is a decimal point only
        {"12,500", "US500", twoWays("12,500", "12.5", "12500"), 5000.25},
        {"1,085", "EURUSD", 1.085, 1.085},
        {"1.000", "EURUSD", 1.0, 1.085},
        {"2400", "XAUUSD", 2400.0, 2300.1},
        {"2.4", "XAUUSD", 2.4, 2300.1},
        {"0,400", "XAUUSD", 0.4, 2300.1},
        {"2,400", "XAUUSD", 2.4},
        {"1.25", "EURUSD", 1.25},
        {"5.", "EURUSD", 5.0},
        {".5", "EURUSD", 0.5},
        {"1,234.5", "EURUSD", digits},
        {"-3", "EURUSD", digits},
        {"2e3", "EURUSD", digits},
        {"abc", "EURUSD", digits},
        {" 1.5", "EURUSD", digits},
        {"", "EURUSD", ignore},
        {".", "EURUSD", ignore},
        {"1.5", "", BarRefusal{velmo::kBarSymbolMessage}},
        {"0", "EURUSD", BarRefusal{velmo::kBarZeroMessage}},
        {"0.000", "EURUSD", BarRefusal{velmo::kBarZeroMessage}},
        // Digits of every script are a price; other numeric characters are not.
        {"١٫٠٨٥", "EURUSD", 1.085},
        {"۱٫۰۸۵", "EURUSD", 1.085},
        {"१.०८५", "EURUSD", 1.085},
        {"１．０８５", "EURUSD", 1.085},
        {"٫", "EURUSD", ignore},
        {"1½", "EURUSD", digits},
        {"١٫٥", "", BarRefusal{velmo::kBarSymbolMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const BarPrice got = velmo::readBarPrice(c.typed, c.symbol, c.quote);
        // Comparing indices first keeps std::get below from throwing when the alternatives differ.
        ASSERT_EQ(got.index(), c.result.index());
        if (const auto* value = std::get_if<double>(&got)) {
            // EXPECT_DOUBLE_EQ tolerates the rounding of parsing, for example "١٫٠٨٥" against
            // 1.085.
            EXPECT_DOUBLE_EQ(*value, std::get<double>(c.result));
        }
        if (const auto* refusal = std::get_if<BarRefusal>(&got)) {
            EXPECT_EQ(refusal->message, std::get<BarRefusal>(c.result).message);
        }
    }
}
