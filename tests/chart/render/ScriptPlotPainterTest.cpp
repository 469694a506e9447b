// Placement and painting of script plots: gaps, dots, histograms, pane ranges and
// the strips after the built-in panes, checked on an offscreen picture.
#include "chart/render/ChartColors.h"
#include "chart/render/ScriptPlotPainter.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

const double NaN = std::nan("");

// A 420 x 300 chart of ten visible bars with two built-in lower panes and three more.
ChartLayout layout(int strips = 5)
{
    ChartLayout l;
    l.size = QSizeF(420, 300);
    l.start = 0;
    l.end = 10;
    const double stripH = 40;
    l.mainRect = QRectF(0, 0, 362, 280 - strips * stripH);
    for (int i = 0; i < strips; ++i)
        l.lowerRects.push_back(QRectF(0, l.mainRect.height() + i * stripH, 362, stripH));
    l.lo = 0;
    l.hi = 10;
    l.slot = 36.2;
    return l;
}

VeskPlot plot(std::vector<double> values, QString style = QStringLiteral("line"), QString panel = {})
{
    VeskPlot p;
    p.id = QStringLiteral("a#0");
    p.bundleId = QStringLiteral("a");
    p.style = std::move(style);
    p.panel = std::move(panel);
    p.color = QColor(255, 0, 0);
    p.width = 2;
    p.values = std::move(values);
    return p;
}

TEST(ScriptPlotGeometry, GapsSplitLinesAndLoneValuesStandAlone)
{
    const ChartLayout l = layout();
    const auto y = [](double v) { return v; };
    const auto pieces = plotSegments(l, plot({1, 2, 3, NaN, NaN, NaN, 7, 8, 9, 10}), y);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 3);
    EXPECT_EQ(pieces[1].size(), 4);
    EXPECT_DOUBLE_EQ(pieces[1][0].x(), l.x(6));
    const auto lone = plotSegments(l, plot({NaN, 5, INFINITY}), y);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].size(), 1);
    // Values that end before the window draw nothing; scrolled windows start at `start`.
    ChartLayout scrolled = l;
    scrolled.start = 5;
    scrolled.end = 15;
    EXPECT_TRUE(plotSegments(scrolled, plot({1, 2, 3}), y).empty());
    EXPECT_FALSE(paneRange(scrolled, {plot({1, 2, 3})}));
}

TEST(ScriptPlotGeometry, PaneRangesAndBaselines)
{
    const ChartLayout l = layout();
    const auto flat = paneRange(l, {plot({5, 5, 5})});
    ASSERT_TRUE(flat);
    EXPECT_NEAR(flat->first, 3.8, 1e-12);
    EXPECT_NEAR(flat->second, 6.2, 1e-12);
    EXPECT_DOUBLE_EQ(paneBaseline(*flat), flat->first);
    const QRectF strip(0, 100, 362, 40);
    EXPECT_DOUBLE_EQ(paneY(strip, *flat, paneBaseline(*flat)), strip.bottom() - 6);
    const auto negative = paneRange(l, {plot({-5, -2, NaN})});
    EXPECT_DOUBLE_EQ(paneBaseline(*negative), negative->second);
    EXPECT_DOUBLE_EQ(paneBaseline(*paneRange(l, {plot({-2, 3})})), 0);
    EXPECT_FALSE(paneRange(l, {plot({NaN, NaN})}));

    // The label reads the last finite value, visible or not.
    ChartLayout back = l;
    back.end = 2;
    EXPECT_EQ(paneLabelValue({plot({1, 2, 3, 4, NaN})}), 4.0);
    EXPECT_TRUE(isDotStyle(QStringLiteral("circles")));
    EXPECT_FALSE(isDotStyle(QStringLiteral("Dots")));
    EXPECT_TRUE(isBarStyle(QStringLiteral("columns")));
}

// The chart background, opaque, so pixels compare exactly.
QColor opaqueBg(const ChartColors& colors)
{
    QColor bg = colors.chartBg;
    bg.setAlpha(255);
    return bg;
}

QImage render(const ChartLayout& l, const std::vector<VeskPlot>& overlay,
              const std::vector<VeskLibrary::PanelGroup>& groups, const ChartColors& colors)
{
    QImage image = velmo::test::blankPicture(l.size.toSize(), opaqueBg(colors));
    QPainter painter(&image);
    painter.setPen(colors.chartDivider);
    for (const QRectF& strip : l.lowerRects)
        painter.drawLine(QPointF(0, strip.top() + 0.5), QPointF(strip.right() + l.rightPad, strip.top() + 0.5));
    paintScriptPlots(painter, l, overlay, groups, 2, colors.chartAxisText);
    painter.end();
    return image;
}

QColor at(const QImage& image, double x, double y)
{
    return image.pixelColor(static_cast<int>(std::lround(x * 2)), static_cast<int>(std::lround(y * 2)));
}

TEST(ScriptPlotPainter, LinesBreakAtGapsAndHistogramsRiseFromTheBaselineInTheirStrips)
{
    const ChartLayout l = layout();
    const ChartColors& colors = ChartColors::dark();
    VeskPlot line = plot({5, 5, 5, NaN, NaN, NaN, 5, 5, 5, 5});
    VeskPlot histogram = plot({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, QStringLiteral("histogram"), QStringLiteral("Osc"));
    histogram.color = QColor(0, 200, 0);
    VeskPlot dots = plot({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, QStringLiteral("dots"), QStringLiteral("Dots"));
    dots.color = QColor(0, 0, 255);
    const std::vector<VeskLibrary::PanelGroup> groups = {{QStringLiteral("a|Osc"), {histogram}},
                                                         {QStringLiteral("a|Dots"), {dots}}};
    const QImage image = render(l, {line}, groups, colors);

    const double midY = l.mainRect.bottom() - l.mainRect.height() * 0.5;
    EXPECT_EQ(at(image, l.x(1), midY), QColor(255, 0, 0));
    EXPECT_EQ(at(image, l.x(4), midY), opaqueBg(colors)); // the gap
    EXPECT_EQ(at(image, l.x(7), midY), QColor(255, 0, 0));

    // Two built-in panes: the first group lands in the third strip, the second in the fourth.
    const QRectF osc = l.lowerRects[2];
    EXPECT_EQ(at(image, l.x(4), osc.bottom() - 7), QColor(0, 200, 0)); // from the baseline up
    EXPECT_EQ(at(image, l.x(4), osc.top() + 3), opaqueBg(colors));         // above the bar's top
    EXPECT_EQ(at(image, l.x(4), l.lowerRects[1].center().y()), opaqueBg(colors));
    const QRectF dotStrip = l.lowerRects[3];
    const auto range = paneRange(l, {dots});
    EXPECT_EQ(at(image, l.x(4), paneY(dotStrip, *range, 5)), QColor(0, 0, 255)); // drawn as a line in a pane
    EXPECT_EQ(at(image, l.x(4), l.lowerRects[4].center().y()), opaqueBg(colors));  // no third group

    if (velmo::test::picturesWanted()) {
        EXPECT_TRUE(velmo::test::savePicture(image, "script-plots-dark.png"));
        EXPECT_TRUE(
            velmo::test::savePicture(render(l, {line}, groups, ChartColors::light()), "script-plots-light.png"));
    }
}

} // namespace
} // namespace velmo::chart
