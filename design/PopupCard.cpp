/*
 * Builds a pop-up window that wraps one content widget in a rounded card: the constructor shapes
 * the window and lays the content out one outline-width inside, painting draws the fill and
 * outline, and each content resize re-cuts the content's corners.
 */
#include "design/PopupCard.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace VLDesign {

PopupCard::PopupCard(QWidget* owner, QWidget* content, CardFill fill)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content),
      m_fill(fill)
{
    // Called before the window exists, since the translucency decided there fixes its pixel
    // format.
    keepRoundedShape(this, Radius::popover, fill);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outline, outline, outline, outline);
    layout->setSpacing(0);
    // The card takes the content's size hint as its fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    content->installEventFilter(this);
}

void PopupCard::paintEvent(QPaintEvent*)
{
    const Palette& palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 pt stroke lies wholly inside the widget.
    const QPainterPath card = roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::popover);
    painter.fillPath(card, cardColour(m_fill, palette));
    painter.strokePath(card, QPen(palette.borderSoft(), outline));
}

bool PopupCard::eventFilter(QObject* watched, QEvent* event)
{
    // The content's square background stays inside the outline's curve.
    if (watched == m_content && event->type() == QEvent::Resize)
        m_content->setMask(roundedWindowRegion(m_content->size(), Radius::popover - outline));
    return QWidget::eventFilter(watched, event);
}

} // namespace VLDesign
