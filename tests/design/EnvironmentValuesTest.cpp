/*
 * Tests the design's built-in environment values (palette, inSheet, snapshotMode) and VLThemed.
 * Untouched trees and null widgets read the light palette and false flags; a value set on a
 * container overrides its subtree, and clearing it brings back the ancestor's value. Setting an
 * equal palette sends no change event. VLThemed picks a colour scheme from its host's window
 * colour and sets the matching design palette on its content.
 */
#include "design/EnvironmentValues.h"
#include "design/VLThemed.h"

#include <QImage>
#include <gtest/gtest.h>

#include "design/ColorExpect.h"

using namespace VLDesign;

TEST(EnvironmentValues, AnUntouchedTreeReadsTheDefaults)
{
    QWidget root;
    QWidget leaf(&root);
    EXPECT_EQ(Env::palette(&leaf), Theme::light());
    EXPECT_FALSE(Env::palette(&leaf).isDark());
    EXPECT_FALSE(Env::inSheet(&leaf));
    EXPECT_FALSE(Env::snapshotMode(&leaf));
    // A null widget also reads the default light palette.
    EXPECT_EQ(Env::palette(nullptr), Theme::light());
}

TEST(EnvironmentValues, NestedContainersOverrideThePaletteForTheirSubtree)
{
    QWidget window;
    QWidget sheet(&window);
    QWidget card(&sheet);
    QWidget field(&card);

    Env::palette.set(&window, Theme::dark());
    Env::inSheet.set(&sheet, true);
    EXPECT_EQ(Env::palette(&field), Theme::dark());
    EXPECT_TRUE(Env::inSheet(&field)) << "several levels down";
    EXPECT_FALSE(Env::inSheet(&window));

    // This differs from dark only in its dark flag, so palette equality must take that flag into
    // account.
    Palette custom = Theme::dark();
    custom.setDark(false);
    Env::palette.set(&card, custom);
    EXPECT_EQ(Env::palette(&field), custom);
    EXPECT_EQ(Env::palette(&sheet), Theme::dark());

    Env::palette.clear(&card);
    EXPECT_EQ(Env::palette(&field), Theme::dark());
}

TEST(EnvironmentValues, SettingAnEqualPaletteAgainNotifiesNobody)
{
    struct Probe : QWidget {
        using QWidget::QWidget;
        int changes = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == Environment::changeEventType())
                ++changes;
            return QWidget::event(e);
        }
    };
    Probe root;
    Probe leaf(&root);
    Env::palette.set(&root, Theme::dark());
    // An equal copy sends no second event, while a palette that changes only the dark flag sends
    // one.
    Env::palette.set(&root, Palette(Theme::dark())); // an equal copy
    EXPECT_EQ(leaf.changes, 1);
    Palette lighter = Theme::dark();
    lighter.setDark(false);
    Env::palette.set(&root, lighter);
    EXPECT_EQ(leaf.changes, 2);
}

TEST(EnvironmentValues, AnAppWideDefaultPaletteReplacesTheDesignLight)
{
    QWidget root;
    Env::palette.setDefault(Theme::dark());
    EXPECT_EQ(Env::palette(&root), Theme::dark());
    // Removing the default brings back the light palette for other tests.
    Environment::setDefault(Env::palette.name(), QVariant());
    EXPECT_EQ(Env::palette(&root), Theme::light());
}

TEST(VLThemed, FollowsTheSchemeItIsShownIn)
{
    QWidget host;
    auto* content = new QWidget;
    auto* themed = new VLThemed(content, &host);
    themed->resize(40, 30);
    EXPECT_EQ(themed->scheme(), ColorScheme::light);
    EXPECT_EQ(Env::palette(content), Theme::light());

    QPalette darkWindow = host.palette();
    // A dark window colour on the host is expected to switch the scheme, and the content's
    // palette, to dark.
    darkWindow.setColor(QPalette::Window, QColor("#1E1E1E"));
    host.setPalette(darkWindow);
    EXPECT_EQ(themed->scheme(), ColorScheme::dark);
    EXPECT_EQ(Env::palette(content), Theme::dark());

    // Its own background (under the content, which paints nothing) is the
    // dark window background.
    content->setAttribute(Qt::WA_TranslucentBackground);
    const QImage image = themed->grab().toImage();
    EXPECT_TRUE(velmo::test::near(image.pixelColor(0, 0), QColor("#04060E"), 0));
    EXPECT_TRUE(velmo::test::near(image.pixelColor(39, 29), QColor("#04060E"), 0));
}
