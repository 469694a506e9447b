#include "design/VLPopover.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"

#include <QBoxLayout>
#include <QPainter>
#include <cmath>

namespace VLDesign {

VLPopover::VLPopover(qreal width, const QList<QWidget*>& content, QWidget* parent) : detail::Card(Radius::popover, parent)
{
    setFixedWidth(int(std::round(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(1);
    for (QWidget* w : content) {
        // Growing content (menu rows) spans the inner width; the rest is centred.
        const bool grows = w->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
        stack->addWidget(w, 0, grows ? Qt::Alignment() : Qt::AlignHCenter);
    }
}

Shadow VLPopover::shadow() const
{
    return {Shade::popover(Env::palette(this).isDark()), 20, QPointF(0, 6)};
}

void VLPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    painter.fillPath(roundedRectPath(rect(), cornerRadius()), palette.panel());
    // The outline is centred on the edge; its outer half would fall outside
    // the widget, so the inner half is what shows.
    painter.setClipPath(roundedRectPath(rect(), cornerRadius()));
    painter.strokePath(roundedRectPath(rect(), cornerRadius()), QPen(palette.borderSoft(), 1));
}

} // namespace VLDesign
