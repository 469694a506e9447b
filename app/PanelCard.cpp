#include "app/PanelCard.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/Shadow.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <QVBoxLayout>

namespace velmo::terminal {

namespace {

// The stroke over the card's content; it lets every click through.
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
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(VLDesign::Env::palette(this).glassBorder(), 1));
        p.drawPath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PanelCard::radius));
    }
};

} // namespace

PanelCard::PanelCard(QWidget* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_border = new CardBorder(this);
}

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
