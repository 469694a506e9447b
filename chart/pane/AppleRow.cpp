#include "chart/pane/AppleRow.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmo::chart {

AppleRow::AppleRow(bool last, QWidget* parent) : QWidget(parent), m_last(last), m_content(new QHBoxLayout(this))
{
    m_content->setContentsMargins(inset, 0, inset, 0);
    setMinimumHeight(minimumHeight);
    // Never stretched by a taller card: at least 34 pt, else as tall as its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF AppleRow::separatorRect() const
{
    if (m_last)
        return {};
    return {qreal(inset), qreal(height() - 1), qreal(width() - inset), 1};
}

void AppleRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_last)
        p.fillRect(separatorRect(), VLDesign::Env::palette(this).gridline());
    // A row that is a keyboard row shows the ring over its whole rectangle.
    VLDesign::FocusRing::paint(p, this);
}

} // namespace velmo::chart
