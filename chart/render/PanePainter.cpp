/*
 * Draws the lower oscillator panes beneath the price plot. drawLowerPanes draws a divider on top
 * of each pane, then walks the enabled indicators in a fixed order. Each one gets the next
 * rectangle from layout.lowerRects, a clip covering the pane plus the right axis pad, and a Pane
 * whose lo/hi scale the drawer sets before plotting. Pane maps values to y inside a 7-pixel inset,
 * strokes series as lines that break at missing values, and writes axis labels and a latest-value
 * tag. finiteAt and lastFinite make every step skip missing or non-finite values.
 */
#include "chart/render/PanePainter.h"

#include "chart/render/detail/PaintKit.h"
#include "core/Fmt.h"
#include "design/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace velmo::chart {

using namespace detail;

// 1234.5 gets 0 decimals, 3.14159 gets 2 and 0.01234 gets 4; NaN fails both comparisons and so
// also gets 4.
QString paneNum(double value)
{
    const double m = std::abs(value);
    return Fmt::price(value, m >= 100 ? 0 : m >= 1 ? 2 : 4);
}

namespace {

bool finiteAt(const TA::Series& s, int i)
{
    // The bounds test comes first, so an index past the series end, such as one where layout.end
    // exceeds the series length, counts as no value.
    return i >= 0 && i < int(s.size()) && s[std::size_t(i)] && std::isfinite(*s[std::size_t(i)]);
}

std::optional<double> lastFinite(const TA::Series& s)
{
    // It scans the whole series from its end, not just the visible bars, so a tag can show a value
    // that lies right of the view.
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if (*it && std::isfinite(**it))
            return **it;
    return std::nullopt;
}

QString wholeNumber(double v) { return Fmt::price(v, 0); }

// One pane: its rectangle, its scale and the band values are placed in.
struct Pane {
    QPainter& painter;
    const ChartLayout& layout;
    QRectF rect;
    double lo = 0, hi = 1; // the scale; span at least 1e-9
    const ChartColors& colors;

    double y(double v) const
    {
        // For example, with rect top 100 and height 64 the band is 107..157; with lo 0, hi 100 and
        // v 70, y = 157 − 50 × 0.7 = 122. The 1e-9 floor avoids dividing by zero.
        const QRectF band = rect.adjusted(0, 7, 0, -7);
        return band.bottom() - band.height() * ((v - lo) / std::max(hi - lo, 1e-9));
    }
    // Clamped into the band so labels and tags for values off the scale stay on the pane.
    double held(double value) const { return std::min(std::max(y(value), rect.top() + 7), rect.bottom() - 7); }

    void level(double value) const
    {
        painter.setPen(strokePen(colors.chartGrid, 1, {3, 3}));
        painter.drawLine(QPointF(0, y(value)), QPointF(rect.width(), y(value)));
    }
    void line(const TA::Series& s, const QColor& color, qreal width) const
    {
        QPainterPath path;
        QVarLengthArray<QPointF, 1024> run;
        auto flush = [&] {
            addLine(path, run.data(), run.size(), rect);
            run.clear();
        };
        // Consecutive finite points gather into one run, and a missing value flushes it, so the
        // path breaks there instead of bridging the gap.
        for (int i = layout.start; i < layout.end; ++i) {
            if (finiteAt(s, i))
                run.append(QPointF(layout.x(i), y(*s[std::size_t(i)])));
            else
                flush();
        }
        flush();
        strokeLinePath(painter, path, strokePen(color, width));
    }
    void labels(double top, double bottom, const std::function<QString(double)>& format) const
    {
        std::vector<double> values{top, bottom};
        // Below 46 px of height only the top and bottom labels are drawn.
        if (rect.height() >= 46)
            values.push_back((top + bottom) / 2);
        for (double v : values)
            drawLeading(painter, format(v), QPointF(rect.right() + 5, held(v)), TextStyle::paneLabel,
                        colors.chartAxisText);
    }
    void tag(double value, const QColor& color, const QString& text) const
    {
        drawBox(painter, QRectF(rect.right() + 2, held(value) - 7, layout.rightPad - 3, 14), 4, color, text,
                TextStyle::paneTag, Qt::white);
    }
};

void fillBars(QPainter& painter, const QVarLengthArray<QRectF, 1024>& bars, const QColor& color)
{
    if (bars.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // One drawRects call per colour, since each bar list holds a single colour.
    painter.drawRects(bars.data(), int(bars.size()));
}

void drawBounded(const Pane& pane, const TA::Series& s, const QColor& color, std::initializer_list<double> levels,
                 double top, double bottom)
{
    for (double v : levels)
        pane.level(v);
    pane.line(s, color, 1.3);
    pane.labels(top, bottom, wholeNumber);
    if (const auto latest = lastFinite(s))
        pane.tag(*latest, color, wholeNumber(*latest));
}

void drawMACD(Pane& pane, const TA::MACD& m, const QColor& color, const ChartColors& colors)
{
    const ChartLayout& layout = pane.layout;
    // lo and hi start at 0, so the scale always includes zero, from which the histogram grows:
    // values 0.5..2 give the scale 0..2.
    double lo = 0, hi = 0;
    for (int i = layout.start; i < layout.end; ++i)
        for (const TA::Series* s : {&m.macd, &m.signal, &m.hist})
            if (finiteAt(*s, i)) {
                lo = std::min(lo, *(*s)[std::size_t(i)]);
                hi = std::max(hi, *(*s)[std::size_t(i)]);
            }
    pane.lo = lo;
    // When every value is 0, hi becomes lo + 1e-9, so the span is never zero.
    pane.hi = lo + std::max(hi - lo, 1e-9);
    const double zeroY = pane.y(0);
    const double w = std::max(0.5 * layout.slot, 1.0);
    QVarLengthArray<QRectF, 1024> bars[2]; // rising, falling: one call per colour
    for (int i = layout.start; i < layout.end; ++i) {
        if (!finiteAt(m.hist, i))
            continue;
        const double v = *m.hist[std::size_t(i)];
        const double y = pane.y(v);
        // A zero value counts as rising, and each bar is at least 1 px tall so tiny values stay
        // visible.
        bars[v >= 0 ? 0 : 1].append(
            QRectF(layout.x(i) - w / 2, std::min(zeroY, y), w, std::max(std::abs(y - zeroY), 1.0)));
    }
    fillBars(pane.painter, bars[0], faded(colors.up, 0.6));
    fillBars(pane.painter, bars[1], faded(colors.down, 0.6));
    pane.line(m.macd, color, 1.2);
    pane.line(m.signal, QColor(245, 197, 66), 1.2);
    pane.labels(hi, lo, paneNum);
    if (const auto latest = lastFinite(m.macd); latest && hi > lo)
        pane.tag(*latest, color, paneNum(*latest));
}

void drawDataScaled(Pane& pane, const TA::Series& s, const QColor& color, std::optional<double> widenTo,
                    std::initializer_list<double> levels, const std::function<QString(double)>& format)
{
    // The scale is the visible data padded by 8 %. widenTo forces ±|widenTo| into view: CCI passes
    // 100 so its ±100 levels always show, and ROC passes 0 so zero is always on the scale.
    auto [lo, hi] = paneRange(pane.layout, {&s});
    if (widenTo) {
        hi = std::max(hi, std::abs(*widenTo));
        lo = std::min(lo, -std::abs(*widenTo));
    }
    pane.lo = lo;
    pane.hi = hi;
    for (double v : levels)
        pane.level(v);
    pane.line(s, color, 1.3);
    pane.labels(hi, lo, format);
    if (const auto latest = lastFinite(s); latest && hi > lo)
        pane.tag(*latest, color, format(*latest));
}

void drawVolume(Pane& pane, const ChartStyle& style)
{
    const ChartLayout& layout = pane.layout;
    const std::vector<Candle>& candles = *layout.candles;
    auto vol = [&](int i) {
        const auto& v = candles[std::size_t(i)].v;
        // Missing, non-finite or non-positive volumes count as 0 and get no bar.
        return v && std::isfinite(*v) && *v > 0 ? *v : 0.0;
    };
    const int end = std::min<int>(layout.end, int(candles.size()));
    double maxV = 0;
    for (int i = layout.start; i < end; ++i)
        maxV = std::max(maxV, vol(i));
    // An empty view or a range with no positive volume shows a note instead of bars.
    if (layout.start >= layout.end || !(maxV > 0)) {
        drawLeading(pane.painter, QStringLiteral("No volume data for this range"), QPointF(6, pane.rect.center().y()),
                    TextStyle::paneNote, pane.colors.chartAxisText);
        return;
    }
    pane.lo = 0;
    pane.hi = maxV;
    const double w = std::max(0.7 * layout.slot, 1.0);
    // Bars stand on the bottom of the inset band, which is y(0) because lo is 0.
    const double base = pane.rect.bottom() - 7;
    const QColor up = faded(VLDesign::colorFromHex(style.barUp), 0.75);
    const QColor down = faded(VLDesign::colorFromHex(style.barDown), 0.75);
    QVarLengthArray<QRectF, 1024> bars[2];
    for (int i = layout.start; i < end; ++i) {
        if (!(vol(i) > 0))
            continue;
        const double top = pane.y(vol(i));
        const Candle& c = candles[std::size_t(i)];
        // Bars use the down colour when the close is below the open, and the up colour otherwise,
        // including equal.
        bars[c.c < c.o ? 1 : 0].append(QRectF(layout.x(i) - w / 2, top, w, std::max(base - top, 1.0)));
    }
    fillBars(pane.painter, bars[0], up);
    fillBars(pane.painter, bars[1], down);
    pane.labels(maxV, 0, Fmt::compactVolume);
    // The tag uses the last visible candle only when layout.end lies within the candles.
    const double latest = layout.end <= int(candles.size()) ? vol(layout.end - 1) : 0;
    if (latest > 0)
        pane.tag(latest, QColor(47, 111, 235), Fmt::compactVolume(latest));
}

} // namespace

std::pair<double, double> paneRange(const ChartLayout& layout, std::initializer_list<const TA::Series*> series)
{
    if (series.size() == 0)
        return {0, 1};
    // lo starts at the largest double and hi at its negative, so with no finite value lo > hi.
    // Values 20..70 pad by 4 to (16, 74); a flat 5 gives (4, 6).
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (const TA::Series* s : series)
        for (int i = layout.start; i < layout.end; ++i)
            if (finiteAt(*s, i)) {
                lo = std::min(lo, *(*s)[std::size_t(i)]);
                hi = std::max(hi, *(*s)[std::size_t(i)]);
            }
    if (lo > hi)
        return {0, 1};
    if (lo == hi)
        return {lo - 1, hi + 1};
    const double pad = (hi - lo) * 0.08;
    return {lo - pad, hi + pad};
}

TA::Series williamsR(TA::Values highs, TA::Values lows, TA::Values closes, std::int64_t period)
{
    // A period below 1 returns an empty series without calling TA::williams.
    if (period < 1)
        return {};
    return TA::williams(highs, lows, closes, period);
}

void drawLowerPanes(QPainter& painter, const ChartLayout& layout, const IndicatorSettings& drawn,
                    const PaneSeries& series, const PaneColors& paneColors, const ChartStyle& style,
                    const ChartColors& colors)
{
    for (const QRectF& r : layout.lowerRects) {
        painter.setPen(strokePen(colors.chartDivider, 1));
        painter.drawLine(QPointF(0, r.top()), QPointF(r.right() + layout.rightPad, r.top()));
    }
    // A pane switched on without its values still takes its place, with nothing drawn in it.
    static const TA::Series noSeries;
    static const TA::MACD noMacd;
    static const TA::Stoch noStoch;
    const TA::Series& rsi = series.rsi ? *series.rsi : noSeries;
    const TA::MACD& macd = series.macd ? *series.macd : noMacd;
    const TA::Stoch& stoch = series.stoch ? *series.stoch : noStoch;
    const TA::Series& atr = series.atr ? *series.atr : noSeries;
    const TA::Series& cci = series.cci ? *series.cci : noSeries;
    const TA::Series& williams = series.williams ? *series.williams : noSeries;
    const TA::Series& roc = series.roc ? *series.roc : noSeries;
    // k counts every enabled pane, even one with no rectangle left, so each pane keeps its place
    // in the fixed order of layout.lowerRects.
    std::size_t k = 0;
    auto next = [&](bool on, const std::function<void(Pane&)>& draw) {
        if (!on)
            return;
        if (k < layout.lowerRects.size()) {
            const QRectF r = layout.lowerRects[k];
            painter.save();
            // IntersectClip keeps any clip the caller set. The width includes rightPad so the
            // labels and tags in the axis area stay visible, and save/restore confine the clip to
            // this pane.
            painter.setClipRect(QRectF(0, r.top(), r.right() + layout.rightPad, r.height()), Qt::IntersectClip);
            Pane pane{painter, layout, r, 0, 1, colors};
            draw(pane);
            painter.restore();
        }
        ++k;
    };
    next(drawn.rsiOn, [&](Pane& p) {
        // RSI uses a fixed 0..100 scale with levels at 30 and 70.
        p.lo = 0, p.hi = 100;
        drawBounded(p, rsi, paneColors.rsi, {30, 70}, 100, 0);
    });
    next(drawn.macdOn, [&](Pane& p) { drawMACD(p, macd, paneColors.macd, colors); });
    next(drawn.stochOn, [&](Pane& p) {
        p.lo = 0, p.hi = 100;
        p.level(20);
        p.level(80);
        p.line(stoch.k, paneColors.stoch, 1.3);
        p.line(stoch.d, QColor(245, 197, 66), 1.3);
        p.labels(100, 0, wholeNumber);
        if (const auto latest = lastFinite(stoch.k))
            p.tag(*latest, paneColors.stoch, wholeNumber(*latest));
    });
    next(drawn.atrOn, [&](Pane& p) { drawDataScaled(p, atr, paneColors.atr, std::nullopt, {}, paneNum); });
    next(drawn.cciOn, [&](Pane& p) { drawDataScaled(p, cci, paneColors.cci, 100.0, {100, -100}, wholeNumber); });
    next(drawn.williamsOn, [&](Pane& p) {
        // Williams %R uses a fixed −100..0 scale with levels at −20 and −80.
        p.lo = -100, p.hi = 0;
        drawBounded(p, williams, paneColors.williams, {-20, -80}, 0, -100);
    });
    next(drawn.rocOn, [&](Pane& p) { drawDataScaled(p, roc, paneColors.roc, 0.0, {0}, paneNum); });
    next(drawn.volOn, [&](Pane& p) { drawVolume(p, style); });
}

} // namespace velmo::chart
