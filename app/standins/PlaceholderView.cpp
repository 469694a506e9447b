/*
 * Paints a named blank view: a glass fill when it is a pane, then the name centred in the muted
 * colour.
 */
#include "app/standins/PlaceholderView.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QPainter>

namespace velmo {

PlaceholderView::PlaceholderView(const QString& name, bool pane, QWidget* parent)
    : QWidget(parent), m_name(name), m_pane(pane)
{
    // The object name is the shown name, so the view can be looked up by it.
    setObjectName(name);
}

void PlaceholderView::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    if (m_pane)
        p.fillRect(rect(), palette.glass());
    p.setPen(palette.muted());
    p.setFont(VLDesign::Font::system(12, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, m_name);
}

} // namespace velmo
