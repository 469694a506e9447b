#include "bots/ui/BotInputEdits.h"

#include <gtest/gtest.h>

using namespace velmo;
using nlohmann::json;

namespace {

BotInput input(const char* name, const char* type, std::optional<BotValue> value = std::nullopt)
{
    BotInput i;
    i.name = name;
    i.type = type;
    i.label = QString::fromLatin1(name).toUpper();
    i.value = std::move(value);
    i.hasValue = i.value.has_value();
    return i;
}

} // namespace

TEST(TypedInputs, UntouchedSendsEveryBoolAndNothingElse)
{
    const std::vector<BotInput> inputs{input("on", "bool", BotValue::number(0.5)), input("off", "bool"),
                                       input("n", "int", BotValue::number(3)), input("s", "secret")};
    const TypedInputs typed = buildTypedInputs(inputs, {});
    EXPECT_FALSE(typed.problem);
    EXPECT_EQ(typed.inputs, (json{{"on", true}, {"off", false}}));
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
        {"int", "3.0", 3},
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
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.typed);
        BotInputEdits edits;
        edits.values["v"] = row.typed;
        const TypedInputs typed = buildTypedInputs({input("v", row.type)}, edits);
        ASSERT_FALSE(typed.problem) << typed.problem->toStdString();
        EXPECT_EQ(typed.inputs["v"], row.expected);
        EXPECT_EQ(typed.inputs["v"].type(), row.expected.type());
    }
}

TEST(TypedInputs, NumbersThatAreNoneRefuseTheWholeSet)
{
    struct Row {
        const char* type;
        const char* typed;
        QString problem;
    } rows[] = {
        {"int", "3.5", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
        {"int", "1,5", QString::fromUtf8("\u201CV\u201D needs a whole number.")},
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
        edits.flags["b"] = true;
        const TypedInputs typed = buildTypedInputs({input("b", "bool"), input("v", row.type)}, edits);
        EXPECT_EQ(typed.problem, row.problem);
    }
}

// Digits of every script read as the number typed; a numeric character that
// is no digit is refused like any other text, never sent as something else.
TEST(TypedInputs, DigitsOfEveryScript)
{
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

TEST(TypedInputs, ClearedFieldsAreLeftOutAndEditsWin)
{
    BotInputEdits edits;
    edits.values["cleared"] = "";
    edits.flags["b"] = false;
    const TypedInputs typed = buildTypedInputs(
        {input("cleared", "int", BotValue::number(14)), input("b", "bool", BotValue::flag(true))}, edits);
    EXPECT_EQ(typed.inputs, (json{{"b", false}}));
}

TEST(TypedInputs, ALaterInputOfTheSameNameWins)
{
    BotInputEdits edits;
    edits.values["x"] = "5";
    const TypedInputs typed = buildTypedInputs({input("x", "text"), input("x", "int")}, edits);
    EXPECT_EQ(typed.inputs, (json{{"x", 5}}));
}
