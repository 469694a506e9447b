/*
 * Paints the plots that scripts produce. Overlay plots go on the price area using the price scale,
 * drawn as dots or as stroked, optionally dashed lines through plotSegments. Each group of plots
 * goes into its own lower pane after the built-in ones, scaled to its own visible values, with
 * histogram styles drawn as bars from a baseline and the first plot's latest value as a label.
 * drawnBars bounds every per-bar loop by both the layout and the plot's value count.
 */
#include "chart/render/ScriptPlotPainter.h"

#include "design/CFormat.h"
#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

BarSpan drawnBars(const ChartLayout& layout, const VeskPlot& plot)
{
    // With start −3, end 50 and 40 values the span is {0, 40}; when the values stop before start,
    // end is raised to first, which gives an empty span.
    const int first = std::max(layout.start, 0);
    const int end = static_cast<int>(std::min<std::size_t>(plot.values.size(), static_cast<std::size_t>(
                                                                                      std::max(layout.end, 0))));
    return {first, std::max(end, first)};
}

bool isDotStyle(const QString& style)
{
    return style == QLatin1String("dots") || style == QLatin1String("points") || style == QLatin1String("circles") ||
           style == QLatin1String("cross");
}

bool isBarStyle(const QString& style)
{
    return style == QLatin1String("histogram") || style == QLatin1String("columns");
}

std::optional<std::pair<double, double>> paneRange(const ChartLayout& layout, const std::vector<VeskPlot>& plots)
{
    // Padding is 10 %: values 2..4 give (1.8, 4.2). A single repeated value is widened by 1 each
    // way first, and no finite visible value gives no range.
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const VeskPlot& plot : plots) {
        const BarSpan span = drawnBars(layout, plot);
        for (int i = span.first; i < span.end; ++i) {
            const double v = plot.values[static_cast<size_t>(i)];
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    if (!(lo <= hi))
        return std::nullopt;
    if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.1;
    return std::pair{lo - pad, hi + pad};
}

double paneY(const QRectF& strip, std::pair<double, double> range, double value)
{
    // 6 px of inset at top and bottom; the span is never zero because paneRange always widens a
    // flat range.
    return strip.bottom() - 6 - (strip.height() - 12) * (value - range.first) / (range.second - range.first);
}

double paneBaseline(std::pair<double, double> range)
{
    // The baseline is 0 when the range spans zero, else the edge nearest zero: (2, 5) gives 2,
    // (−5, −2) gives −2.
    if (range.first > 0)
        return range.first;
    if (range.second < 0)
        return range.second;
    return 0;
}

std::optional<double> paneLabelValue(const std::vector<VeskPlot>& plots)
{
    if (plots.empty())
        return std::nullopt;
    const PlotValues& values = plots.front().values;
    // The label takes the first plot's last finite value over all of its values, not only the
    // drawn span.
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (std::isfinite(*it))
            return *it;
    }
    return std::nullopt;
}

namespace {

void strokeSegments(QPainter& painter, const std::vector<QPolygonF>& segments, const VeskPlot& plot, bool dashed)
{
    QPainterPath path;
    for (const QPolygonF& segment : segments) {
        // One moveTo per segment keeps the gaps between segments open.
        path.moveTo(segment.front());
        for (qsizetype i = 1; i < segment.size(); ++i)
            path.lineTo(segment[i]);
    }
    QPen pen(plot.color, plot.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    // For example, width 2 gives the pattern {2.5, 2}, which makes 5-px dashes and 4-px gaps.
    if (dashed && plot.width > 0)
        pen.setDashPattern({5 / plot.width, 4 / plot.width}); // Qt counts dashes in pen widths
    painter.strokePath(path, pen);
}

} // namespace

void paintScriptPlots(QPainter& painter, const ChartLayout& layout, const std::vector<VeskPlot>& overlay,
                      const std::vector<VeskLibrary::PanelGroup>& groups, int builtInPanes, const QColor& labelColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(layout.mainRect);
    const QRectF main = layout.mainRect;
    const auto priceY = [&](double v) {
        // A flat or inverted price range puts every point at the vertical centre.
        return layout.hi > layout.lo ? main.bottom() - main.height() * (v - layout.lo) / (layout.hi - layout.lo)
                                     : main.center().y();
    };
    for (const VeskPlot& plot : overlay) {
        const std::vector<QPolygonF> segments = plotSegments(layout, plot, priceY);
        if (isDotStyle(plot.style)) {
            const double radius = std::max(plot.width, 1.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(plot.color);
            for (const QPolygonF& segment : segments) {
                for (const QPointF& point : segment)
                    painter.drawEllipse(point, radius, radius);
            }
        } else {
            strokeSegments(painter, segments, plot, plot.style == QLatin1String("dashed"));
        }
    }
    // Restoring here drops the main-plot clip before the lower panes are drawn.
    painter.restore();

    QFont font;
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    font = VLDesign::Font::monospacedDigit(font);
    const QFontMetricsF metrics(font);
    for (size_t g = 0; g < groups.size(); ++g) {
        // Script groups take the lower rectangles after the built-in panes, and drawing stops when
        // the rectangles run out.
        const size_t index = static_cast<size_t>(std::max(builtInPanes, 0)) + g;
        if (index >= layout.lowerRects.size())
            break;
        const QRectF strip = layout.lowerRects[index];
        const auto range = paneRange(layout, groups[g].plots);
        // A group with no finite visible value is skipped entirely, label included.
        if (!range)
            continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(0, strip.top(), strip.right() + layout.rightPad, strip.height()));
        const auto y = [&](double v) { return paneY(strip, *range, v); };
        const double baseY = y(paneBaseline(*range));
        for (const VeskPlot& plot : groups[g].plots) {
            if (isBarStyle(plot.style)) {
                const double w = std::max(0.6 * layout.slot, 1.0);
                const BarSpan span = drawnBars(layout, plot);
                for (int i = span.first; i < span.end; ++i) {
                    const double v = plot.values[static_cast<size_t>(i)];
                    if (!std::isfinite(v))
                        continue;
                    // Taking the smaller y lets bars grow up or down from the baseline, each at
                    // least 1 px tall.
                    const double top = std::min(baseY, y(v));
                    painter.fillRect(QRectF(layout.x(i) - w / 2, top, w, std::max(std::abs(baseY - y(v)), 1.0)),
                                     plot.color);
                }
            } else {
                strokeSegments(painter, plotSegments(layout, plot, y), plot, false);
            }
        }
        if (const auto value = paneLabelValue(groups[g].plots)) {
            painter.setFont(font);
            painter.setPen(labelColor);
            const QString text = VLDesign::cFormat("%.2f", *value);
            // Shifting by half the text height and then the ascent centres the label vertically on
            // the value's y.
            painter.drawText(QPointF(strip.right() + 4, y(*value) - (metrics.ascent() + metrics.descent()) / 2 +
                                                            metrics.ascent()),
                             text);
        }
        painter.restore();
    }
}

} // namespace velmo::chart
