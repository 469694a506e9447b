// The account chrome's texts as pure functions of the records.
#include "accounts/AccountText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmo;

namespace {

// Builds a session with the fixed login "5001". The type defaults to std::nullopt, which is the
// "no server type" case.
Session session(QString broker, QString server, QString name, std::optional<QString> type = std::nullopt)
{
    Session s;
    s.login = QStringLiteral("5001");
    s.brokerName = std::move(broker);
    s.serverName = std::move(server);
    s.name = std::move(name);
    s.serverType = std::move(type);
    return s;
}

} // namespace

TEST(AccountText, DemoRuleIgnoresCaseButNothingElse)
{
    // Only the word "demo" in any letter case reads Demo. A trailing space, a longer word, another
    // word, an empty string and an absent value all read Live.
    const struct {
        std::optional<QString> type;
        const char* text;
    } cases[] = {
        {QStringLiteral("demo"), "Demo"},  {QStringLiteral("DEMO"), "Demo"},        {QStringLiteral("Demo"), "Demo"},
        {QStringLiteral("demo "), "Live"}, {QStringLiteral("demonstration"), "Live"}, {QStringLiteral("practice"), "Live"},
        {QString(), "Live"},               {std::nullopt, "Live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(accountTypeText(c.type), c.text);
        // isDemoServer must agree with the text: true exactly when the text is "Demo".
        EXPECT_EQ(isDemoServer(c.type), QString::fromLatin1(c.text) == "Demo");
    }
}

TEST(AccountText, LeverageIsCutTowardZeroAndDefinedForEveryValue)
{
    // 100.9 gives 100 and -2.7 gives -2: the value is cut toward zero, not floored, which would
    // give -3.
    EXPECT_EQ(leverageText(100.9), "1:100");
    EXPECT_EQ(leverageText(500), "1:500");
    EXPECT_EQ(leverageText(0), "1:0");
    EXPECT_EQ(leverageText(-2.7), "1:-2");
    // 9.2e18 is still below 2^63 ≈ 9.223e18, so it prints in full as an integer.
    EXPECT_EQ(leverageText(9.2e18), "1:9200000000000000000");
    const QString dash = QString::fromUtf8("\u2014");
    EXPECT_EQ(leverageText(std::numeric_limits<double>::quiet_NaN()), dash);
    EXPECT_EQ(leverageText(std::numeric_limits<double>::infinity()), dash);
    EXPECT_EQ(leverageText(-std::numeric_limits<double>::infinity()), dash);
    // 9223372036854775808.0 is exactly 2^63, the first value past the largest 64-bit signed
    // integer. Like NaN, both infinities and 1e300, it gives the dash.
    EXPECT_EQ(leverageText(9223372036854775808.0), dash);
    EXPECT_EQ(leverageText(1e300), dash);
}

TEST(AccountText, MarginLevelIsTwoTextsForTwoPlaces)
{
    Snapshot s;
    s.level = 845.527;
    // With the snapshot's default used margin, the sheet shows an em dash and the strip a plain
    // hyphen. A negative used margin also gives the hyphen.
    EXPECT_EQ(sheetMarginLevelText(s), QString::fromUtf8("\u2014"));
    EXPECT_EQ(stripMarginLevelText(s), "-");
    s.usedMargin = -1;
    EXPECT_EQ(stripMarginLevelText(s), "-");
    s.usedMargin = 0.01;
    // Once used margin is positive, both places print the level: 845.527 rounds to 845.53.
    EXPECT_EQ(sheetMarginLevelText(s), "845.53%");
    EXPECT_EQ(stripMarginLevelText(s), "845.53%");
    // "%.2f%%" rounds the exact value: 100.125 is a tie, kept even.
    s.level = 100.125;
    EXPECT_EQ(sheetMarginLevelText(s), "100.12%");
    EXPECT_EQ(stripMarginLevelText(s), "100.12%");
}

TEST(AccountText, StripFiguresAndOpenProfit)
{
    // Fields in order: balance, floating, used margin, equity, free margin, level. Equity is
    // 1234567.891 + 12.5 = 1234580.391, and free margin is 1234580.391 - 250 = 1234330.391.
    Snapshot s{1234567.891, 12.5, 250, 1234580.391, 1234330.391, 493832.15};
    const std::vector<StripItem> expected{
        {"Balance:", "1,234,567.89 USD"},   {"Equity:", "1,234,580.39 USD"}, {"Margin:", "250.00 USD"},
        {"Free Margin:", "1,234,330.39 USD"}, {"Margin Level:", "493832.15%"},
    };
    // Money gets thousands separators and two decimals: 1234567.891 becomes "1,234,567.89". The
    // margin level has no separators.
    EXPECT_EQ(stripItems(s, "USD"), expected);
    EXPECT_EQ(openProfitText(12.5, "USD"), "+12.50 USD");
    EXPECT_EQ(openProfitText(-3, "EUR"), "-3.00 EUR");
    // Only a positive profit carries a "+". Zero prints with no sign.
    EXPECT_EQ(openProfitText(0, "USD"), "0.00 USD");
    EXPECT_EQ(figureSign(12.5), FigureSign::positive);
    // Even -0.01 counts as negative. Only exactly 0 is zero.
    EXPECT_EQ(figureSign(-0.01), FigureSign::negative);
    EXPECT_EQ(figureSign(0), FigureSign::zero);
}

TEST(AccountText, ChipAndSwitcherLeaveEmptyFactsOut)
{
    const std::vector<TextPiece> full{{"Velmo Markets", false}, {"Velmo-Demo", false}, {"Ann", true}};
    // The bool is true only on the name piece. An empty broker or server is dropped, and all three
    // empty give an empty list.
    EXPECT_EQ(chipAccountText(session("Velmo Markets", "Velmo-Demo", "Ann")), full);
    const std::vector<TextPiece> noBroker{{"Velmo-Demo", false}, {"Ann", true}};
    EXPECT_EQ(chipAccountText(session("", "Velmo-Demo", "Ann")), noBroker);
    const std::vector<TextPiece> nameOnly{{"Ann", true}};
    EXPECT_EQ(chipAccountText(session("", "", "Ann")), nameOnly);
    EXPECT_TRUE(chipAccountText(session("", "", "")).empty());

    const QString dot = QString::fromUtf8(" \u00B7 ");
    // The title is the login, plus " · " and the name when the name is not empty.
    EXPECT_EQ(switcherTitle(session("B", "S", "Ann")), "5001" + dot + "Ann");
    EXPECT_EQ(switcherTitle(session("B", "S", "")), "5001");
    // The subtitle joins broker and server with " · ", dropping whichever is empty. Both empty
    // give an empty string.
    EXPECT_EQ(switcherSubtitle(session("B", "S", "")), "B" + dot + "S");
    EXPECT_EQ(switcherSubtitle(session("", "S", "")), "S");
    EXPECT_EQ(switcherSubtitle(session("B", "", "")), "B");
    EXPECT_EQ(switcherSubtitle(session("", "", "")), "");

    // An empty broker name falls back to "Velmo".
    EXPECT_EQ(brokerNameShown(session("", "", "")), "Velmo");
    EXPECT_EQ(orDash(""), QString::fromUtf8("\u2014"));
    // The copytrading address is the given base with "/copytrading" appended.
    EXPECT_EQ(copytradingAddress("https://velmo.example"), "https://velmo.example/copytrading");
}
