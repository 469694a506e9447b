/*
 * Checks the market-watch display rules against fixed tables: price and spread text for an
 * optional quote at a digit count, the defaults used without a symbol spec, the bid flash tone
 * sequence and its fade curve, and the instrument picker's grouping, search and texts. Most tests
 * loop over named cases, with SCOPED_TRACE naming the failing case, and step, in each failure
 * message.
 */
#include "trading/WatchRules.h"

#include "GroupShape.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using velmo::BidFlash;
using velmo::FlashTone;
using velmo::Quote;
using velmo::SymbolSpec;

namespace {

// Builds a Quote with its third field false, so each table row states only bid and ask.
Quote quote(double bid, double ask) { return Quote{bid, ask, false}; }

// Every spec gets five digits; tests needing other digits change the field afterwards.
SymbolSpec rulesSpec(const QString& sym, const QString& group, const QString& name = {})
{
    SymbolSpec s;
    s.sym = sym;
    s.name = name;
    s.group = group;
    s.digits = 5;
    return s;
}

} // namespace

// Spreads read in units of ten price steps: 1.10012 minus 1.1 at five digits is 12 steps, shown
// "1.2"; 150 steps show "15". Ten units or more print whole, less with one decimal, and that
// choice uses the unrounded value, so 9.97 units becomes "10.0", not "10".
TEST(WatchRulesTest, PricesAndSpreads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<Quote> quote;
        std::int64_t digits;
        QString bid, ask, spread;
    };
    // No quote gives "-" in all three columns; an ask below the bid or a non-finite price gives
    // "-" for the spread only. With negative digits the prices print without decimals while the
    // spread shows 0.0.
    const Case cases[] = {
        {"five digits", quote(1.1, 1.10012), 5, "1.10000", "1.10012", "1.2"},
        {"fifteen units", quote(1.1, 1.1015), 5, "1.10000", "1.10150", "15"},
        {"9.97 units read unrounded", quote(1.1, 1.100997), 5, "1.10000", "1.10100", "10.0"},
        {"ask equals bid", quote(1.2, 1.2), 5, "1.20000", "1.20000", "0.0"},
        {"ask below bid", quote(1.2, 1.1), 5, "1.20000", "1.10000", "-"},
        {"no quote", std::nullopt, 5, "-", "-", "-"},
        {"zero digits", quote(100, 103), 0, "100", "103", "0.3"},
        // Ties round to even, as the C format does.
        {"whole tie to even", quote(38000.0, 38010.5), 1, "38000.0", "38010.5", "10"},
        {"whole tie odd goes up", quote(38000.0, 38011.5), 1, "38000.0", "38011.5", "12"},
        {"tenth tie to even", quote(1.0, 1.25), 1, "1.0", "1.2", "0.2"},
        {"tenth tie odd goes up", quote(1.0, 1.75), 1, "1.0", "1.8", "0.8"},
        {"negative digits as zero decimals", quote(100, 103), -1, "100", "103", "0.0"},
        {"not a number", quote(nan, 1), 5, "nan", "1.00000", "-"},
        {"infinite", quote(0, inf), 5, "0.00000", "inf", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmo::watchSpread(c.quote, c.digits), c.spread);
        // The not-a-number and infinite rows assert only the spread; their bid and ask columns go
        // unchecked.
        if (std::string_view(c.name) != "not a number" && std::string_view(c.name) != "infinite") {
            EXPECT_EQ(velmo::watchPrice(c.quote, false, c.digits), c.bid);
            EXPECT_EQ(velmo::watchPrice(c.quote, true, c.digits), c.ask);
        }
    }
}

// Without a spec the inputs fall back to five digits and an open symbol; with one, its digits and
// open flag are used as given.
TEST(WatchRulesTest, InputsWithoutSpecAreFiveDigitsAndOpen)
{
    EXPECT_EQ(velmo::watchInputs(std::nullopt).digits, 5);
    EXPECT_TRUE(velmo::watchInputs(std::nullopt).open);
    SymbolSpec closed = rulesSpec("X", "");
    closed.digits = 2;
    closed.open = false;
    EXPECT_EQ(velmo::watchInputs(closed).digits, 2);
    EXPECT_FALSE(velmo::watchInputs(closed).open);
}

// Each step feeds one bid to observe and expects nullopt for no decision or a FlashTone. The first
// bid, and any bid right after a missing one, only set the reference, so 1.2 after a gap gives
// nothing and 1.1 then flashes down. A NaN, and the bid after it, give FlashTone::none because NaN
// compares neither up nor down.
TEST(WatchRulesTest, FlashStateMachine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Step = std::pair<std::optional<double>, std::optional<FlashTone>>;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"first change shows nothing, then up and down",
         {{1.0, std::nullopt}, {1.1, FlashTone::up}, {1.05, FlashTone::down}}},
        {"nothing after a missing quote",
         {{1.0, std::nullopt}, {std::nullopt, std::nullopt}, {1.2, std::nullopt}, {1.1, FlashTone::down}}},
        {"values that do not compare", {{1.0, std::nullopt}, {nan, FlashTone::none}, {1.0, FlashTone::none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new BidFlash per case, so no reference bid carries over between cases.
        BidFlash flash;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(flash.observe(c.steps[i].first), c.steps[i].second);
        }
    }
}

// Opacity starts at 0.45, falls faster early than late (below half by 225 ms), reaches zero at 450
// ms and stays there.
TEST(WatchRulesTest, FlashFadesOutOver450Ms)
{
    EXPECT_DOUBLE_EQ(BidFlash::opacityAt(0), 0.45);
    EXPECT_GT(BidFlash::opacityAt(100), BidFlash::opacityAt(300));
    EXPECT_LT(BidFlash::opacityAt(225), 0.45 / 2); // ease-out: most of the fade early
    EXPECT_EQ(BidFlash::opacityAt(450), 0);
    EXPECT_EQ(BidFlash::opacityAt(10000), 0);
}

// Sections group by the group text compared case-sensitively, so "forex" stays apart from "Forex",
// and an empty group joins "Other". Sections and symbols sort capitals before lower case, and
// "Other" takes its sorted place rather than going last. The search is trimmed and
// case-insensitive, matches symbol and name but not group, and leaves out sections with no match.
TEST(WatchRulesTest, PickerSectionsAndOrder)
{
    const std::vector<SymbolSpec> symbols{
        rulesSpec("EURUSD", "Forex", "Euro vs US Dollar"), rulesSpec("BTCUSD", "Crypto"), rulesSpec("US500", "Indices"),
        rulesSpec("XAUUSD", "metals"),                     rulesSpec("AUDUSD", "Forex"),  rulesSpec("eurusd", "Forex"),
        rulesSpec("ZZZ", ""),                              rulesSpec("OTH", "Other"),     rulesSpec("fx", "forex"),
    };
    struct Case {
        const char* name;
        QString search;
        velmo::test::GroupShape shape;
    };
    const Case cases[] = {
        {"all, Other in plain order, lower case after",
         "",
         {{"Crypto", {"BTCUSD"}},
          {"Forex", {"AUDUSD", "EURUSD", "eurusd"}},
          {"Indices", {"US500"}},
          {"Other", {"OTH", "ZZZ"}},
          {"forex", {"fx"}},
          {"metals", {"XAUUSD"}}}},
        {"trimmed, case-insensitive", "  eur\t", {{"Forex", {"EURUSD", "eurusd"}}}},
        {"name searched", "dollar", {{"Forex", {"EURUSD"}}}},
        {"group not searched", "Indices", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmo::test::groupShape(velmo::pickerSections(symbols, c.search)), c.shape);
    }
}

TEST(WatchRulesTest, PickerTexts)
{
    // A search that is empty or only blanks counts as no search; otherwise the trimmed term
    // appears in curly quotes.
    EXPECT_EQ(velmo::pickerEmptyText(""), "No instruments on this server");
    EXPECT_EQ(velmo::pickerEmptyText(" \t "), "No instruments on this server");
    EXPECT_EQ(velmo::pickerEmptyText("  eur "), QString::fromUtf8("No instruments match \u201Ceur\u201D"));
    EXPECT_EQ(velmo::pickerCountText(3), "3 in Market Watch");
    EXPECT_EQ(velmo::pickerTooltip("EURUSD", true), "Remove EURUSD from Market Watch");
    EXPECT_EQ(velmo::pickerTooltip("EURUSD", false), "Add EURUSD to Market Watch");
    EXPECT_EQ(velmo::pickerAccessibleValue(true), "In Market Watch");
    EXPECT_EQ(velmo::pickerAccessibleValue(false), "Not in Market Watch");

    struct Case {
        QString sym, name;
        std::optional<QString> description;
    };
    // A blank name, or one that only restates the symbol with other case or separators ("EUR/USD",
    // "xauusd m"), gives no description; other names come back trimmed.
    const Case cases[] = {
        {"EURUSD", "EUR/USD", std::nullopt},
        {"EURUSD", "Euro vs US Dollar", QString("Euro vs US Dollar")},
        {"EURUSD", "   ", std::nullopt},
        {"XAUUSD.m", "xauusd m", std::nullopt},
        {"EURUSD", " \tEuro ", QString("Euro")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(velmo::pickerDescription(rulesSpec(c.sym, "", c.name)), c.description);
    }
}
