/*
 * Tests VLSwitch, a 38×22 capsule toggle whose knob centre sits at x 11 when off and x 27 when on,
 * and VLSwitchRow, which puts a title, an optional detail line and a switch side by side. Only
 * taps inside the capsule flip the switch. isOnEdited fires on taps, while isOnChanged fires on
 * any real change, including setIsOn. Track colours come from the value and the environment
 * palette; the light theme's colours are expected when none is set. In a row, the labels take
 * their font and colour from Env::inSheet and the palette, and the switch carries the row's title
 * for screen readers.
 */
#include "design/VLSwitch.h"
#include "design/VLSwitchRow.h"

#include "ColorExpect.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Theme.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLSwitch;

TEST(VLSwitch, ATapInsideTheCapsuleFlipsTheValueAndOneInACornerDoesNot)
{
    VLSwitch toggle(false);
    QSignalSpy changed(&toggle, &VLSwitch::isOnChanged);
    QSignalSpy edited(&toggle, &VLSwitch::isOnEdited);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_TRUE(toggle.isOn());
    EXPECT_DOUBLE_EQ(toggle.knobCentre().x(), 27);
    // (3, 11) lies inside the left rounded end, about 8 from the centre (11, 11), so the tap still
    // flips the switch off.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(3, 11));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_DOUBLE_EQ(toggle.knobCentre().x(), 11);

    // Each corner lies beyond the rounded ends (about 14 from (11, 11)), so the switch stays off.
    for (const QPoint corner : {QPoint(1, 1), QPoint(36, 1), QPoint(1, 20), QPoint(36, 20)}) {
        // Encodes the point in the trace; for example, (36, 1) shows as 3601.
        SCOPED_TRACE(corner.x() * 100 + corner.y());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, corner);
        EXPECT_FALSE(toggle.isOn());
    }
    EXPECT_EQ(edited.count(), 2);

    toggle.setIsOn(true);
    toggle.setIsOn(true);
    // Three changes: the two taps plus the first setIsOn; the repeated setIsOn emits nothing, and
    // neither counts as an edit.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(edited.count(), 2);
}

TEST(VLSwitch, TrackColoursFollowTheValueAndThePalette)
{
    QWidget dark;
    VLDesign::Env::palette.set(&dark, VLDesign::Theme::dark());
    auto* offDark = new VLSwitch(false, &dark);
    QWidget light;
    auto* offLight = new VLSwitch(false, &light);
    auto* onLight = new VLSwitch(true, &light);

    // Off tracks are translucent and differ between the dark palette and the default light one; an
    // on track takes the accent colour.
    EXPECT_TRUE(velmo::test::sameColor(offDark->trackColor(), "white@0.18"));
    EXPECT_TRUE(velmo::test::sameColor(offLight->trackColor(), "#787880@0.22"));
    EXPECT_EQ(onLight->trackColor(), VLDesign::Theme::light().accent());
    EXPECT_EQ(offLight->size(), QSize(38, 22));
}

TEST(VLSwitchRow, OnlyTheSwitchTakesTapsAndTheTitleTakesItsSheetLook)
{
    QWidget sheet;
    VLDesign::Env::inSheet.set(&sheet, true);
    auto* row = new VLDesign::VLSwitchRow("One-click trading",
                                          "Place and close orders with a single click, without confirmation.",
                                          false, &sheet);
    QWidget plain;
    auto* outside = new VLDesign::VLSwitchRow("Fills", std::nullopt, true, &plain);
    sheet.resize(260, 120);
    row->resize(260, row->sizeHint().height());
    sheet.show();
    QSignalSpy edited(row, &VLDesign::VLSwitchRow::isOnEdited);

    // Clicks on the title and detail labels leave the value alone.
    QTest::mouseClick(row->titleLabel(), Qt::LeftButton);
    QTest::mouseClick(row->detailLabel(), Qt::LeftButton);
    EXPECT_FALSE(row->isOn());
    QTest::mouseClick(row->toggle(), Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(edited.count(), 1);
    // The switch's top lines up with the title's top.
    EXPECT_EQ(row->toggle()->y(), row->titleLabel()->y());

    const VLDesign::Palette p = VLDesign::Theme::light();
    // In a sheet the title is 13 points in the main text colour; outside a sheet it uses
    // textSecondary and the strong body font. A missing detail creates no label.
    EXPECT_DOUBLE_EQ(VLDesign::Font::points(row->titleLabel()->font()), 13);
    EXPECT_EQ(row->titleLabel()->palette().color(QPalette::WindowText), p.text());
    EXPECT_EQ(outside->titleLabel()->palette().color(QPalette::WindowText), p.textSecondary());
    EXPECT_EQ(outside->titleLabel()->font(), VLDesign::Font::vlBodyStrong());
    EXPECT_EQ(outside->detailLabel(), nullptr);
}

TEST(VLSwitchRow, APaletteChangeRecoloursTheLabels)
{
    QWidget host;
    auto* row = new VLDesign::VLSwitchRow("Fills", "When an order fills.", false, &host);
    // Setting the palette after the row exists recolours both labels and the track.
    VLDesign::Env::palette.set(&host, VLDesign::Theme::dark());
    EXPECT_EQ(row->titleLabel()->palette().color(QPalette::WindowText), VLDesign::Theme::dark().textSecondary());
    EXPECT_EQ(row->detailLabel()->palette().color(QPalette::WindowText), VLDesign::Theme::dark().muted());
    EXPECT_TRUE(velmo::test::sameColor(row->toggle()->trackColor(), "white@0.18"));
}

// A screen reader lands on the switch, not on the labels beside it: the
// switch reads as a check box named by its row's title.
TEST(VLSwitchRow, TheSwitchCarriesTheRowsTitle)
{
    QWidget host;
    auto* row = new VLDesign::VLSwitchRow("Order fills", std::nullopt, true, &host);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row->toggle());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_EQ(read->text(QAccessible::Name), "Order fills");
    EXPECT_TRUE(read->state().checked);
}
