#include "chart/render/detail/PaintKit.h"

#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QStaticText>
#include <QVarLengthArray>

#include <array>
#include <map>
#include <tuple>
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

void addLine(QPainterPath& path, const QPointF* points, qsizetype count, const QRectF& plot)
{
    const qreal top = plot.top() - 4, bottom = plot.bottom() + 4;
    bool drawing = false; // the last point added ends the current subpath
    for (qsizetype i = 1; i < count; ++i) {
        const QPointF& a = points[i - 1];
        const QPointF& b = points[i];
        if ((a.y() < top && b.y() < top) || (a.y() > bottom && b.y() > bottom)) {
            drawing = false;
            continue;
        }
        if (!drawing)
            path.moveTo(a);
        path.lineTo(b);
        drawing = true;
    }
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
    static const std::array<Text, textStyleCount> styles{
        make(9.5, QFont::Normal, true),   make(9, QFont::Normal, false),  make(13, QFont::Bold, false),
        make(11, QFont::Normal, false),   make(9, QFont::Bold, true),     make(8.5, QFont::DemiBold, true),
        make(8, QFont::Bold, false),      make(8.5, QFont::DemiBold, false), make(8.5, QFont::Normal, true),
        make(8.5, QFont::Bold, true),     make(9, QFont::Normal, false),  make(8, QFont::Normal, false),
        make(8, QFont::Normal, true),     make(10.5, QFont::Bold, true),  make(9.5, QFont::DemiBold, true),
    };
    return styles[std::size_t(style)];
}

namespace {

// Baseline that centres the line box (ascent + descent) on y.
qreal baselineFor(const QFontMetricsF& metrics, qreal y)
{
    return y - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
}


// Laid-out texts of one style, kept across frames: most chart texts (prices
// on the grid, tags, times) repeat from frame to frame, and laying a text out
// costs far more than drawing it. Bounded; cleared when full.
class LaidOut {
public:
    const QStaticText& get(const QString& string, const QFont& font)
    {
        auto it = m_texts.find(string);
        if (it != m_texts.end())
            return *it;
        if (m_texts.size() >= 1024)
            m_texts.clear();
        QStaticText laid(string);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        return *m_texts.insert(string, laid);
    }

private:
    QHash<QString, QStaticText> m_texts;
};

const QStaticText& laidOut(const QString& string, TextStyle style)
{
    static std::array<LaidOut, textStyleCount> caches;
    return caches[std::size_t(style)].get(string, text(style).font);
}

// Static text is placed by its top-left corner: the baseline less the ascent.
void drawAt(QPainter& painter, const QString& string, qreal left, qreal centreY, TextStyle style,
            const QColor& color)
{
    const Text& t = text(style);
    painter.setFont(t.font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(left, baselineFor(t.metrics, centreY) - t.metrics.ascent()), laidOut(string, style));
}

} // namespace

void drawLeading(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color)
{
    drawAt(painter, string, anchor.x(), anchor.y(), style, color);
}

void drawTrailing(QPainter& painter, const QString& string, QPointF anchor, TextStyle style, const QColor& color)
{
    const qreal width = laidOut(string, style).size().width();
    drawAt(painter, string, anchor.x() - width, anchor.y(), style, color);
}

void drawCentred(QPainter& painter, const QString& string, QPointF centre, TextStyle style, const QColor& color)
{
    const qreal width = laidOut(string, style).size().width();
    drawAt(painter, string, centre.x() - width / 2, centre.y(), style, color);
}

namespace {

// The chart's boxes come in a handful of sizes; each shape is made once, at
// the origin, and moved into place.
const QPainterPath& boxShape(QSizeF size, qreal radius)
{
    static std::map<std::tuple<qint64, qint64, qint64>, QPainterPath> shapes;
    const std::tuple key{qRound64(size.width() * 64), qRound64(size.height() * 64), qRound64(radius * 64)};
    auto it = shapes.find(key);
    if (it == shapes.end()) {
        if (shapes.size() >= 256)
            shapes.clear();
        it = shapes.emplace(key, VLDesign::roundedRectPath(QRectF(QPointF(0, 0), size), radius)).first;
    }
    return it->second;
}

} // namespace

void drawBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QString& string,
             TextStyle style, const QColor& textColor)
{
    painter.translate(box.topLeft());
    painter.fillPath(boxShape(box.size(), radius), fill);
    painter.translate(-box.topLeft());
    drawCentred(painter, string, box.center(), style, textColor);
}

} // namespace velmo::chart::detail
