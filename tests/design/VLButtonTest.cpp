/*
 * Tests VLButton's colour table, its size and font rules, and its disabled, hover and painting
 * behaviour, plus the press feedback it shares with VLIconButton and VLSegmented. Widgets are
 * driven with synthetic enter, leave and mouse events. Env::inSheet is set on the host after the
 * buttons exist, so the checks show that buttons follow later changes to that value.
 */
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLIconButton.h"
#include "design/VLSegmented.h"

#include <QApplication>
#include <QMouseEvent>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using VLDesign::Palette;
using VLDesign::VLButton;
using VLDesign::VLTone;
namespace Theme = VLDesign::Theme;

// Checks the static lookup without widgets. Each expected triple puts the fill first. Filled tones
// ignore hover here, and primary, buy and sell ignore the sheet flag too. Danger outside a sheet
// takes the sell colour, but inside one it turns into a quiet tile with the down colour for text.
TEST(VLButton, ColourTable)
{
    const QColor clear(Qt::transparent), white(Qt::white);
    for (const Palette& p : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(p.isDark() ? "dark" : "light");
        struct Row {
            VLTone tone;
            bool inSheet;
            bool hovering;
            VLButton::Colors expected;
        } rows[] = {
            {VLTone::quiet, false, false, {p.surfaceRaised(), p.border(), p.textTertiary()}},
            {VLTone::quiet, false, true, {p.selection(), p.selectionBorder(), p.textTertiary()}},
            {VLTone::quiet, true, false, {p.sheetTile(), p.sheetTileBorder(), p.text()}},
            {VLTone::quiet, true, true, {p.sheetTile(), p.sheetTileBorder(), p.text()}},
            {VLTone::primary, false, true, {p.accent(), clear, white}},
            {VLTone::primary, true, false, {p.accent(), clear, white}},
            {VLTone::buy, false, false, {p.buy(), clear, white}},
            {VLTone::buy, true, true, {p.buy(), clear, white}},
            {VLTone::sell, false, false, {p.sell(), clear, white}},
            {VLTone::sell, true, false, {p.sell(), clear, white}},
            {VLTone::danger, false, false, {p.sell(), clear, white}},
            {VLTone::danger, true, true, {p.sheetTile(), p.sheetTileBorder(), p.down()}},
            {VLTone::ghost, false, false, {clear, clear, p.textTertiary()}},
            {VLTone::ghost, false, true, {p.surfaceRaised(), clear, p.textTertiary()}},
            {VLTone::ghost, true, false, {clear, clear, p.text()}},
            {VLTone::ghost, true, true, {p.surfaceRaised(), clear, p.text()}},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "tone " << int(r.tone) << " sheet " << r.inSheet << " hover " << r.hovering);
            EXPECT_EQ(VLButton::colors(r.tone, p, r.inSheet, r.hovering), r.expected);
        }
    }
}

// Sends the enter or leave event straight to the widget, so the hover state changes without moving
// a real pointer; (2,2) is just a point inside the widget.
void hover(QWidget* w, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

// Outside a sheet a button is 26 high. It uses the control font, or the strong one when it has an
// icon. Its width hint is the text width plus 20, and an icon adds 13 + 6 more. If "Delete"
// measures 40 px, its hint is 13 + 6 + 40 + 20 = 79.
TEST(VLButton, HeightsWidthsAndFontsFollowTheSheetFlag)
{
    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    // Arguments are title, optional icon, tone, the wide flag, the enabled flag, the action and
    // the parent.
    auto* narrow = new VLButton(QStringLiteral("Save"), std::nullopt, VLTone::quiet, false, true, {}, &sheet);
    auto* withIcon = new VLButton(QStringLiteral("Delete"), VLDesign::VLIcon::Name::trash, VLTone::danger, false, true,
                                  {}, &sheet);
    row->addWidget(narrow);
    row->addWidget(withIcon);
    sheet.show();

    const auto textWidth = [](const VLButton* b) {
        return int(std::ceil(QFontMetricsF(b->labelFont()).horizontalAdvance(b->title())));
    };
    EXPECT_EQ(narrow->height(), 26);
    EXPECT_EQ(narrow->labelFont(), VLDesign::Font::vlControl());
    EXPECT_EQ(withIcon->labelFont(), VLDesign::Font::vlControlStrong());
    EXPECT_EQ(narrow->sizeHint().width(), textWidth(narrow) + 20);
    EXPECT_EQ(withIcon->sizeHint().width(), 13 + 6 + textWidth(withIcon) + 20);
    // A button that is not wide keeps its hint width and does not stretch across the row.
    EXPECT_EQ(narrow->width(), narrow->sizeHint().width());

    // Setting the flag after construction must still lift the height to 36 and both labels to
    // 13-point bold.
    VLDesign::Env::inSheet.set(&sheet, true);
    EXPECT_EQ(narrow->height(), 36);
    EXPECT_EQ(narrow->labelFont(), VLDesign::Font::system(13, QFont::Bold));
    EXPECT_EQ(withIcon->labelFont(), VLDesign::Font::system(13, QFont::Bold));
}

// With the wide flag and no layout margins, the button takes the panel's full 300 px but keeps the
// 26 px height.
TEST(VLButton, WideButtonTakesTheWidthOffered)
{
    QWidget panel;
    auto* column = new QHBoxLayout(&panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* wide = new VLButton(QStringLiteral("Add a file"), std::nullopt, VLTone::primary, true, true, {}, &panel);
    column->addWidget(wide);
    panel.resize(300, 40);
    panel.show();
    EXPECT_EQ(wide->width(), 300);
    EXPECT_EQ(wide->height(), 26);
}

// A disabled button ignores clicks, never becomes hovering and keeps its plain tone fill. Once the
// same instance is enabled, one click runs the action once.
TEST(VLButton, DisabledButtonIsInertAndShowsNoHover)
{
    int calls = 0;
    VLButton button(QStringLiteral("Stop"), VLDesign::VLIcon::Name::stop, VLTone::primary, false, false,
                    [&] { ++calls; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 0);
    hover(&button, true);
    EXPECT_FALSE(button.isHovering());
    const Palette p = VLDesign::Env::palette(&button);
    EXPECT_EQ(button.currentColors().fill, p.accent()); // normal tone colours, no brightness

    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

// Hover adds 0.06 to each channel of the filled colour, clamped at 1.0, so a red of 0.20 becomes
// 0.26. The 1e-3 tolerance absorbs 8-bit rounding.
TEST(VLButton, HoverBrightensFilledTonesWhileEnabled)
{
    VLButton button(QStringLiteral("Buy"), std::nullopt, VLTone::buy, false, true, {});
    button.show();
    const Palette p = VLDesign::Env::palette(&button);
    hover(&button, true);
    ASSERT_TRUE(button.isHovering());
    const QColor bright = button.currentColors().fill;
    EXPECT_NEAR(bright.redF(), std::min(1.0, p.buy().redF() + 0.06), 1e-3);
    EXPECT_NEAR(bright.greenF(), std::min(1.0, p.buy().greenF() + 0.06), 1e-3);

    // Disabled under the pointer: the boost stops at once, hovering stays
    // until the pointer leaves.
    button.setEnabled(false);
    EXPECT_TRUE(button.isHovering());
    EXPECT_EQ(button.currentColors().fill, p.buy());
    hover(&button, false);
    EXPECT_FALSE(button.isHovering());
}

// Quiet hover shows the selection fill and border only outside a sheet. After the flag is set, the
// same hovering button shows the sheet tile, so currentColors reads the flag on each call.
TEST(VLButton, QuietHoverChangesFillOnlyOutsideSheets)
{
    QWidget sheet;
    auto* button = new VLButton(QStringLiteral("Cancel"), std::nullopt, VLTone::quiet, false, true, {}, &sheet);
    sheet.show();
    const Palette p = VLDesign::Env::palette(button);
    hover(button, true);
    EXPECT_EQ(button->currentColors(), (VLButton::Colors{p.selection(), p.selectionBorder(), p.textTertiary()}));
    VLDesign::Env::inSheet.set(&sheet, true);
    EXPECT_EQ(button->currentColors(), (VLButton::Colors{p.sheetTile(), p.sheetTileBorder(), p.text()}));
}

TEST(VLButton, PaintsItsTileAndDimsWhenDisabled)
{
    VLButton button(QStringLiteral("Go"), std::nullopt, VLTone::sell, false, true, {});
    button.resize(button.sizeHint());
    const Palette p = VLDesign::Env::palette(&button);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The image starts transparent, so the pixel 3 px in at mid-height shows only the button's
    // tile in the exact sell colour; disabled, that pixel is drawn at about 45% alpha.
    button.render(&image, {}, {}, QWidget::DrawChildren); // no window background
    const QPoint inside(3, button.height() / 2);
    EXPECT_EQ(image.pixelColor(inside), p.sell());

    button.setEnabled(false);
    image.fill(Qt::transparent);
    button.render(&image, {}, {}, QWidget::DrawChildren); // no window background
    EXPECT_NEAR(image.pixelColor(inside).alphaF(), 0.45, 0.01);
}

TEST(VLButton, TitleIsShownVerbatim)
{
    // The ampersand stays in the title as given and yields no shortcut.
    VLButton button(QStringLiteral("Save & close"), std::nullopt, VLTone::quiet, false, true, {});
    EXPECT_EQ(button.title(), QStringLiteral("Save & close"));
    EXPECT_TRUE(button.shortcut().isEmpty());
}

} // namespace

// A held press shows through: the drawing dims until the press ends or the
// pointer leaves the control; buttons, icon buttons and segments alike.
TEST(PressedFeedback, ButtonsIconButtonsAndSegmentsDimWhileHeld)
{
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* button = new VLDesign::VLButton("Buy", std::nullopt, VLDesign::VLTone::buy, false, true, {});
    auto* icon = new VLDesign::VLIconButton(VLDesign::VLIcon::Name::plus, "", true, 26, false, {});
    auto* segments = new VLDesign::VLSegmented({{QString("a"), "Chart"}, {QString("b"), "Trade"}}, QString("a"));
    layout->addWidget(button);
    layout->addWidget(icon);
    layout->addWidget(segments);
    host.show();
    QApplication::processEvents();

    // For the button and icon button, a point near the left edge must change colour while pressed
    // and return exactly to its rest colour on release.
    const auto centreColour = [](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); };
    for (QWidget* w : std::initializer_list<QWidget*>{button, icon}) {
        SCOPED_TRACE(w->metaObject()->className());
        const QPoint at(3, w->height() / 2);
        const QColor rest = centreColour(w, at);
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        EXPECT_NE(centreColour(w, at), rest);
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
        EXPECT_EQ(centreColour(w, at), rest);
    }

    // For the segments, a press sets the pressed index, and a held drag off the first segment
    // clears it to -1. Releasing over the second segment then leaves the selection at "a".
    const QPoint first = segments->segmentRect(0).center().toPoint();
    const QPoint second = segments->segmentRect(1).center().toPoint();
    QTest::mousePress(segments, Qt::LeftButton, {}, first);
    EXPECT_EQ(segments->pressedIndex(), 0);
    QTest::mouseMove(segments, second);
    // This move carries the held left button in its buttons state, so the control sees a drag with
    // the button still down.
    QMouseEvent away(QEvent::MouseMove, QPointF(second), segments->mapToGlobal(QPointF(second)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(segments, &away);
    EXPECT_EQ(segments->pressedIndex(), -1);
    QTest::mouseRelease(segments, Qt::LeftButton, {}, second);
    EXPECT_EQ(segments->pressedIndex(), -1);
    EXPECT_EQ(segments->selection(), QVariant(QString("a")));
}
