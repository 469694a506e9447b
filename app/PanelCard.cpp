#include "app/PanelCard.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo::terminal {

namespace {

bool borderInParts = true;

// The stretch of the straight line `a`-`b` (level or upright) that comes
// within `margin` of the rectangles of `area` near `bounds`.
void nearStretch(const QRegion& area, const QRectF& bounds, qreal margin, QPointF& a, QPointF& b)
{
    const bool upright = a.x() == b.x();
    const QRect reach = bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    qreal low = std::numeric_limits<qreal>::max();
    qreal high = std::numeric_limits<qreal>::lowest();
    for (const QRect& r : area) {
        if (!r.intersects(reach))
            continue;
        low = std::min(low, (upright ? r.top() : r.left()) - margin);
        high = std::max(high, (upright ? r.bottom() : r.right()) + 1 + margin);
    }
    if (low >= high)
        return;
    const auto clamp = [&](QPointF& p) {
        qreal& along = upright ? p.ry() : p.rx();
        along = std::clamp(along, low, high);
    };
    const QPointF oldA = a;
    const QPointF oldB = b;
    clamp(a);
    clamp(b);
    if (a == b) { // nothing of it in reach after all: keep it whole
        a = oldA;
        b = oldB;
    }
}

// The elements of `path` (one subpath, closed where it started) that come
// within `margin` of `area`, as open runs in their own order; the whole path
// when every element does or the start does. A stroke draws each element on
// its own and joins neighbours only at their shared point, so inside `area`
// the runs show what the whole outline shows: each cut lies `margin` away,
// where caps replace joins out of sight.
QPainterPath partNear(const QPainterPath& path, const QRegion& area, qreal margin)
{
    const auto near = [&](const QRectF& bounds) {
        const QRect reach = bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
        return area.intersects(reach);
    };
    const int count = path.elementCount();
    if (count < 2 || path.elementAt(0).type != QPainterPath::MoveToElement ||
        near(QRectF(QPointF(path.elementAt(0)), QPointF(path.elementAt(0)))))
        return path;
    QPainterPath part;
    bool all = true;
    bool open = false;
    QPointF from = path.elementAt(0);
    for (int i = 1; i < count;) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            return path; // one subpath only
        const int points = e.type == QPainterPath::CurveToElement ? 3 : 1;
        if (i + points > count)
            return path;
        // A cubic lies inside the hull of its points.
        qreal left = from.x(), right = from.x(), top = from.y(), bottom = from.y();
        for (int k = 0; k < points; ++k) {
            const QPainterPath::Element& p = path.elementAt(i + k);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
        const QPointF to = path.elementAt(i + points - 1);
        if (near(bounds)) {
            // A straight side runs the card's length: only its stretch near
            // the area is stroked, as a run of its own.
            QPointF a = from;
            QPointF b = to;
            if (points == 1 && (from.x() == to.x() || from.y() == to.y()))
                nearStretch(area, bounds, margin, a, b);
            if (a != from) {
                all = false;
                open = false;
            }
            if (!open)
                part.moveTo(a);
            open = true;
            if (points == 3)
                part.cubicTo(path.elementAt(i), path.elementAt(i + 1), path.elementAt(i + 2));
            else
                part.lineTo(b);
            if (b != to) {
                all = false;
                open = false;
            }
        } else {
            all = false;
            open = false;
        }
        from = to;
        i += points;
    }
    return all ? path : part;
}

// The stroke over the card's content; it lets every click through. A
// repaint strokes only the stretch of the outline near what it repaints: the
// whole rounded outline costs as much for a band of a few rows as for the card.
class CardBorder : public QWidget {
public:
    explicit CardBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The stroke runs along the edge: a repaint inside the card, clear of
        // the rounded corners, has nothing of it to draw.
        const int inset = int(std::ceil(PanelCard::radius)) + 1;
        if (rect().adjusted(inset, inset, -inset, -inset).contains(event->region().boundingRect()))
            return;
        if (m_outlineSize != size()) {
            m_outlineSize = size();
            m_outline = VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PanelCard::radius);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(VLDesign::Env::palette(this).glassBorder(), 1));
        if (!borderInParts) {
            p.drawPath(m_outline);
            return;
        }
        // In bands of a few rows: a stroke blends its spans on the raster
        // engine's thread pool once a call has a hundred or so, which costs
        // more than the spans. Each band strokes what the whole outline
        // shows in it, so together they show the whole stroke.
        const QRect bounds = event->region().boundingRect();
        const int band = std::max(1, int(bandRows / p.deviceTransform().m22()));
        for (int top = bounds.top(); top <= bounds.bottom(); top += band) {
            const QRegion part = event->region() & QRect(bounds.left(), top, bounds.width(), band);
            if (part.isEmpty())
                continue;
            p.setClipRegion(part);
            // Four points: past the pen's half width, its square cap and the
            // antialiased pixel beside them, at any scale.
            p.drawPath(partNear(m_outline, part, 4));
        }
    }

private:
    // Device rows per band: its two sides and their reach stay under the
    // span count that wakes the thread pool.
    static constexpr int bandRows = 24;

    QPainterPath m_outline;
    QSize m_outlineSize;
};

} // namespace

PanelCard::PanelCard(QWidget* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_border = new CardBorder(this);
}

void PanelCard::setBorderInParts(bool on) { borderInParts = on; }

void PanelCard::paintCardShadow(QPainter& painter, const QRectF& rect, const VLDesign::Palette& palette)
{
    VLDesign::glassShadow(painter, rect, radius, palette);
}

void PanelCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view is clipped to the rounded shape; the border's antialiased
    // stroke covers the mask's stepped edge.
    const QPainterPath shape = VLDesign::roundedRectPath(QRectF(rect()), radius);
    m_view->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_border->setGeometry(rect());
    m_border->raise();
}

} // namespace velmo::terminal
