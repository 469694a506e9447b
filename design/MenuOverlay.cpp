/*
 * Keeps a MenuPopup as a child and forwards the titles and the selected index to it, with the
 * selection held as the popup's checked index. A left click opens the popup over the widget, and
 * the popup's chosen signal is passed on as picked.
 */
#include "design/MenuOverlay.h"

#include "design/detail/MenuPopup.h"

#include <QMouseEvent>

namespace VLDesign {

MenuOverlay::MenuOverlay(QWidget* parent) : QWidget(parent), m_menu(new detail::MenuPopup(this))
{
    // Stops Qt from filling a background, so the field beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    m_menu->setCheckable(true);
    connect(m_menu, &detail::MenuPopup::chosen, this, &MenuOverlay::picked);
}

const QStringList& MenuOverlay::titles() const
{
    return m_menu->titles();
}

void MenuOverlay::setTitles(const QStringList& titles)
{
    m_menu->setTitles(titles);
}

int MenuOverlay::selected() const
{
    return m_menu->checkedIndex();
}

void MenuOverlay::setSelected(int index)
{
    m_menu->setCheckedIndex(index);
}

void MenuOverlay::open()
{
    // Centres one menu row on the overlay. For example, a height of 30 with a row height of 24
    // gives a row top of 3.
    const int rowTop = (height() - detail::MenuPopup::rowHeight) / 2;
    // The menu starts `padding` to the left and is twice `padding` wider, so its rows span the
    // overlay's full width. It is placed around the checked index.
    m_menu->popup(mapToGlobal(QPoint(-detail::MenuPopup::padding, rowTop)), width() + 2 * detail::MenuPopup::padding,
                  m_menu->checkedIndex());
}

void MenuOverlay::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons get the default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    open();
}

} // namespace VLDesign
