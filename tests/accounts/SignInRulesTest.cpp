/*
 * Runs the pure sign-in rules from velmo::signin against fixed inputs and compares each result
 * with the expected value. The rules covered are trimming, the search threshold, strict number
 * reading, money labels, the demo request body, the broker list texts, the empty-list hint and the
 * legal address. Table-driven cases stream their input into the failure message, so a failing row
 * names itself.
 */
#include "accounts/SignInRules.h"

#include <gtest/gtest.h>

using namespace velmo::signin;

TEST(SignInRules, TrimmingTakesSpacesAndTabsButKeepsLineBreaks)
{
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral(" \tabc \t")), "abc");
    // Only spaces and tabs are taken, so line breaks at either end come back untouched.
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral("\nabc\n")), "\nabc\n");
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral(" a b ")), "a b");
    // A text of nothing but blanks trims to the empty string.
    EXPECT_EQ(trimSpacesAndTabs(QStringLiteral("  ")), "");
}

// The typed text is trimmed first, then counted in user-perceived characters rather than code
// units, and a query comes back only from three upward.
TEST(SignInRules, ASearchNeedsThreeCharactersAsAPersonCountsThem)
{
    const struct {
        QString typed;
        std::optional<QString> query;
    } cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral(" \t "), std::nullopt},
        {QStringLiteral("ab"), std::nullopt},
        {QStringLiteral("  ab\t"), std::nullopt},
        {QStringLiteral(" abc "), QStringLiteral("abc")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        // Two letters with combining accents are two characters, not four code units.
        {QStringLiteral("e\u0301e\u0301"), std::nullopt},
        // Three flags: three characters, twelve code units.
        {QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EC\U0001F1E7"),
         QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EC\U0001F1E7")},
    };
    // The typed text goes into the failure message so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(searchQuery(c.typed), c.query) << c.typed.toStdString();
}

// Leading signs, exponents and a bare leading or trailing dot are accepted. Any surrounding space,
// thousands separators, non-finite words, values beyond double range such as 1e999, doubled signs
// and hex all give no value.
TEST(SignInRules, NumbersReadAsTheStandardConversionDoesWhateverTheLocale)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"10000", 10000}, {"+5", 5},         {"-2.5", -2.5},         {"1e3", 1000}, {".5", 0.5},
        {"5.", 5},        {"", std::nullopt}, {" 1000", std::nullopt}, {"1000 ", std::nullopt},
        {"1,000", std::nullopt}, {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1e999", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Whole amounts carry no decimals and fractional ones carry two, so "12.5" gives "$12.50".
// Unreadable text, including text with a leading space, shows as "$0".
TEST(SignInRules, MoneyLabels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1000", "$1,000"}, {"100000", "$100,000"}, {"10000", "$10,000"}, {"12.5", "$12.50"},
        {"5.25", "$5.25"},  {"", "$0"},             {"abc", "$0"},        {" 1000", "$0"},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(money(QString::fromLatin1(text)), QString::fromLatin1(label)) << text;
}

TEST(SignInRules, TheDemoBodyCarriesNumbersAsNumbersAndLeavesOutEmptyTexts)
{
    DemoForm form;
    form.email = QStringLiteral("jane@example.com");
    // With only the email set, name and password are absent, and deposit and leverage arrive as
    // the numbers 10000 and 100, not as strings.
    EXPECT_EQ(demoBody(form), nlohmann::json::parse(R"({"email":"jane@example.com","deposit":10000,"leverage":100})"));

    form.name = QStringLiteral("Jane Doe");
    form.password = QStringLiteral(" short ");
    form.balance = QStringLiteral("oops");
    const nlohmann::json body = demoBody(form);
    EXPECT_EQ(body["name"], "Jane Doe");
    // The password is not trimmed, unlike the search text.
    EXPECT_EQ(body["password"], " short ") << "sent exactly as typed";
    // An unreadable balance drops the deposit key instead of sending zero.
    EXPECT_FALSE(body.contains("deposit"));
    EXPECT_TRUE(body["leverage"].is_number());

    form = DemoForm();
    // The email key stays even when it is empty, while other empty texts are left out.
    EXPECT_EQ(demoBody(form), nlohmann::json::parse(R"({"email":"","deposit":10000,"leverage":100})"));
}

TEST(SignInRules, TextsOfTheBrokerList)
{
    // Only exactly one takes the singular.
    EXPECT_EQ(serverCountText(0), "0 servers");
    EXPECT_EQ(serverCountText(1), "1 server");
    EXPECT_EQ(serverCountText(2), "2 servers");
    EXPECT_EQ(avatarLetter(QStringLiteral("bluefin")), "B");
    EXPECT_EQ(avatarLetter(QString()), "");
    // The first whole character is upper-cased with its combining accent kept, and a two-symbol
    // flag counts as one character.
    EXPECT_EQ(avatarLetter(QStringLiteral("e\u0301clair")), QStringLiteral("E\u0301"));
    EXPECT_EQ(avatarLetter(QStringLiteral("\U0001F1E9\U0001F1EAx")), QStringLiteral("\U0001F1E9\U0001F1EA"));
}

TEST(SignInRules, TheEmptyListSaysWhatTheSearchCameTo)
{
    const std::optional<QString> none;
    const std::optional<QString> refused = QStringLiteral("Connection refused");
    struct Row {
        const char* name;
        bool searching;
        QString query;
        std::optional<QString> failure;
        QString expected;
    };
    // A failure is shown only when no search is running and the query still reaches three
    // characters. A blank failure falls back to kSearchFailed, and a text under the threshold
    // always asks for more letters.
    const Row rows[] = {
        {"searching", true, QStringLiteral("blu"), none, kSearching},
        {"a short text never reads as searching", true, QStringLiteral("bl"), none, kSearchHint},
        {"found nothing", false, QStringLiteral("blu"), none, kSearchHint},
        {"failed", false, QStringLiteral("velmo"), refused, *refused},
        {"a failure without words", false, QStringLiteral("velmo"), QStringLiteral(" "), kSearchFailed},
        {"a new search of the text runs", true, QStringLiteral("velmo"), refused, kSearching},
        {"the text fell short", false, QStringLiteral("ve"), refused, kSearchHint},
        {"an empty box", false, QString(), none, kSearchHint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(listHint(row.searching, row.query, row.failure), row.expected);
    }
}

TEST(SignInRules, TheLegalAddressKeepsTheHostTextUnchanged)
{
    // The stored host is joined to "/legal" as written, so a trailing slash yields a doubled
    // slash.
    EXPECT_EQ(legalAddress(QStringLiteral("https://h.example/"), QStringLiteral("https://d.example")),
              "https://h.example//legal");
    EXPECT_EQ(legalAddress(std::nullopt, QStringLiteral("https://d.example")), "https://d.example/legal");
    // Only an absent value falls back to the default; an empty stored text leaves just "/legal".
    EXPECT_EQ(legalAddress(QString(), QStringLiteral("https://d.example")), "/legal") << "a stored empty text is used";
}
