/*
 * Checks the drawing style sheet: the text rules for sliders, text and font sizes, and the sheet
 * itself bound to a view model. Each test adds a drawing, which also selects it, and then builds a
 * sheet. Edits made through the sheet's sliders, switch and text field are read back from the
 * selected drawing. Other tests check the sheet's header, height bounds, accent tint and swatch
 * alignment, and its pictures in both palettes.
 */
#include "chart/model/ChartViewModel.h"
#include "chart/sheets/DrawingStyleSheet.h"
#include "core/Defaults.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLScroll.h"
#include "design/VLSlider.h"
#include "design/VLSwitch.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <utility>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::chart::drawingstyle;

namespace {

// Member order matters: the directory exists before defaults takes a path in it, and the view
// model is built from those defaults.
struct SheetFixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel chart{defaults};

    // Appends a drawing with two default points to a copy of the current list, writes the list
    // back and selects the new drawing. It returns the drawing's id so a test can select it again
    // later.
    QUuid add(DrawTool tool, const QString& text = {})
    {
        Drawing d;
        d.id = QUuid::createUuid();
        d.tool = tool;
        d.points = {DataPoint{}, DataPoint{}};
        d.text = text;
        std::vector<Drawing> all = chart.drawings();
        all.push_back(d);
        chart.setDrawings(all);
        chart.setSelectedDrawingID(d.id);
        return d.id;
    }
};

// Reports a missing slider through EXPECT_NE but still returns what was found.
VLDesign::VLSlider* sliderNamed(const QWidget& sheet, const char* name)
{
    auto* slider = sheet.findChild<VLDesign::VLSlider*>(QString::fromLatin1(name));
    EXPECT_NE(slider, nullptr) << name;
    return slider;
}

// Drags the knob to the far end, as the trader would.
void slideToEnd(VLDesign::VLSlider* slider, bool maximum)
{
    // Makes the slider 200 wide, so presses at 400 or -100 lie beyond either end of the track and
    // reach the maximum or minimum.
    slider->resize(200, VLDesign::VLSlider::sliderHeight);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(maximum ? 400 : -100, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(maximum ? 400 : -100, 10));
}

// Each Right key press moves the slider by one step.
void stepRight(VLDesign::VLSlider* slider, int steps)
{
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
}

} // namespace

// Every step of both percentage sliders reads as its own percentage, the
// value taken as the slider gives it (0.58 once read "57%").
TEST(DrawingStyleRules, EverySliderStepShowsItsOwnPercentage)
{
    // Each row gives the range and step of a slider and the percentage shown at position 0 and per
    // step. For example, Opacity at position 3 is 0.2 + 3·0.05 = 0.35, expected as 20 + 3·5 =
    // "35%".
    const struct { const char* name; double minimum, maximum, step; int firstPercent, percentStep; } sliders[] = {
        {"Fill Opacity", 0, 0.6, 0.02, 0, 2},
        {"Opacity", 0.2, 1, 0.05, 20, 5},
    };
    for (const auto& row : sliders) {
        const VLDesign::VLSlider slider(row.minimum, row.maximum, row.step);
        // Positions run from 0 to stepCount inclusive, so both ends are checked.
        for (int position = 0; position <= slider.stepCount(); ++position) {
            SCOPED_TRACE(testing::Message() << row.name << " step " << position);
            // The value comes from valueOf, with whatever rounding error the slider gives, not
            // from the exact decimal.
            EXPECT_EQ(percentText(slider.valueOf(position)),
                      QString::number(row.firstPercent + position * row.percentStep) + u'%');
        }
    }
}

TEST(DrawingStyleRules, SectionsLabelsAndCuts)
{
    // With no tool the title is the general one. A text drawing gets a text section and no
    // thickness, and only the rectangle of the two shapes gets a fill.
    EXPECT_EQ(sectionsFor(std::nullopt).title, "Drawing Style");
    EXPECT_EQ(sectionsFor(DrawTool::text).title, "Text Style");
    EXPECT_TRUE(sectionsFor(DrawTool::text).text);
    EXPECT_FALSE(sectionsFor(DrawTool::text).thickness);
    EXPECT_TRUE(sectionsFor(DrawTool::rectangle).fill);
    EXPECT_FALSE(sectionsFor(DrawTool::trend).fill);

    const struct { double v; const char* text; } percents[] = {{0.85, "85%"}, {0.2, "20%"}, {1, "100%"}, {0.12, "12%"}};
    for (const auto& p : percents)
        EXPECT_EQ(percentText(p.v), p.text) << p.v;
    // percentText truncates rather than rounds: 0.0999999 gives 9%, not 10%.
    EXPECT_EQ(percentText(0.0999999), "9%") << "a real fraction is still cut";
    // Values that are not finite or are far out of range show a dash for the number.
    EXPECT_EQ(percentText(std::nan("")), QString::fromUtf8("–%"));
    EXPECT_EQ(percentText(1e300), QString::fromUtf8("–%"));
    EXPECT_EQ(thicknessText(2), "2.0");
    EXPECT_EQ(thicknessText(1.6), "1.6");
    EXPECT_EQ(fontSizeText(std::nullopt), "12 px");
    // The shown font size truncates 17.9 to 17, while the slider value rounds 12.5 up to 13.
    EXPECT_EQ(fontSizeText(17.9), "17 px");
    EXPECT_EQ(fontSizeFromSlider(12.5), 13);

    // Each repeat appends two code points outside the basic plane, four UTF-16 units. Cutting to
    // 60 repeats leaves 240 units, so no surrogate pair is split.
    QString long61;
    for (int i = 0; i < 61; ++i)
        long61 += QString::fromUtf8("\U0001F44D\U0001F3FD");
    EXPECT_EQ(cutText(long61).size(), 60 * 4);
    EXPECT_EQ(cutText("short"), "short");
}

TEST(DrawingStyleSheet, NothingSelectedShowsTheFallbackAndWritesNothing)
{
    SheetFixture f;
    DrawingStyleSheet sheet(f.chart, [] {});
    EXPECT_EQ(sheet.title(), "Drawing Style");
    EXPECT_EQ(sheet.preview()->style(), fallbackStyle());
    EXPECT_TRUE(sheet.preview()->dashPoints().isEmpty());
    // With nothing selected, moving a slider must not create or change any drawing.
    slideToEnd(sliderNamed(sheet, "Opacity"), false);
    EXPECT_TRUE(f.chart.drawings().empty());
}

TEST(DrawingStyleSheet, EditsReachTheSelectedDrawingAndThePreviewDashes)
{
    SheetFixture f;
    f.add(DrawTool::rectangle);
    DrawingStyleSheet sheet(f.chart, [] {});
    auto* dashed = sheet.findChild<VLDesign::VLSwitch*>("Dashed");
    ASSERT_NE(dashed, nullptr);
    // The switch is set and its edit signal emitted, as a user's toggle would do.
    dashed->setIsOn(true);
    emit dashed->isOnEdited(true);
    ASSERT_TRUE(f.chart.selectedDrawing());
    EXPECT_TRUE(f.chart.selectedDrawing()->style.dashed);
    // A dashed style gives the preview a 6-on, 4-off pattern.
    EXPECT_EQ(sheet.preview()->dashPoints(), (QList<qreal>{6, 4}));

    slideToEnd(sliderNamed(sheet, "Opacity"), false);
    // The Opacity slider's minimum is 0.2, and Fill Opacity's maximum is 0.6, per the ranges in
    // the percentage test.
    EXPECT_DOUBLE_EQ(f.chart.selectedDrawing()->style.opacity, 0.2);
    slideToEnd(sliderNamed(sheet, "Fill Opacity"), true);
    EXPECT_NEAR(f.chart.selectedDrawing()->style.fillOpacity, 0.6, 1e-9);
    // A rectangle shows the fill swatches.
    EXPECT_TRUE(sheet.findChild<QWidget*>("fill swatches")->isVisibleTo(&sheet));
}

TEST(DrawingStyleSheet, TextDrawingsKeepSixtyCharactersAndWholeFontSizes)
{
    SheetFixture f;
    f.add(DrawTool::text, "Hi");
    DrawingStyleSheet sheet(f.chart, [] {});
    EXPECT_EQ(sheet.title(), "Text Style");
    // Seventy characters are cut to sixty, both in the drawing and in the field.
    sheet.writeText(QString(70, u'x'));
    EXPECT_EQ(f.chart.selectedDrawing()->text, QString(60, u'x'));
    EXPECT_EQ(sheet.findChild<QLineEdit*>("text")->text(), QString(60, u'x'));
    stepRight(sliderNamed(sheet, "Font Size"), 6); // from the 12 shown for an absent size
    // Six steps from the 12 shown for an absent size give 18, one point per step.
    EXPECT_EQ(f.chart.selectedDrawing()->style.fontSize, 18.0);
    // Text drawings have no fill, so the fill swatches are hidden.
    EXPECT_FALSE(sheet.findChild<QWidget*>("fill swatches")->isVisibleTo(&sheet));
}

// The sheet's own frame: "Done" as accent text in the header row, a height
// between 420 and 640 that scrolls beyond, and a title that follows the
// selection while the sheet is open.
TEST(DrawingStyleSheet, HeaderDoneHeightAndATitleThatFollowsTheSelection)
{
    SheetFixture f;
    const QUuid line = f.add(DrawTool::trend);
    int dismissed = 0;
    DrawingStyleSheet sheet(f.chart, [&] { ++dismissed; });
    sheet.resize(sheet.sizeHint());
    sheet.show();
    // Events are processed so the shown sheet is laid out before its geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(sheet.width(), DrawingStyleSheet::sheetWidth);
    EXPECT_GE(sheet.height(), DrawingStyleSheet::minimumSheetHeight);
    EXPECT_LE(sheet.height(), DrawingStyleSheet::maximumSheetHeight);
    EXPECT_EQ(sheet.title(), "Drawing Style");
    QAbstractButton* done = sheet.doneButton();
    ASSERT_NE(done, nullptr);
    // Done's bottom edge must lie above the preview's top edge.
    EXPECT_LT(done->mapTo(&sheet, QPoint(0, done->height())).y(), sheet.preview()->mapTo(&sheet, QPoint(0, 0)).y())
        << "Done stands in the header, above the preview";
    // Done's right edge sits 18 in from the sheet's right edge.
    EXPECT_EQ(done->mapTo(&sheet, QPoint(done->width(), 0)).x(), DrawingStyleSheet::sheetWidth - 18);
    QTest::mouseClick(done, Qt::LeftButton);
    // Clicking Done calls the dismiss callback exactly once.
    EXPECT_EQ(dismissed, 1);

    // A text drawing selected while the sheet is open: the title and the
    // sections follow, and the taller sheet stays within its bounds.
    f.add(DrawTool::text, "Hi");
    QApplication::processEvents();
    EXPECT_EQ(sheet.title(), "Text Style");
    EXPECT_TRUE(sheet.findChild<QLineEdit*>("text")->isVisibleTo(&sheet));
    f.add(DrawTool::rectangle);
    QApplication::processEvents();
    sheet.resize(sheet.sizeHint());
    EXPECT_EQ(sheet.title(), "Drawing Style");
    // A rectangle's cards are taller than the maximum, so the height for the fixed width is capped
    // there and the rest scrolls.
    EXPECT_EQ(sheet.heightForWidth(DrawingStyleSheet::sheetWidth), DrawingStyleSheet::maximumSheetHeight)
        << "the rectangle's cards overflow 640 and scroll";
    // Selecting the trend line again brings back the line's title and hides the fill swatches.
    f.chart.setSelectedDrawingID(line);
    QApplication::processEvents();
    EXPECT_EQ(sheet.title(), "Drawing Style");
    EXPECT_FALSE(sheet.findChild<QWidget*>("fill swatches")->isVisibleTo(&sheet));
}

// The sliders are the kit's, their filled track in the palette's accent.
TEST(DrawingStyleSheet, SlidersAreTintedWithTheAccent)
{
    for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        SheetFixture f;
        f.add(DrawTool::trend);
        QWidget host;
        // The palette is set on the host, and the sheet takes it by being placed inside.
        VLDesign::Env::palette.set(&host, palette);
        auto* layout = new QVBoxLayout(&host);
        auto* sheet = new DrawingStyleSheet(f.chart, [] {});
        layout->addWidget(sheet);
        host.show();
        QApplication::processEvents();
        VLDesign::VLSlider* opacity = sliderNamed(*sheet, "Opacity");
        ASSERT_TRUE(opacity);
        // Opacity starts at 1.0, the top of its range, so the filled track covers the whole width.
        EXPECT_DOUBLE_EQ(opacity->value(), 1.0);
        QImage image(opacity->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        opacity->render(&image);
        // A point a third of the way along the middle row lies on the filled track, so it must be
        // the palette's accent colour.
        EXPECT_EQ(QColor(image.pixel(opacity->width() / 3, opacity->height() / 2)).rgb(), palette.accent().rgb());
    }
}

// The swatches line up with their caption's leading edge: the room for the
// selection ring beside them lies in the card's padding.
TEST(DrawingStyleSheet, SwatchesLineUpWithTheirCaption)
{
    SheetFixture f;
    f.add(DrawTool::rectangle);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* sheet = new DrawingStyleSheet(f.chart, [] {});
    layout->addWidget(sheet);
    // The host is 900 high so both swatch rows get room in the layout.
    host.resize(420, 900);
    host.show();
    QApplication::processEvents();
    for (const auto& [caption, row] : {std::pair{"Colour", "colour swatches"}, std::pair{"Fill", "fill swatches"}}) {
        SCOPED_TRACE(caption);
        QLabel* label = nullptr;
        for (QLabel* l : sheet->findChildren<QLabel*>())
            if (l->text() == QString::fromLatin1(caption))
                label = l;
        ASSERT_TRUE(label);
        auto* swatches = sheet->findChild<QWidget*>(QString::fromLatin1(row));
        ASSERT_TRUE(swatches);
        // The first swatch is read through the accessibility interface, whose rect is in global
        // coordinates. The label's top-left is therefore also mapped to global coordinates.
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(swatches)->child(0);
        ASSERT_TRUE(first);
        const QRect circle = first->rect();
        const QRect text(label->mapToGlobal(QPoint(0, 0)), label->size());
        EXPECT_EQ(circle.left(), text.left());
        // Each swatch is 28 wide.
        EXPECT_EQ(circle.width(), 28);
    }
}

// The three drawing kinds in both palettes at scale 2, written to
// $VELMO_PNG_DIR (drawing-style-*.png) when it is set.
TEST(DrawingStyleSheet, Pictures)
{
    for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
        for (DrawTool tool : {DrawTool::trend, DrawTool::text, DrawTool::rectangle}) {
            SheetFixture f;
            f.add(tool, tool == DrawTool::text ? QStringLiteral("Breakout") : QString());
            QWidget backdrop;
            VLDesign::Env::palette.set(&backdrop, palette);
            auto* layout = new QVBoxLayout(&backdrop);
            // The 24 margins on each side explain the 48 added to the width and height below.
            layout->setContentsMargins(24, 24, 24, 24);
            auto* sheet = new DrawingStyleSheet(f.chart, [] {});
            layout->addWidget(sheet, 0, Qt::AlignTop);
            backdrop.show();
            QApplication::processEvents();
            // The backdrop is sized from the sheet's size hint after the first layout pass, then
            // laid out again.
            backdrop.resize(DrawingStyleSheet::sheetWidth + 48, sheet->sizeHint().height() + 48);
            QApplication::processEvents();
            // Even the tallest of the three kinds stays within the maximum sheet height.
            EXPECT_LE(sheet->height(), DrawingStyleSheet::maximumSheetHeight);
            const char* kind = tool == DrawTool::text ? "text" : tool == DrawTool::rectangle ? "rectangle" : "line";
            velmo::test::writePicture(
                backdrop, palette,
                QStringLiteral("drawing-style-%1-%2.png").arg(kind, palette.isDark() ? "dark" : "light"));
        }
    }
}
