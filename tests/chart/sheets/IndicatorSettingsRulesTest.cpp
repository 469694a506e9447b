/*
 * Exercises the sheet's pure rules with no widgets involved. Each test builds plain values, passes
 * them to free functions from sheetrules, and compares the results with a table of expected cases;
 * most failure messages carry the case's key or text. The rules covered are target ids, titles,
 * default colours, resets, stepper bounds, number parsing and clamping, the text forms of script
 * values, colour hex round trips and grapheme cuts. Two tests switch to a German numeric locale to
 * show that parsing and filtering ignore the process locale.
 */
#include "chart/sheets/IndicatorSettingsRules.h"
#include "core/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::chart::sheetrules;

// The id carries the kind as a prefix, so the same key "rsi" yields two targets that are not
// equal.
TEST(IndicatorSettingsRules, TargetsOfBothKindsStayDistinct)
{
    EXPECT_EQ(IndicatorSettingsTarget::builtIn("rsi").id(), "builtin:rsi");
    EXPECT_EQ(IndicatorSettingsTarget::vesk("rsi").id(), "vesk:rsi");
    EXPECT_NE(IndicatorSettingsTarget::builtIn("rsi"), IndicatorSettingsTarget::vesk("rsi"));
}

TEST(IndicatorSettingsRules, TitleRule)
{
    // An explicit second argument wins. Without it the title uses the third argument or the
    // upper-cased key; the key need not be known, so "foo" gives "FOO".
    EXPECT_EQ(sheetTitle(builtInName("sma", QString("MA"), std::nullopt)), QString::fromUtf8("MA \u00B7 Settings"));
    EXPECT_EQ(sheetTitle(builtInName("sma", std::nullopt, std::nullopt)), QString::fromUtf8("SMA \u00B7 Settings"));
    EXPECT_EQ(sheetTitle(builtInName("rsi", std::nullopt, QString("RSI"))), QString::fromUtf8("RSI \u00B7 Settings"));
    EXPECT_EQ(sheetTitle(builtInName("foo", std::nullopt, std::nullopt)), QString::fromUtf8("FOO \u00B7 Settings"));
    // A script target with no name falls back to "Indicator", and a given name comes back
    // unchanged.
    EXPECT_EQ(sheetTitle(veskName(std::nullopt)), QString::fromUtf8("Indicator \u00B7 Settings"));
    EXPECT_EQ(veskName(QString("Trend")), "Trend");
}

TEST(IndicatorSettingsRules, DefaultColorsAndStyleNotes)
{
    // Keys match case-sensitively, so "SMA" gets the same fallback colour as the unknown "foo".
    const struct { const char* key; std::uint32_t colour; } cases[] = {
        {"sma", 0xF5C542}, {"roc", 0xF5C542}, {"ema", 0x8E7BFF}, {"keltner", 0x8E7BFF}, {"rsi", 0x8E7BFF},
        {"atr", 0x8E7BFF}, {"psar", 0xE6B23A}, {"env", 0xE6B23A}, {"donchian", 0x16C784}, {"williams", 0x16C784},
        {"bb", 0x2F6FEB}, {"macd", 0x2F6FEB}, {"stoch", 0x2F6FEB}, {"cci", 0x2F6FEB}, {"foo", 0x2F6FEB},
        {"SMA", 0x2F6FEB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultColor(c.key), c.colour) << c.key;
    // Only the keys whose bars or lines follow the chart's own colours have a note; "ichimoku"
    // shares the text of "super".
    EXPECT_EQ(styleNote("vol"), "Volume bars use the chart's bar colours, set in Chart Colours.");
    EXPECT_EQ(styleNote("super"), "This indicator colours itself up and down with the chart's own colours.");
    EXPECT_EQ(styleNote("ichimoku"), styleNote("super"));
    // Keys with no note return empty text, and that includes an unknown key.
    for (const char* key : {"bb", "macd", "foo", "sma"})
        EXPECT_TRUE(styleNote(key).isEmpty()) << key;
}

TEST(IndicatorSettingsRules, ResetRestoresOnlyTheKeysParameters)
{
    // A default-constructed IndicatorSettings holds each field's starting value; the const copy
    // below is the reference for a reset.
    IndicatorSettings edited;
    // Move every parameter away from its default and switch everything on.
#define VELMO_TEST_EDIT(type, name, value) edited.name = static_cast<type>(value) + static_cast<type>(1);
    // The field list macro hands each field's type, name and value to VELMO_TEST_EDIT. Adding one
    // moves a number away from that value, and a bool gets 1 or 2 assigned, which is true either
    // way.
    VELMO_INDICATOR_FIELDS(VELMO_TEST_EDIT)
#undef VELMO_TEST_EDIT
    const IndicatorSettings defaults;
    // The unknown "foo" and the mis-cased "SMA" have no rows, so their reset must leave the edited
    // settings exactly as they were.
    const char* keys[] = {"sma", "ema", "bb", "psar", "donchian", "keltner", "env", "super", "ichimoku", "rsi",
                          "macd", "stoch", "atr", "cci", "williams", "roc", "vol", "foo", "SMA"};
    for (const char* key : keys) {
        const IndicatorSettings reset = resetParameters(edited, key);
        // Rows of the key are back at their starting value; every other field is untouched.
        IndicatorSettings expected = edited;
        // The expected value is built through each row's own read and write accessors, so the test
        // asserts that exactly the key's rows change.
        for (const auto& row : builtInRows(key))
            expected = row.write(expected, row.read(defaults));
        EXPECT_EQ(reset, expected) << key;
        // The on flags belong to no row, so even the "sma" reset keeps smaOn as it was edited.
        EXPECT_EQ(reset.smaOn, edited.smaOn);
    }
    // A worked case: the macd parameters return to 12, 26 and 9, while macdOn and the unrelated
    // rsiPeriod keep their edited values.
    IndicatorSettings macd;
    macd.macdOn = true;
    macd.macdFast = 5;
    macd.macdSlow = 35;
    macd.macdSignal = 5;
    macd.rsiPeriod = 30;
    const IndicatorSettings r = resetParameters(macd, "macd");
    EXPECT_EQ(r.macdFast, 12);
    EXPECT_EQ(r.macdSlow, 26);
    EXPECT_EQ(r.macdSignal, 9);
    EXPECT_TRUE(r.macdOn);
    EXPECT_EQ(r.rsiPeriod, 30);
}

TEST(IndicatorSettingsRules, BuiltInRowsTable)
{
    // Labels are listed in row order. Keys with no stepper rows (ichimoku, vol, unknown,
    // mis-cased) expect an empty list.
    const struct { const char* key; std::vector<const char*> labels; } cases[] = {
        {"sma", {"Period"}}, {"bb", {"Period", "Deviation"}}, {"psar", {"Step", "Maximum"}},
        {"keltner", {"EMA Period", "ATR Period", "Multiplier"}}, {"macd", {"Fast", "Slow", "Signal"}},
        {"stoch", {"%K", "%D"}}, {"ichimoku", {}}, {"vol", {}}, {"foo", {}}, {"SMA", {}},
    };
    for (const auto& c : cases) {
        const auto rows = builtInRows(c.key);
        // Asserting the size first stops the index loop from reading past a shorter rows vector.
        ASSERT_EQ(rows.size(), c.labels.size()) << c.key;
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].label, c.labels[i]) << c.key;
    }
    const auto keltner = builtInRows("keltner");
    // Integer rows point at their field through wholeField and decimal rows through decimalField;
    // only keltner's third row is decimal.
    EXPECT_EQ(keltner[0].wholeField, &IndicatorSettings::keltnerPeriod);
    EXPECT_EQ(keltner[1].wholeField, &IndicatorSettings::keltnerAtr);
    EXPECT_EQ(keltner[2].decimalField, &IndicatorSettings::keltnerMult);
}

TEST(IndicatorSettingsRules, StepperEnds)
{
    // Takes one row's step and bounds and asks stepped for a single press up or down; at() throws
    // if the row index is out of range.
    auto press = [](const char* key, std::size_t row, double start, bool up) {
        const auto r = builtInRows(key).at(row);
        return stepped(start, r.step, r.lo, r.hi, up);
    };
    // The sma period runs 2 to 500 with step 1. The top and bottom hold, and 20 pressed up becomes
    // 21.
    EXPECT_EQ(press("sma", 0, 500, true), 500);
    EXPECT_EQ(press("sma", 0, 2, false), 2);
    EXPECT_EQ(press("sma", 0, 20, true), 21);
    // The macd slow row bottoms out at 3 and its fast and signal rows at 2. The stoch %D row runs
    // 1 to 50 and %K runs 2 to 100.
    EXPECT_EQ(press("macd", 1, 3, false), 3);
    EXPECT_EQ(press("macd", 0, 2, false), 2);
    EXPECT_EQ(press("macd", 2, 2, false), 2);
    EXPECT_EQ(press("stoch", 1, 1, false), 1);
    EXPECT_EQ(press("stoch", 1, 50, true), 50);
    EXPECT_EQ(press("stoch", 0, 2, false), 2);
    EXPECT_EQ(press("stoch", 0, 100, true), 100);
    // The psar step row moves by 0.01 and the maximum row by 0.05; 0.1 is the maximum's floor.
    // DOUBLE_EQ allows for the rounding error of decimal sums.
    EXPECT_DOUBLE_EQ(press("psar", 0, 0.02, true), 0.03);
    EXPECT_DOUBLE_EQ(press("psar", 1, 0.2, true), 0.25);
    EXPECT_EQ(press("psar", 1, 0.1, false), 0.1);
    // Stepping up from the bottom of a decimal range never passes its top.
    double v = 0.01;
    // Forty unclamped steps of 0.01 would reach 0.41, so the clamp must hold the value at 0.2 or
    // below.
    for (int i = 0; i < 40; ++i)
        v = press("psar", 0, v, true);
    EXPECT_LE(v, 0.2);
    // A value already outside the range stays until pressed toward it.
    EXPECT_EQ(press("sma", 0, 900, true), 900);
    EXPECT_EQ(press("sma", 0, 900, false), 899);
}

TEST(IndicatorSettingsRules, ValueTexts)
{
    // Default settings serve as the base for each write through the Bollinger deviation row.
    IndicatorSettings s;
    const auto psar = builtInRows("psar");
    const auto bb = builtInRows("bb");
    // The text drops trailing zeros and floating-point noise: 0.30000000000000004 shows "0.3"
    // while bbMult keeps the exact double, as the second check in the loop shows.
    const struct { double value; const char* text; } cases[] = {
        {0.5, "0.5"}, {2, "2"}, {10, "10"}, {0.05, "0.05"}, {0.30000000000000004, "0.3"},
    };
    for (const auto& c : cases) {
        const IndicatorSettings written = bb[1].write(s, c.value);
        EXPECT_EQ(bb[1].text(written), c.text);
        EXPECT_EQ(written.bbMult, c.value);
    }
    // The text of an integer row ignores the row's range, so 123456 is shown in full.
    s.smaPeriod = 500;
    EXPECT_EQ(builtInRows("sma")[0].text(s), "500");
    s.smaPeriod = 123456;
    EXPECT_EQ(builtInRows("sma")[0].text(s), "123456");
    (void)psar;
}

TEST(IndicatorSettingsRules, HexOfRoundTripsEveryByte)
{
    // Each byte in each of the three 8-bit positions, plus each grey, must survive colourOf
    // followed by hexOf unchanged.
    for (std::uint32_t b = 0; b < 256; ++b) {
        for (int shift : {0, 8, 16}) {
            const std::uint32_t rgb = b << shift;
            ASSERT_EQ(hexOf(colourOf(rgb)), rgb) << b << " " << shift;
        }
        const std::uint32_t grey = b << 16 | b << 8 | b;
        ASSERT_EQ(hexOf(colourOf(grey)), grey);
    }
    // An invalid colour gives 0 and alpha is dropped. The float 0.5 becomes 0x80 (127.5 rounds
    // up), HSV hue 120 becomes pure green, and components outside 0 to 1 end at 0xFF and 0.
    EXPECT_EQ(hexOf(QColor()), 0u);
    EXPECT_EQ(hexOf(QColor(255, 0, 0, 40)), 0xFF0000u);
    EXPECT_EQ(hexOf(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), 0x808080u);
    EXPECT_EQ(hexOf(QColor::fromHsv(120, 255, 255)), 0x00FF00u);
    EXPECT_EQ(hexOf(QColor::fromRgbF(1.4f, -0.2f, 0.0f)), 0xFF0000u);
}

TEST(IndicatorSettingsRules, ControlChoice)
{
    // Type words match exactly and case-sensitively. Options turn "bool" into a choice control,
    // and "Int", "Color", "Bool", "" and "string" all get a text control.
    const struct { const char* type; bool options; InputControl control; } cases[] = {
        {"bool", true, InputControl::options}, {"bool", false, InputControl::toggle},
        {"boolean", false, InputControl::toggle}, {"color", false, InputControl::colour},
        {"colour", false, InputControl::colour}, {"int", false, InputControl::number},
        {"integer", false, InputControl::number}, {"float", false, InputControl::number},
        {"double", false, InputControl::number}, {"number", false, InputControl::number},
        {"num", false, InputControl::number}, {"Int", false, InputControl::text},
        {"Color", false, InputControl::text}, {"Bool", false, InputControl::text}, {"", false, InputControl::text},
        {"string", false, InputControl::text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controlFor(c.type, c.options), c.control) << c.type;
}

TEST(IndicatorSettingsRules, ParseClampIntegerRangeTable)
{
    // The decimal point must not follow the process locale.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The saved text is copied because the pointer setlocale returns may be overwritten by the
    // next call; a null return falls back to "C".
    const std::string saved = old ? old : "C";
    // If this locale is not installed, setlocale fails and the test runs in the previous locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    const double inf = std::numeric_limits<double>::infinity();
    // The whole text must be a number, so any leading or trailing whitespace rejects it. Hex,
    // infinity words, leading or trailing points and exponents are accepted. Overflow gives plus
    // or minus infinity and underflow gives 0. "2,5" is rejected even under the German locale.
    const struct { const char* text; std::optional<double> parsed; } parses[] = {
        {"2.5", 2.5}, {"-3", -3.0}, {"+4", 4.0}, {"1e3", 1000.0}, {".5", 0.5}, {"5.", 5.0}, {"0x10", 16.0},
        {"inf", inf}, {"-Infinity", -inf}, {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0},
        {"", std::nullopt}, {" 1", std::nullopt}, {"\t1", std::nullopt}, {"1 ", std::nullopt},
        {"abc", std::nullopt}, {"2,5", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
        {"1e", std::nullopt}, {"--1", std::nullopt},
    };
    for (const auto& p : parses)
        EXPECT_EQ(parseNumber(QString::fromUtf8(p.text)), p.parsed) << p.text;
    // NaN never compares equal, so the parsed NaN is checked with isnan.
    EXPECT_TRUE(std::isnan(*parseNumber("nan")));

    // NaN clamps to the minimum, or to lowest() when there is no minimum. With a minimum of 20
    // above a maximum of 5, the maximum decides (10 gives 5). Infinity with no bounds becomes
    // max().
    EXPECT_EQ(clampNumber(std::nan(""), 2.0, 50.0), 2.0);
    EXPECT_EQ(clampNumber(std::nan(""), std::nullopt, std::nullopt), std::numeric_limits<double>::lowest());
    EXPECT_EQ(clampNumber(10, 20.0, 5.0), 5.0);
    EXPECT_EQ(clampNumber(inf, std::nullopt, std::nullopt), std::numeric_limits<double>::max());

    // Text is parsed, then clamped, then truncated toward zero for integer types: "3.9" gives 3,
    // "-3.9" gives -3, "100" gives 50 and "1" gives 2. Unparsable text writes nothing, 1e30
    // saturates at the int64 limits, and float types keep a double, so "500" under a maximum of
    // 200 gives 200.0.
    const struct { const char* text; const char* type; std::optional<double> min, max; std::optional<VeskJson> out; }
        writes[] = {
            {"100", "int", 2.0, 50.0, VeskJson(std::int64_t(50))},
            {"3.9", "int", 2.0, 50.0, VeskJson(std::int64_t(3))},
            {"1", "int", 2.0, 50.0, VeskJson(std::int64_t(2))},
            {"abc", "int", 2.0, 50.0, std::nullopt},
            {"", "int", 2.0, 50.0, std::nullopt},
            {"-3.9", "integer", -10.0, std::nullopt, VeskJson(std::int64_t(-3))},
            {"1e30", "int", std::nullopt, std::nullopt, VeskJson(std::numeric_limits<std::int64_t>::max())},
            {"-1e30", "int", std::nullopt, std::nullopt, VeskJson(std::numeric_limits<std::int64_t>::min())},
            {"2.5", "float", std::nullopt, std::nullopt, VeskJson(2.5)},
            {"0.25", "num", std::nullopt, std::nullopt, VeskJson(0.25)},
            {"500", "number", std::nullopt, 200.0, VeskJson(200.0)},
        };
    for (const auto& w : writes) {
        const auto got = numberInputValue(QString::fromUtf8(w.text), w.type, w.min, w.max);
        EXPECT_EQ(got, w.out) << w.text << " " << w.type;
        // Equality alone may treat 3 and 3.0 as equal, so the integer-or-float kind is compared
        // separately.
        if (got && w.out) {
            EXPECT_EQ(got->is_number_integer(), w.out->is_number_integer()) << w.text;
        }
    }
    // 9223372036854775807.0 is 2^63 as a double, one past the int64 maximum, and still saturates
    // to max. -2^63 is exactly min, and NaN gives 0.
    EXPECT_EQ(toInt64(9223372036854775807.0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(toInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(toInt64(std::nan("")), 0);

    // Restores the saved numeric locale so later tests run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(IndicatorSettingsRules, TextFormsChipsSwitchesAndColourTexts)
{
    // Strings come back as they are and whole doubles lose their point. Bools become "1" and "0",
    // a missing value becomes empty, and 1e20 is written in full digits rather than an exponent.
    const struct { std::optional<VeskJson> value; const char* text; } forms[] = {
        {VeskJson("abc"), "abc"}, {VeskJson(std::int64_t(14)), "14"}, {VeskJson(14.0), "14"},
        {VeskJson(2.5), "2.5"}, {VeskJson(true), "1"}, {VeskJson(false), "0"}, {std::nullopt, ""},
        {VeskJson(-0.125), "-0.125"}, {VeskJson(1e20), "100000000000000000000"},
    };
    for (const auto& f : forms)
        EXPECT_EQ(textForm(f.value), f.text) << f.text;

    // chipText matches the value's text form against the option values. true reads as "1", so it
    // shows "One" and not "Yes"; an unmatched value shows its own text.
    const std::vector<std::pair<QString, QString>> options = {{"true", "Yes"}, {"1", "One"}, {"sma", "Simple"}};
    EXPECT_EQ(chipText(options, VeskJson("sma")), "Simple");
    EXPECT_EQ(chipText(options, VeskJson(true)), "One");
    EXPECT_EQ(chipText(options, VeskJson("ema")), "ema");
    EXPECT_EQ(chipText(options, std::nullopt), "");

    // Only true and the number 1 (integer or double) count as on; the string "true" and the number
    // 2 do not.
    EXPECT_TRUE(switchOn(VeskJson(true)));
    EXPECT_TRUE(switchOn(VeskJson(1)));
    EXPECT_TRUE(switchOn(VeskJson(1.0)));
    EXPECT_FALSE(switchOn(VeskJson("true")));
    EXPECT_FALSE(switchOn(VeskJson(2)));
    EXPECT_FALSE(switchOn(std::nullopt));

    // The colour text is lower-case hex of the RGB value with "ff" appended as alpha.
    EXPECT_EQ(colourInputText(0xFF0000), "#ff0000ff");
    EXPECT_EQ(colourInputText(0x0000AB), "#0000abff");
    EXPECT_EQ(colourInputText(0), "#000000ff");
}

TEST(IndicatorSettingsRules, TextCutCountsGraphemes)
{
    // Each pair of the first four code points forms one grapheme. A count of 1 therefore keeps two
    // code points, and 3 keeps both pairs plus "a".
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7ab");
    EXPECT_EQ(cutGraphemes(flags, 1), QString::fromUtf8("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(cutGraphemes(flags, 3), QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7a"));
    EXPECT_EQ(cutGraphemes(flags, 10), flags);
    // Each combining accent stays with its "e", so 2 keeps two whole letters.
    const QString accented = QString::fromUtf8("e\u0301e\u0301e\u0301");
    EXPECT_EQ(cutGraphemes(accented, 2), QString::fromUtf8("e\u0301e\u0301"));
    // A count of 0 or an empty text gives empty, and a count past the end returns the text whole.
    EXPECT_EQ(cutGraphemes("abc", 0), "");
    EXPECT_EQ(cutGraphemes("", 3), "");
}

TEST(IndicatorSettingsRules, NumberFieldFilterAndTypingCommits)
{
    // Digits and the first point are kept, and a minus only when allowed and only in front:
    // "-1.5.3a" loses its second point and the letter, and "1-2" loses its inner minus.
    EXPECT_EQ(numberFilter("-1.5.3a", true), "-1.53");
    EXPECT_EQ(numberFilter("-1.5", false), "1.5");
    EXPECT_EQ(numberFilter("1-2", true), "12");
    EXPECT_EQ(numberFilter("--3", true), "-3");
    // "15" with a minimum of 2 commits at once; "1" waits for more digits.
    EXPECT_FALSE(committableWhileTyping("1", 2.0, 50.0));
    EXPECT_TRUE(committableWhileTyping("15", 2.0, 50.0));
    EXPECT_TRUE(committableWhileTyping("2.", 2.0, 50.0));
    EXPECT_TRUE(committableWhileTyping("2.5", 2.0, 50.0));
    EXPECT_FALSE(committableWhileTyping("-", std::nullopt, std::nullopt));
    EXPECT_FALSE(committableWhileTyping("500", std::nullopt, 200.0));
}

// A length or level typed in another script's digits, or with the German
// decimal comma, is the number typed: the filter dropped both before, so
// "٢٠" wrote nothing and "2,5" wrote 25.
TEST(IndicatorSettingsRules, NumberFieldTakesDigitsOfEveryScript)
{
    // Each row pairs typed text with what the filter keeps and what the kept text writes.
    const struct {
        const char* name;
        QString typed;
        bool allowMinus;
        QString kept;
        std::optional<VeskJson> written; // an "int" input with no bounds, or "num" for a point
    } rows[] = {
        {"ASCII", "20", false, "20", VeskJson(std::int64_t(20))},
        {"Arabic-Indic", "٢٠", false, "٢٠", VeskJson(std::int64_t(20))},
        {"Extended Arabic-Indic", "۲۰", false, "۲۰", VeskJson(std::int64_t(20))},
        {"Devanagari", "२०", false, "२०", VeskJson(std::int64_t(20))},
        {"full-width", "２０", false, "２０", VeskJson(std::int64_t(20))},
        {"German comma", "2,5", false, "2.5", VeskJson(2.5)},
        {"Arabic separator", "٢٫٥", false, "٢.٥", VeskJson(2.5)},
        {"full-width point and minus", "－２．５", true, "-２.５", VeskJson(-2.5)},
        {"minus where none is allowed", "－２", false, "２", VeskJson(std::int64_t(2))},
        {"vulgar fraction dropped", "½", false, "", std::nullopt},
        {"lone point", "٫", false, ".", std::nullopt},
    };
    // The same table runs twice, the second time with velmo::test::GermanLocale in scope, so
    // neither the filter nor the parse may depend on the locale.
    const auto check = [&] {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The filter keeps digits of other scripts as typed, turns commas and other decimal
            // separators into ".", and turns a full-width minus into "-". A vulgar fraction is
            // dropped.
            const QString kept = numberFilter(row.typed, row.allowMinus);
            EXPECT_EQ(kept, row.kept);
            // A point that survives the filter selects the "num" type, which keeps a double;
            // otherwise "int" writes an int64. A lone point writes nothing.
            const QString type = kept.contains(u'.') ? QStringLiteral("num") : QStringLiteral("int");
            EXPECT_EQ(numberInputValue(kept, type, std::nullopt, std::nullopt), row.written);
        }
    };
    check();
    velmo::test::GermanLocale german;
    check();
}
