/*
 * Tests VLTabs, a 30-high strip of TabButtons built either from (value, label, icon) tabs or from
 * (value, label) pairs, plus an optional trailing widget placed at the right. Pressing a tab whose
 * value differs from the selection selects it and emits selectionChanged once. setSelection
 * updates the active flags without a signal, and a value no tab has leaves every tab inactive.
 * TabButton turns its label bold when active and paints an active or hover fill taken from the
 * palette.
 */
#include "design/EnvironmentValues.h"
#include "design/TabButton.h"
#include "design/Theme.h"
#include "design/VLTabs.h"

#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using VLDesign::TabButton;
using VLDesign::VLIcon;
using VLDesign::VLTabs;

std::vector<VLTabs::Tab> threeTabs()
{
    return {{QStringLiteral("journal"), QStringLiteral("Journal"), VLIcon::Name::history},
            {QStringLiteral("inputs"), QStringLiteral("Inputs"), VLIcon::Name::settings},
            {QStringLiteral("performance"), QStringLiteral("Performance"), VLIcon::Name::chart}};
}

// Reads isActive from each button in layout order, for whole-row comparisons.
std::vector<bool> activeFlags(const VLTabs& tabs)
{
    std::vector<bool> flags;
    for (const TabButton* b : tabs.buttons())
        flags.push_back(b->isActive());
    return flags;
}

TEST(VLTabs, PressingATabSelectsIt)
{
    VLTabs tabs(threeTabs(), QStringLiteral("journal"));
    tabs.resize(500, 30);
    tabs.show();
    QSignalSpy changed(&tabs, &VLTabs::selectionChanged);
    EXPECT_EQ(activeFlags(tabs), (std::vector<bool>{true, false, false}));

    QTest::mouseClick(tabs.buttons()[2], Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0), QVariant(QStringLiteral("performance")));
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("performance")));
    EXPECT_EQ(activeFlags(tabs), (std::vector<bool>{false, false, true}));

    // Pressing the selected tab changes nothing.
    QTest::mouseClick(tabs.buttons()[2], Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);

    // A selection set from outside shows without a signal.
    tabs.setSelection(QStringLiteral("inputs"));
    EXPECT_EQ(activeFlags(tabs), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(changed.count(), 1);
}

TEST(VLTabs, AValueNoTabHasShowsNoActiveTab)
{
    // No tab matches "missing", so a press on the first tab is a real change and emits.
    VLTabs tabs(threeTabs(), QStringLiteral("missing"));
    EXPECT_EQ(activeFlags(tabs), (std::vector<bool>{false, false, false}));
    QSignalSpy changed(&tabs, &VLTabs::selectionChanged);
    tabs.show();
    QTest::mouseClick(tabs.buttons()[0], Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("journal")));
}

TEST(VLTabs, PairsGiveTabsWithoutIcons)
{
    // The pairs constructor gives tabs without icons; selection 2 makes the second tab active.
    VLTabs tabs(std::vector<std::pair<QVariant, QString>>{{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 2);
    ASSERT_EQ(tabs.tabs().size(), 2u);
    for (const TabButton* b : tabs.buttons())
        EXPECT_EQ(b->icon(), std::nullopt);
    EXPECT_EQ(tabs.buttons()[1]->label(), QStringLiteral("Two"));
    EXPECT_EQ(activeFlags(tabs), (std::vector<bool>{false, true}));
}

TEST(VLTabs, LaysOutTabsAndTrailingContent)
{
    auto* trailing = new QLabel(QStringLiteral("trailing"));
    trailing->setFixedSize(40, 20);
    VLTabs tabs(threeTabs(), QStringLiteral("journal"), trailing);
    tabs.resize(600, 40);
    tabs.show();
    // The strip stays 30 high despite the 40 asked for, and the trailing widget's right edge stops
    // 10 short of 600, at 590.
    EXPECT_EQ(tabs.height(), 30);
    EXPECT_EQ(trailing->parentWidget(), &tabs);
    EXPECT_EQ(trailing->geometry().right() + 1, 600 - 10);
    // Tabs sit side by side from the leading edge, each 30 high.
    int x = 0;
    for (const TabButton* b : tabs.buttons()) {
        EXPECT_EQ(b->x(), x);
        EXPECT_EQ(b->height(), 30);
        x += b->width();
    }
}

TEST(TabButton, ActiveAndHoverLooks)
{
    TabButton button(QStringLiteral("Journal"), VLIcon::Name::history);
    EXPECT_EQ(button.labelFont().weight(), QFont::Normal);
    // Icon 13 + 6, text, 14 each side.
    const int textWidth = int(std::ceil(QFontMetricsF(button.labelFont()).horizontalAdvance(QStringLiteral("Journal"))));
    // Icon 13 + gap 6 + text + 28 of padding; for example, text 50 wide gives 97.
    EXPECT_EQ(button.sizeHint().width(), 13 + 6 + textWidth + 28);
    button.setActive(true);
    EXPECT_EQ(button.labelFont().weight(), QFont::Bold);

    // A transparent image, so the only colour at (2, 2) is the fill the button paints.
    QImage image(button.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.resize(button.sizeHint());
    VLDesign::Env::palette.set(&button, VLDesign::Theme::dark());
    const VLDesign::Palette palette = VLDesign::Theme::dark();
    button.render(&image, {}, {}, QWidget::DrawChildren);
    // The palette is set after construction; the active fill must still use the dark theme's
    // tabActive.
    EXPECT_EQ(image.pixelColor(2, 2), palette.tabActive());

    button.setActive(false);
    // An enter event alone marks the button as hovered, and an inactive hovered button paints
    // rowHover.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    button.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(2, 2), palette.rowHover());
}

} // namespace
