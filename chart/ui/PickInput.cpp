/*
 * Turns a press-and-drag on the chart into a chosen price and draws the line that shows it. While
 * the drag runs, changed keeps the last good price. ended takes that price, or else the price
 * under the release, and clears it. It then rounds the price to the instrument's digits and maps
 * the armed pick's kind to a PickOutcome. pickLineY maps a price to a height in the plot.
 * pickLabelRect and paintPickLine use that height to place the dashed line and its label.
 */
#include "chart/ui/PickInput.h"

#include "chart/layout/ChartLayout.h"
#include "chart/ui/ChartCommits.h"
#include "core/Fmt.h"
#include "design/Fonts.h"
#include "design/Palette.h"
#include "design/RoundedRect.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmo::chart {

namespace {

// NaN fails isfinite, so it is rejected along with infinities, zero and negative prices.
bool goodPrice(double p) { return std::isfinite(p) && p > 0; }

QFont labelFont() { return VLDesign::Font::monospacedDigit(VLDesign::Font::system(10, QFont::Bold)); }

constexpr qreal kLabelPadX = 5;
constexpr qreal kLabelPadY = 3;

} // namespace

double pickPriceAt(const ChartLayout& layout, double y) { return layout.priceAt(y); }

void PickInput::changed(double priceUnderPointer)
{
    if (goodPrice(priceUnderPointer))
        m_price = priceUnderPointer;
}

PickOutcome PickInput::ended(std::optional<ChartPick> armed, double priceUnderEnd, int digits)
{
    // The price kept during the drag wins over the one under the release. m_price is reset before
    // any early return, so a later pick never reuses it.
    const double p = m_price.value_or(priceUnderEnd);
    m_price.reset();
    if (!armed || !goodPrice(p))
        return {};
    const double r = roundPrice(p, digits);
    // A price that rounds to zero is no price: nothing is sent at or below zero.
    if (!goodPrice(r))
        return {};
    // pendSL and pendTP give the same outcome kind; isSL tells them apart and orderId names the
    // pending order.
    switch (armed->kind) {
    case ChartPick::Kind::pendSL:
    case ChartPick::Kind::pendTP:
        return {.kind = PickOutcome::Kind::pendingLevel,
                .price = r,
                .orderId = armed->orderId,
                .isSL = armed->kind == ChartPick::Kind::pendSL};
    case ChartPick::Kind::alert:
        return {.kind = PickOutcome::Kind::alertSheet, .price = r};
    case ChartPick::Kind::pending:
        return {.kind = PickOutcome::Kind::ticketSheet, .price = r};
    }
    // Reached only for a kind value outside the listed enumerators, and ends the pick with none.
    return {};
}

double pickLineY(const ChartLayout& layout, double price)
{
    const QRectF& plot = layout.mainRect;
    // hi maps to the top and lo to the bottom. Example: bottom 400, height 300, lo 100, hi 110 and
    // price 105 give 400 - 300 * 0.5 = 250. A flat or inverted range would divide by zero or flip,
    // so the middle is used instead.
    if (layout.hi > layout.lo)
        return plot.bottom() - plot.height() * (price - layout.lo) / (layout.hi - layout.lo);
    return plot.center().y();
}

QRectF pickLabelRect(const ChartLayout& layout, double price, int digits)
{
    const QFontMetricsF metrics(labelFont());
    const QString text = Fmt::price(price, digits);
    // Width is the text's advance plus 5 on each side; height is the font's line height plus 3
    // above and below.
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * kLabelPadX, metrics.height() + 2 * kLabelPadY);
    // The box starts 2 past the plot's width, so it sits in the price strip, and its top is 9
    // above the line.
    return QRectF(QPointF(layout.mainRect.width() + 2, pickLineY(layout, price) - 9), size);
}

void paintPickLine(QPainter& painter, const ChartLayout& layout, double price, int digits,
                   const VLDesign::Palette& palette)
{
    // A non-finite price would give a non-finite height, so nothing is drawn.
    if (!std::isfinite(price))
        return;
    const double y = pickLineY(layout, price);
    // save and restore keep the pen, font and antialiasing changes from reaching later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashed(palette.textSecondary(), 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Qt's dash lengths are in pen widths.
    dashed.setDashPattern({5 / 1.4, 4 / 1.4});
    painter.setPen(dashed);
    painter.drawLine(QPointF(0, y), QPointF(layout.mainRect.width(), y));

    const QRectF box = pickLabelRect(layout, price, digits);
    painter.fillPath(VLDesign::roundedRectPath(box, 5), palette.accent());
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, Fmt::price(price, digits));
    painter.restore();
}

} // namespace velmo::chart
