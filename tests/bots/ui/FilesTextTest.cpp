/*
 * Checks the plain text helpers behind the bots files screen: parsing and naming tabs, the count
 * line under each tab, when the engine banner shows, which bundles count as bot files, the
 * empty-list texts, byte sizes, title casing, and the subtitle, detail and status dot of files and
 * instances. Two local builders make BotBundle and BotLimits values with only the fields these
 * helpers read, so each case states just what differs. Every check is a direct call compared with
 * an expected value, and no widget is made.
 */
#include "bots/ui/FilesText.h"

#include <gtest/gtest.h>

using namespace velmo;
using State = VLDesign::VLStatusDot::State;

namespace {

// Fixes the id to "b1" and gives every field a subtitle reads a default, so a case overrides
// positionally: bundle("bot", "", "", 1, "") blanks version, author and signature and sets the
// size to 1 byte.
BotBundle bundle(QString kind, QString version = QStringLiteral("1.2"), QString author = QStringLiteral("Ann"),
                 std::int64_t size = 12'000, QString signature = QStringLiteral("unsigned"))
{
    BotBundle b;
    b.id = QStringLiteral("b1");
    b.kind = std::move(kind);
    b.version = std::move(version);
    b.author = std::move(author);
    b.size = size;
    b.signatureState = std::move(signature);
    return b;
}

// Sets only the instance cap, which the bots count text prints, and runtime availability, which
// decides the banner.
BotLimits limits(std::int64_t instances, bool available)
{
    BotLimits l;
    l.instances = instances;
    l.runtime.available = available;
    return l;
}

} // namespace

TEST(FilesText, TabsRoundTripAndRejectOtherTexts)
{
    // Parsing is case-exact: "Bots" and an empty string give no tab, never a fallback tab.
    EXPECT_EQ(FilesText::tabFromRaw(QStringLiteral("indicators")), FilesTab::indicators);
    EXPECT_EQ(FilesText::tabFromRaw(QStringLiteral("bots")), FilesTab::bots);
    EXPECT_EQ(FilesText::tabFromRaw(QStringLiteral("Bots")), std::nullopt);
    EXPECT_EQ(FilesText::tabFromRaw(QString()), std::nullopt);
    EXPECT_EQ(FilesText::rawValue(FilesTab::bots), QStringLiteral("bots"));
    EXPECT_EQ(FilesText::tabTitle(FilesTab::indicators), QStringLiteral("Indicators"));
}

TEST(FilesText, CountTexts)
{
    struct Case {
        FilesTab tab;
        bool selected;
        std::size_t instances, files;
        std::optional<BotLimits> limits;
        std::int64_t total;
        const char* expected;
    };
    // On the bots tab, one file reads "1 bot file", and "up to N running" is added whenever limits
    // exist, even with the runtime unavailable. On the indicators tab only the total counts. A
    // selection empties the text on either tab, and large numbers print with no group separators.
    const Case cases[] = {
        {FilesTab::bots, false, 3, 1, limits(5, true), 0, "3 configured from 1 bot file, up to 5 running"},
        {FilesTab::bots, false, 0, 0, std::nullopt, 0, "0 configured from 0 bot files"},
        {FilesTab::bots, false, 1200, 2, limits(10000, false), 0, "1200 configured from 2 bot files, up to 10000 running"},
        {FilesTab::indicators, false, 3, 1, limits(5, true), 1, "1 indicator"},
        {FilesTab::indicators, false, 0, 0, std::nullopt, 0, "0 indicators"},
        {FilesTab::indicators, false, 0, 0, std::nullopt, 1500, "1500 indicators"},
        {FilesTab::indicators, true, 0, 0, std::nullopt, 2, ""},
        {FilesTab::bots, true, 3, 1, limits(5, true), 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesText::count(c.tab, c.selected, c.instances, c.files, c.limits, c.total),
                  QString::fromUtf8(c.expected));
}

TEST(FilesText, BannerStandsUnlessTheEngineRuns)
{
    // Missing limits count as the engine not running, so only limits with an available runtime
    // hide the banner.
    EXPECT_TRUE(FilesText::showsBanner(std::nullopt));
    EXPECT_TRUE(FilesText::showsBanner(limits(5, false)));
    EXPECT_FALSE(FilesText::showsBanner(limits(5, true)));
}

TEST(FilesText, BotFilesLeaveOutOnlyExactIndicatorKind)
{
    std::vector<BotBundle> all;
    // The kinds differ only in case or a trailing space, and each id is set to its kind so the
    // entries stay apart.
    for (const char* kind : {"indicator", "bot", "", "Indicator", "indicator "}) {
        all.push_back(bundle(QString::fromUtf8(kind)));
        all.back().id = QString::fromUtf8(kind);
    }
    const auto files = FilesText::botFiles(all);
    // Only the exact "indicator" is dropped, so four remain in input order, and an empty kind
    // counts as a bot file.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].kind, QStringLiteral("bot"));
    EXPECT_EQ(files[1].kind, QString());
    EXPECT_EQ(files[2].kind, QStringLiteral("Indicator"));
}

TEST(FilesText, EmptyAndMatchesTexts)
{
    // An empty query gives the guiding text with its line break, while any other query is quoted
    // verbatim, surrounding spaces included.
    EXPECT_EQ(FilesText::indicatorsEmpty(QString()),
              QStringLiteral("No indicators yet.\nWrite one in Velmo Code, build it to an .vli, and add the file here."));
    EXPECT_EQ(FilesText::indicatorsEmpty(QStringLiteral(" rsi ")), QStringLiteral("No indicator matches \" rsi \"."));
    EXPECT_EQ(FilesText::instancesEmpty(QString()),
              QStringLiteral("Nothing configured yet. Add a .vlb below, then Configure it."));
    EXPECT_EQ(FilesText::instancesEmpty(QStringLiteral("grid")), QStringLiteral("No configured bot matches \"grid\"."));
    EXPECT_EQ(FilesText::botFilesEmpty(QString()),
              QStringLiteral("No bot files yet.\nWrite one in Velmo Code, build it to an .vlb, and add the file here."));
    EXPECT_EQ(FilesText::botFilesEmpty(QStringLiteral("x")), QStringLiteral("No bot file matches \"x\"."));
}

TEST(FilesText, ByteCountsAndTitleCase)
{
    // Units step by 1000, not 1024: 12,345 shows as 12 KB, 1,500,000 keeps one decimal as 1.5 MB,
    // a whole 2,000,000 drops the decimal, and a negative size reads as 0 bytes.
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 bytes"},    {1, "1 byte"},       {999, "999 bytes"},     {1000, "1 KB"},
        {12'345, "12 KB"}, {1'500'000, "1.5 MB"}, {2'000'000, "2 MB"}, {-5, "0 bytes"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FilesText::byteCount(bytes), QString::fromUtf8(text)) << bytes;

    EXPECT_EQ(FilesText::titleCase(QStringLiteral("unsigned")), QStringLiteral("Unsigned"));
    // Each word is lowercased and then given a leading capital, so an all-caps text also changes.
    EXPECT_EQ(FilesText::titleCase(QStringLiteral("SIGNED BY VELMO")), QStringLiteral("Signed By Velmo"));
    EXPECT_EQ(FilesText::titleCase(QString()), QString());
}

TEST(FilesText, FileSubtitle)
{
    EXPECT_EQ(FilesText::fileSubtitle(bundle("bot")), QStringLiteral("v1.2 · Ann · 12 KB · Unsigned"));
    // An empty author is dropped together with its separator.
    EXPECT_EQ(FilesText::fileSubtitle(bundle("bot", "1.2", "")), QStringLiteral("v1.2 · 12 KB · Unsigned"));
    // An empty version still leaves the "v", and an empty signature leaves a trailing separator.
    EXPECT_EQ(FilesText::fileSubtitle(bundle("bot", "", "", 1, "")), QStringLiteral("v · 1 byte · "));
}

TEST(FilesText, FileDetail)
{
    // Indicators show only their description, never their permissions, even with a network host
    // set.
    BotBundle indicator = bundle("indicator");
    indicator.permissions.network = std::vector<QString>{QStringLiteral("a.example")};
    EXPECT_EQ(FilesText::fileDetail(indicator), QStringLiteral("No description."));
    indicator.description = QStringLiteral("Bands.");
    EXPECT_EQ(FilesText::fileDetail(indicator), QStringLiteral("Bands."));

    const QString nothing = QStringLiteral("This bundle asks for nothing beyond the chart it runs on.");
    // An empty kind is treated as a bot, so a permissions line follows the description, and an
    // unset network list reads the same as an empty one.
    BotBundle bot = bundle("");
    EXPECT_EQ(FilesText::fileDetail(bot), QStringLiteral("No description.\n") + nothing);
    bot.permissions.network = std::vector<QString>{};
    EXPECT_EQ(FilesText::fileDetail(bot), QStringLiteral("No description.\n") + nothing);
    bot.permissions.network = std::vector<QString>{QStringLiteral("b.example"), QStringLiteral("a.example")};
    bot.description = QStringLiteral("Grid.");
    // Hosts are listed in the order given, not sorted.
    EXPECT_EQ(FilesText::fileDetail(bot), QStringLiteral("Grid.\nThis bundle wants to contact b.example, a.example."));
}

TEST(FilesText, InstanceStateAndSubtitle)
{
    struct Case {
        bool running;
        const char* state;
        State expected;
    };
    // Running outranks any state text. Otherwise only the exact lowercase states map, with
    // "starting" giving pending, and anything else, such as "Paused" or an empty state, is
    // stopped.
    const Case cases[] = {
        {true, "error", State::running}, {false, "paused", State::paused},   {false, "error", State::error},
        {false, "starting", State::pending}, {false, "Paused", State::stopped}, {false, "", State::stopped},
    };
    for (const Case& c : cases) {
        BotInstance instance;
        instance.running = c.running;
        instance.state = QString::fromUtf8(c.state);
        EXPECT_EQ(FilesText::instanceState(instance), c.expected) << c.state;
    }
    BotInstance instance;
    instance.symbol = QStringLiteral("EURUSD");
    instance.timeframe = QStringLiteral("H1");
    // A negative magic number prints with its sign as is.
    instance.magic = -1234567;
    EXPECT_EQ(FilesText::instanceSubtitle(instance), QStringLiteral("EURUSD · H1 · magic -1234567"));
}
