/*
 * These tests cover buildTypedInputs, which takes a bot's declared inputs and the user's edits
 * (typed texts in values, bool ticks in flags) and returns either a JSON object of typed values to
 * send or a problem text that refuses the whole set. They check what an untouched form sends, how
 * each input type reads typed text, which texts are refused and with which wording, digits from
 * other scripts, cleared fields, inputs that share a name, and declared min, max and step.
 */
#include "bots/ui/BotInputEdits.h"

#include <gtest/gtest.h>

using namespace velmo;
using nlohmann::json;

namespace {

// Builds an input whose label is its name upper-cased, so an input named "v" has the label "V"
// that appears quoted in the expected problem texts.
BotInput input(const char* name, const char* type, std::optional<BotValue> value = std::nullopt)
{
    BotInput i;
    i.name = name;
    i.type = type;
    i.label = QString::fromLatin1(name).toUpper();
    i.value = std::move(value);
    // Keeps hasValue in step with value, so an input made here never claims a value it lacks or
    // hides one it has.
    i.hasValue = i.value.has_value();
    return i;
}

} // namespace

// With no edits, every bool is sent and nothing else is: "on" holds the number 0.5 and goes out as
// true, "off" holds nothing and goes out as false, and the held int 3 and the secret are left out.
TEST(TypedInputs, UntouchedSendsEveryBoolAndNothingElse)
{
    const std::vector<BotInput> inputs{input("on", "bool", BotValue::number(0.5)), input("off", "bool"),
                                       input("n", "int", BotValue::number(3)), input("s", "secret")};
    const TypedInputs typed = buildTypedInputs(inputs, {});
    EXPECT_FALSE(typed.problem);
    EXPECT_EQ(typed.inputs, (json{{"on", true}, {"off", false}}));
    // A lone unedited non-bool input gives an empty JSON object rather than null.
    EXPECT_EQ(buildTypedInputs({input("n", "int")}, {}).inputs, json::object());
}

TEST(TypedInputs, TypedTextsBecomeTheirKinds)
{
    struct Row {
        const char* type;
        const char* typed;
        json expected;
    } rows[] = {
        {"int", "-3", -3},
        {"int", "+42", 42},
        {"int", " 7 ", 7},
        {"int", "9223372036854775807", INT64_MAX},
        {"num", "-0.5", -0.5},
        {"price", "1,2345", 1.2345},
        {"lots", ".5", 0.5},
        {"duration", "90", 90.0},
        {"select", "fast", "fast"},
        {"symbol", "EURUSD", "EURUSD"},
        {"secret", " sk-1 ", " sk-1 "},
        {"text", "a b", "a b"},
        {"INT", "x1", "x1"},
    };
    // Each row types one text into a single input "v". An int takes a sign, surrounding spaces and
    // INT64_MAX. A price reads a comma as the decimal point ("1,2345" gives 1.2345). A leading
    // point is allowed. A secret keeps its spaces. Type words are matched exactly, so "INT" is
    // read as plain text.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.typed);
        BotInputEdits edits;
        edits.values["v"] = row.typed;
        const TypedInputs typed = buildTypedInputs({input("v", row.type)}, edits);
        ASSERT_FALSE(typed.problem) << typed.problem->toStdString();
        EXPECT_EQ(typed.inputs["v"], row.expected);
        // nlohmann json counts integer 90 and float 90.0 as equal, so the JSON type is checked on
        // its own: a duration must go out as a float and an int as an integer.
        EXPECT_EQ(typed.inputs["v"].type(), row.expected.type());
    }
}

// Texts that look numeric but are not whole, such as 3.5, 3.0, grouped digits or a 20-digit
// overflow, get "needs a whole number". Texts that do not read as a number at all, such as abc, a
// space-grouped number, 1.2.3, a lone point or sign, or an exponent, get "needs a number".
TEST(TypedInputs, NumbersThatAreNoneRefuseTheWholeSet)
{
    struct Row {
        const char* type;
        const char* typed;
        QString problem;
    } rows[] = {
        {"int", "3.5", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "1,5", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        // A grouping comma or point reads as a thousand or as one: neither is guessed.
        {"int", "1,000", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "10,000", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "1.000", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "3.0", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "-.0", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "99999999999999999999", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "abc", QString::fromUtf8("\u201CV\u201D needs a number.")},
        {"int", "1 000", QString::fromUtf8("\u201CV\u201D needs a number.")},
        {"lots", "1.2.3", QString::fromUtf8("\u201CV\u201D needs a number.")},
        {"num", ".", QString::fromUtf8("\u201CV\u201D needs a number.")},
        {"price", "-", QString::fromUtf8("\u201CV\u201D needs a number.")},
        {"duration", "1e3", QString::fromUtf8("\u201CV\u201D needs a number.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.typed);
        BotInputEdits edits;
        edits.values["v"] = row.typed;
        // A valid tick on "b" sits beside the bad text, which shows that one refusal withholds the
        // whole set, not just the bad field.
        edits.flags["b"] = true;
        const TypedInputs typed = buildTypedInputs({input("b", "bool"), input("v", row.type)}, edits);
        EXPECT_EQ(typed.problem, row.problem);
    }
}

// Digits of every script read as the number typed; a numeric character that
// is no digit is refused like any other text, never sent as something else.
TEST(TypedInputs, DigitsOfEveryScript)
{
    // A null expected value marks a row that must be refused. Arabic decimal separators read as a
    // point, and full-width signs and digits are accepted. Vulgar fractions and superscripts are
    // refused.
    struct Row {
        const char* name;
        const char* type;
        QString typed;
        json expected; // null: refused with "needs a number."
    } rows[] = {
        {"Arabic-Indic int", "int", "٤٢", 42},
        {"Arabic-Indic price with its separator", "price", "١٫٢٣٤٥", 1.2345},
        {"Extended Arabic-Indic lots", "lots", "۰٫۵", 0.5},
        {"Devanagari with a full-width minus", "num", "－२.५", -2.5},
        {"full-width duration", "duration", "９０", 90.0},
        {"full-width plus", "int", "＋７", 7},
        {"vulgar fraction", "num", "½", nullptr},
        {"superscript", "int", "2²", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BotInputEdits edits;
        edits.values["v"] = row.typed;
        const TypedInputs typed = buildTypedInputs({input("v", row.type)}, edits);
        if (row.expected.is_null()) {
            EXPECT_EQ(typed.problem, QString::fromUtf8("\u201CV\u201D needs a number."));
            continue;
        }
        ASSERT_FALSE(typed.problem) << typed.problem->toStdString();
        EXPECT_EQ(typed.inputs["v"], row.expected);
        EXPECT_EQ(typed.inputs["v"].type(), row.expected.type());
    }
}

// Emptying a field drops it even though it holds 14, and the false tick overrides the held true,
// so only b:false is sent.
TEST(TypedInputs, ClearedFieldsAreLeftOutAndEditsWin)
{
    BotInputEdits edits;
    edits.values["cleared"] = "";
    edits.flags["b"] = false;
    const TypedInputs typed = buildTypedInputs(
        {input("cleared", "int", BotValue::number(14)), input("b", "bool", BotValue::flag(true))}, edits);
    EXPECT_EQ(typed.inputs, (json{{"b", false}}));
}

// When two inputs share a name, the later one's int type decides, so "5" goes out as the integer 5
// and not as text.
TEST(TypedInputs, ALaterInputOfTheSameNameWins)
{
    BotInputEdits edits;
    edits.values["x"] = "5";
    const TypedInputs typed = buildTypedInputs({input("x", "text"), input("x", "int")}, edits);
    EXPECT_EQ(typed.inputs, (json{{"x", 5}}));
}

// A typed value outside what the bundle declares is refused on screen with
// the range; nothing is sent. The platform's own value is never checked.
TEST(TypedInputs, DeclaredBoundsAndStepsAreKept)
{
    BotInput lots = input("lots", "lots");
    lots.label = "Lots";
    lots.min = 0.01;
    lots.max = 2;
    lots.step = 0.01;
    // Period holds 300, which is already above its max of 200. This is used at the end to show
    // that a held value is never range-checked.
    BotInput period = input("period", "int", BotValue::number(300));
    period.label = "Period";
    period.min = 10;
    period.max = 200;
    period.step = 5;
    BotInput floor = input("floor", "price");
    floor.label = "Floor";
    floor.min = 0;
    BotInput tick = input("tick", "num");
    tick.label = "Tick";
    tick.step = 0.00000001;
    const QString lotsRange = QString::fromUtf8("\u201CLots\u201D takes 0.01 to 2, in steps of 0.01.");
    const QString periodRange = QString::fromUtf8("\u201CPeriod\u201D takes 10 to 200, in steps of 5.");
    // A null sent value means the row must be refused with its problem. Examples: 0.015 lies
    // inside 0.01 to 2 but off the 0.01 step. 12 lies inside 10 to 200 but is no multiple of 5,
    // while 45 is. Floor has only a min, so its text reads "0 or more". A tick of 0.000000425
    // falls between steps of 0.00000001.
    const struct {
        const BotInput* field;
        const char* typed;
        json sent; // null: refused with `problem`
        QString problem = {};
    } rows[] = {
        {&lots, "0.01", 0.01},
        {&lots, "2", 2.0},
        {&lots, "0.07", 0.07},
        {&lots, "1.23", 1.23},
        {&lots, "50", nullptr, lotsRange},
        {&lots, "0.001", nullptr, lotsRange},
        {&lots, "0.015", nullptr, lotsRange},
        {&lots, "-1", nullptr, lotsRange},
        {&period, "10", 10},
        {&period, "200", 200},
        {&period, "45", 45},
        {&period, "5", nullptr, periodRange},
        {&period, "300", nullptr, periodRange},
        {&period, "12", nullptr, periodRange},
        {&period, "-20", nullptr, periodRange},
        {&floor, "0", 0.0},
        {&floor, "-0.5", nullptr, QString::fromUtf8("\u201CFloor\u201D takes 0 or more.")},
        {&tick, "0.00000042", 0.00000042},
        {&tick, "0.000000425", nullptr, QString::fromUtf8("\u201CTick\u201D takes steps of 0.00000001.")},
    };
    // Each row edits only its own field and builds from that one input, so a refusal can only come
    // from that field's own bounds.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field->name.toStdString() + " " + row.typed);
        BotInputEdits edits;
        edits.values[row.field->name] = row.typed;
        const TypedInputs typed = buildTypedInputs({*row.field}, edits);
        if (row.sent.is_null()) {
            EXPECT_EQ(typed.problem, row.problem);
        } else {
            ASSERT_FALSE(typed.problem) << typed.problem->toStdString();
            EXPECT_EQ(typed.inputs[row.field->name.toStdString()], row.sent);
        }
    }
    // Untouched, the held 300 is shown and kept as it is: nothing is sent for it.
    EXPECT_EQ(buildTypedInputs({period}, {}).inputs, json::object());
}
