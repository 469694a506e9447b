// The routing flags and the appearance preference: restoring, saving and
// applying it to the application palette.
#include "core/Actions.h"
#include "core/Defaults.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmo {
namespace {

// Treats the palette as dark when the window colour's lightness is under 128, the middle of Qt's
// 0–255 range; Qt::black gives 0, so it reads as dark.
bool paletteDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

// Each test gets a fresh Defaults store backed by defaults.json in its own temporary directory.
// The application palette is reset before and after each test, so a dark palette from one test
// cannot make paletteDark pass in another.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        QGuiApplication::setPalette(QPalette());
    }
    void TearDown() override { QGuiApplication::setPalette(QPalette()); }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
};

// Only a missing key gives system; any stored text other than an exact lowercase raw value falls
// to dark, including wrong case, an unknown word or an empty string. The rows share one store, so
// each row sets or removes the key before constructing a fresh Actions.
TEST_F(ActionsTest, RestoresTheAppearanceFromTheSetting)
{
    struct Row {
        const char* name;
        std::optional<QString> stored;
        Appearance expected;
    };
    const Row rows[] = {
        {"missing", std::nullopt, Appearance::system},
        {"system", QStringLiteral("system"), Appearance::system},
        {"light", QStringLiteral("light"), Appearance::light},
        {"dark", QStringLiteral("dark"), Appearance::dark},
        {"wrong case", QStringLiteral("Light"), Appearance::dark},
        {"unknown", QStringLiteral("sepia"), Appearance::dark},
        {"empty", QString(), Appearance::dark},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            defaults->setString(appearanceKey, *row.stored);
        else
            defaults->remove(appearanceKey);
        EXPECT_EQ(Actions(*defaults).appearance(), row.expected);
    }

    // A value of another type is no text at all: as if missing.
    defaults->setBool(appearanceKey, true);
    EXPECT_EQ(Actions(*defaults).appearance(), Appearance::system);
}

// rawValue and appearanceFromRaw round-trip every appearance, and the parser is case-sensitive,
// returning an empty optional for "DARK".
TEST_F(ActionsTest, RawValuesAndLabels)
{
    for (const Appearance a : allAppearances)
        EXPECT_EQ(appearanceFromRaw(rawValue(a)), a);
    EXPECT_EQ(rawValue(Appearance::system), QStringLiteral("system"));
    EXPECT_EQ(label(Appearance::dark), QStringLiteral("Dark"));
    EXPECT_EQ(label(Appearance::light), QStringLiteral("Light"));
    EXPECT_EQ(label(Appearance::system), QStringLiteral("Match System"));
    EXPECT_FALSE(appearanceFromRaw(QStringLiteral("DARK")));
}

// With nothing stored, construction reports system and leaves the key absent, so creating Actions
// never writes a default into the store.
TEST_F(ActionsTest, StartsWithTheMarketWatchShownAndEverythingElseClosedWithoutWriting)
{
    const Actions actions(*defaults);
    EXPECT_EQ(actions.appearance(), Appearance::system);
    EXPECT_FALSE(actions.showTicket());
    EXPECT_FALSE(actions.showAccount());
    EXPECT_FALSE(actions.showSettings());
    EXPECT_FALSE(actions.showPassword());
    EXPECT_FALSE(actions.showFiles());
    EXPECT_TRUE(actions.showMarketWatch());
    EXPECT_EQ(actions.tab(), PanelTab::trade);
    EXPECT_FALSE(actions.addBot());
    EXPECT_FALSE(actions.notice());
    EXPECT_FALSE(defaults->contains(appearanceKey));
}

// Each flag is driven through member pointers: setting its current value emits nothing, and
// setting the opposite value twice emits once, carrying the new value. Tab and notice follow the
// same rule. The notice count of 2 comes from one change to text and one change back to nullopt.
TEST_F(ActionsTest, FlagSettersEmitOnlyOnChange)
{
    Actions actions(*defaults);
    struct Row {
        const char* name;
        void (Actions::*set)(bool);
        bool (Actions::*get)() const;
        void (Actions::*changed)(bool);
    };
    const Row rows[] = {
        {"ticket", &Actions::setShowTicket, &Actions::showTicket, &Actions::showTicketChanged},
        {"account", &Actions::setShowAccount, &Actions::showAccount, &Actions::showAccountChanged},
        {"settings", &Actions::setShowSettings, &Actions::showSettings, &Actions::showSettingsChanged},
        {"password", &Actions::setShowPassword, &Actions::showPassword, &Actions::showPasswordChanged},
        {"files", &Actions::setShowFiles, &Actions::showFiles, &Actions::showFilesChanged},
        {"market watch", &Actions::setShowMarketWatch, &Actions::showMarketWatch, &Actions::showMarketWatchChanged},
        {"add bot", &Actions::setAddBot, &Actions::addBot, &Actions::addBotChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy spy(&actions, row.changed);
        // Starting from the getter's value rather than a fixed false also covers market watch,
        // which starts true.
        const bool initial = (actions.*row.get)();
        (actions.*row.set)(initial);
        EXPECT_EQ(spy.count(), 0);
        (actions.*row.set)(!initial);
        (actions.*row.set)(!initial);
        EXPECT_EQ((actions.*row.get)(), !initial);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toBool(), !initial);
    }

    QSignalSpy tabs(&actions, &Actions::tabChanged);
    // trade is the starting tab, so this call emits nothing and only the switch to alerts is
    // counted.
    actions.setTab(PanelTab::trade);
    actions.setTab(PanelTab::alerts);
    actions.setTab(PanelTab::alerts);
    EXPECT_EQ(actions.tab(), PanelTab::alerts);
    EXPECT_EQ(tabs.count(), 1);

    QSignalSpy notices(&actions, &Actions::noticeChanged);
    actions.setNotice(QStringLiteral("Saved Velmo-5001-statement.csv"));
    actions.setNotice(QStringLiteral("Saved Velmo-5001-statement.csv"));
    actions.setNotice(std::nullopt);
    actions.setNotice(std::nullopt);
    EXPECT_EQ(notices.count(), 2);
}

// setAppearance always writes the raw value and reapplies the palette, but appearanceChanged fires
// only when the choice actually differs.
TEST_F(ActionsTest, EveryAppearanceAssignmentSavesAndAppliesButOnlyChangesNotify)
{
    Actions actions(*defaults);
    QSignalSpy spy(&actions, &Actions::appearanceChanged);

    actions.setAppearance(Appearance::light);
    EXPECT_EQ(defaults->string(appearanceKey), QStringLiteral("light"));
    EXPECT_FALSE(paletteDark());
    EXPECT_EQ(spy.count(), 1);

    // Something else darkened the palette; assigning the same choice applies it again.
    QGuiApplication::setPalette(QPalette(Qt::black, Qt::black));
    // Removing the key shows that a repeated same-choice call also rewrites the stored setting,
    // not only the palette.
    defaults->remove(appearanceKey);
    actions.setAppearance(Appearance::light);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(defaults->string(appearanceKey), QStringLiteral("light"));
    EXPECT_FALSE(paletteDark());

    actions.setAppearance(Appearance::dark);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(defaults->string(appearanceKey), QStringLiteral("dark"));
    EXPECT_TRUE(paletteDark());
    EXPECT_TRUE(isDark(Appearance::dark));
    // A new Actions on the same store reads back dark, so the saved value is what later sessions
    // start from.
    EXPECT_EQ(Actions(*defaults).appearance(), Appearance::dark);
}

// Choosing system after dark must neither keep the dark palette nor force a light one. When
// desktopPrefersDark has no answer, the palette must equal the one captured before any change.
TEST_F(ActionsTest, SystemPutsBackTheDesktopPaletteInsteadOfForcingLight)
{
    const QPalette desktop = QGuiApplication::palette();
    Actions actions(*defaults);
    actions.setAppearance(Appearance::dark);
    ASSERT_TRUE(paletteDark());

    actions.setAppearance(Appearance::system);
    EXPECT_EQ(defaults->string(appearanceKey), QStringLiteral("system"));
    const std::optional<bool> preference = desktopPrefersDark();
    if (!preference) {
        EXPECT_EQ(QGuiApplication::palette(), desktop);
    }
    // isDark(system) must follow the desktop preference when there is one, and otherwise whatever
    // the restored palette shows.
    EXPECT_EQ(isDark(Appearance::system), preference.value_or(paletteDark()));
    EXPECT_EQ(isDark(Appearance::system), paletteDark());
}

// A stored dark choice is read at construction, but the palette stays light until apply() is
// called.
TEST_F(ActionsTest, ApplyUsesTheCurrentChoiceAndCreationDoesNotApply)
{
    defaults->setString(appearanceKey, QStringLiteral("dark"));
    Actions actions(*defaults);
    EXPECT_FALSE(paletteDark());
    actions.apply();
    EXPECT_TRUE(paletteDark());
}

} // namespace
} // namespace velmo
