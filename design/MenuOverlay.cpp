#include "design/MenuOverlay.h"

#include "design/detail/Fade.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>

namespace VLDesign {

MenuOverlay::MenuOverlay(QWidget* parent)
    : QWidget(parent), m_menu(new QMenu(this)), m_group(new QActionGroup(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

void MenuOverlay::setTitles(const QStringList& titles)
{
    if (titles == m_titles)
        return;
    m_titles = titles;
    rebuild();
}

void MenuOverlay::rebuild()
{
    for (QAction* action : m_menu->actions())
        m_group->removeAction(action);
    m_menu->clear();
    for (int i = 0; i < m_titles.size(); ++i) {
        QAction* action = m_menu->addAction(detail::menuItemText(m_titles[i]));
        action->setCheckable(true);
        action->setChecked(i == m_selected);
        m_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { Q_EMIT picked(i); });
    }
}

void MenuOverlay::setSelected(int index)
{
    m_selected = index >= 0 && index < m_titles.size() ? index : -1;
    const QList<QAction*> actions = m_menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == m_selected);
}

void MenuOverlay::open()
{
    const QList<QAction*> actions = m_menu->actions();
    QAction* current = m_selected >= 0 && m_selected < actions.size() ? actions[m_selected] : nullptr;
    m_menu->setMinimumWidth(width());
    m_menu->popup(mapToGlobal(QPoint(0, 0)), current);
}

void MenuOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    open();
}

} // namespace VLDesign
