#include "chart/render/detail/PaintKit.h"

#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <vector>

namespace velmo::chart::detail {

QPen strokePen(const QColor& color, qreal width, std::initializer_list<qreal> dashPoints)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (dashPoints.size() > 0 && width > 0) {
        QList<qreal> pattern;
        for (qreal d : dashPoints)
            pattern << d / width;
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

QColor faded(QColor color, qreal factor)
{
    color.setAlphaF(float(qBound<qreal>(0, color.alphaF() * factor, 1)));
    return color;
}

namespace {

Text make(qreal points, QFont::Weight weight, bool tabular)
{
    QFont font = VLDesign::Font::system(points, weight);
    if (tabular)
        font = VLDesign::Font::monospacedDigit(font);
    return {font, QFontMetricsF(font)};
}

} // namespace

const Text& text(TextStyle style)
{
    static const std::array<Text, 8> styles{
        make(9.5, QFont::Normal, true),   make(9, QFont::Normal, false),  make(13, QFont::Bold, false),
        make(11, QFont::Normal, false),   make(9, QFont::Bold, true),     make(8.5, QFont::DemiBold, true),
        make(8, QFont::Bold, false),      make(8.5, QFont::DemiBold, false),
    };
    return styles[std::size_t(style)];
}

namespace {

// Baseline that centres the line box (ascent + descent) on y.
qreal baselineFor(const QFontMetricsF& metrics, qreal y) { return y - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent(); }

} // namespace

void drawLeading(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color)
{
    const Text& t = text(style);
    painter.setFont(t.font);
    painter.setPen(color);
    painter.drawText(QPointF(anchor.x(), baselineFor(t.metrics, anchor.y())), string);
}

void drawCentred(QPainter& painter, const QString& string, QPointF centre, TextStyle style, const QColor& color)
{
    const Text& t = text(style);
    painter.setFont(t.font);
    painter.setPen(color);
    const qreal width = t.metrics.horizontalAdvance(string);
    painter.drawText(QPointF(centre.x() - width / 2, baselineFor(t.metrics, centre.y())), string);
}

void drawBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QString& string,
             TextStyle style, const QColor& textColor)
{
    painter.fillPath(VLDesign::roundedRectPath(box, radius), fill);
    drawCentred(painter, string, box.center(), style, textColor);
}

} // namespace velmo::chart::detail
