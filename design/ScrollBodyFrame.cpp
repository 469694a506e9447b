/*
 * Reports the body's laid-out height, clamped to the bounds, as this frame's size hint and
 * height-for-width. It keeps the scroll container covering the frame, and watches the body for
 * layout requests so that a change in the content makes the parent layout ask again.
 */
#include "design/ScrollBodyFrame.h"

#include "design/VLScroll.h"

#include <QEvent>

#include <algorithm>

namespace VLDesign {

ScrollBodyFrame::ScrollBodyFrame(QWidget* body, VLScroll* scroll, Bounds bounds)
    : m_body(body), m_scroll(scroll), m_bounds(bounds)
{
    scroll->setParent(this);
    body->installEventFilter(this);
}

int ScrollBodyFrame::bodyHeight(int width) const
{
    const int h = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    // The upper limit never drops below minimum, so bounds {minimum 100, maximum 50} give exactly
    // 100 instead of an invalid clamp range.
    return std::clamp(h, m_bounds.minimum, std::max(m_bounds.minimum, m_bounds.maximum));
}

QSize ScrollBodyFrame::sizeHint() const
{
    const int laidOutAt = width() > 0                 ? width()
                          : m_bounds.widthForHint > 0 ? m_bounds.widthForHint
                                                      : m_body->sizeHint().width();
    return {m_body->sizeHint().width(), bodyHeight(laidOutAt)};
}

QSize ScrollBodyFrame::minimumSizeHint() const
{
    return {0, std::min(bodyHeight(std::max(width(), 1)), m_bounds.shrinkTo)};
}

void ScrollBodyFrame::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
}

bool ScrollBodyFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

} // namespace VLDesign
