/*
 * Checks the drawing style sheet in two parts. The first is its free helpers, which choose
 * sections and format numbers and text. The second is the sheet widget, whose sliders, switch and
 * text field write into the chart's selected drawing. Each widget test builds a SheetFixture, adds
 * and selects a drawing, then constructs the sheet over it and reaches its controls by object
 * name.
 */
#include "chart/model/ChartViewModel.h"
#include "chart/ui/DrawingStyleSheet.h"
#include "core/Defaults.h"
#include "design/VLSwitch.h"

#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::chart::drawingstyle;

namespace {

// Member order matters: the temporary directory, then the defaults file inside it, then the chart
// built on those defaults.
struct SheetFixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel chart{defaults};

    // Copies the chart's drawings, appends one with two default points, writes them all back and
    // selects the new one, so earlier drawings are kept.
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

} // namespace

TEST(DrawingStyleRules, SectionsLabelsAndCuts)
{
    EXPECT_EQ(sectionsFor(std::nullopt).title, "Drawing Style");
    EXPECT_EQ(sectionsFor(DrawTool::text).title, "Text Style");
    EXPECT_TRUE(sectionsFor(DrawTool::text).text);
    EXPECT_FALSE(sectionsFor(DrawTool::text).thickness);
    EXPECT_TRUE(sectionsFor(DrawTool::rectangle).fill);
    EXPECT_FALSE(sectionsFor(DrawTool::trend).fill);

    const struct { double v; const char* text; } percents[] = {{0.85, "85%"}, {0.2, "20%"}, {1, "100%"}, {0.12, "12%"}};
    for (const auto& p : percents)
        EXPECT_EQ(percentText(p.v), p.text) << p.v;
    // Both NaN and a value as large as 1e300 show a dash instead of a number.
    EXPECT_EQ(percentText(std::nan("")), QString::fromUtf8("–%"));
    EXPECT_EQ(percentText(1e300), QString::fromUtf8("–%"));
    EXPECT_EQ(thicknessText(2), "2.0");
    EXPECT_EQ(thicknessText(1.6), "1.6");
    // No size shows 12 px, and 17.9 is cut down to 17, while the slider's 12.5 rounds up to 13.
    EXPECT_EQ(fontSizeText(std::nullopt), "12 px");
    EXPECT_EQ(fontSizeText(17.9), "17 px");
    EXPECT_EQ(fontSizeFromSlider(12.5), 13);

    // Each unit is a thumbs-up and a skin-tone modifier, two code points outside the basic plane
    // and so four UTF-16 units; 61 units are cut to 60 whole ones, 240 in all.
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
    sheet.findChild<QSlider*>("Opacity")->setValue(0);
    EXPECT_TRUE(f.chart.drawings().empty());
}

TEST(DrawingStyleSheet, EditsReachTheSelectedDrawingAndThePreviewDashes)
{
    SheetFixture f;
    f.add(DrawTool::rectangle);
    DrawingStyleSheet sheet(f.chart, [] {});
    auto* dashed = sheet.findChild<VLDesign::VLSwitch*>("Dashed");
    ASSERT_NE(dashed, nullptr);
    dashed->setIsOn(true);
    // The test emits isOnEdited itself after setting the switch, as a user's toggle would.
    emit dashed->isOnEdited(true);
    ASSERT_TRUE(f.chart.selectedDrawing());
    EXPECT_TRUE(f.chart.selectedDrawing()->style.dashed);
    EXPECT_EQ(sheet.preview()->dashPoints(), (QList<qreal>{6, 4}));

    // Worked values: opacity slider 0 gives 0.2, and fill slider 30 gives 0.6.
    sheet.findChild<QSlider*>("Opacity")->setValue(0);
    EXPECT_DOUBLE_EQ(f.chart.selectedDrawing()->style.opacity, 0.2);
    sheet.findChild<QSlider*>("Fill Opacity")->setValue(30);
    EXPECT_NEAR(f.chart.selectedDrawing()->style.fillOpacity, 0.6, 1e-9);
    // isVisibleTo is used because the sheet is never shown; the fill swatches appear for a
    // rectangle but, below, not for text.
    EXPECT_TRUE(sheet.findChild<QWidget*>("fill swatches")->isVisibleTo(&sheet));
}

TEST(DrawingStyleSheet, TextDrawingsKeepSixtyCharactersAndWholeFontSizes)
{
    SheetFixture f;
    f.add(DrawTool::text, "Hi");
    DrawingStyleSheet sheet(f.chart, [] {});
    EXPECT_EQ(sheet.title(), "Text Style");
    // The 70 characters are cut to 60 in both the drawing and the text field.
    sheet.writeText(QString(70, u'x'));
    EXPECT_EQ(f.chart.selectedDrawing()->text, QString(60, u'x'));
    EXPECT_EQ(sheet.findChild<QLineEdit*>("text")->text(), QString(60, u'x'));
    sheet.findChild<QSlider*>("Font Size")->setValue(8);
    EXPECT_EQ(f.chart.selectedDrawing()->style.fontSize, 18.0);
    EXPECT_FALSE(sheet.findChild<QWidget*>("fill swatches")->isVisibleTo(&sheet));
}
