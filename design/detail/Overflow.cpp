/*
 * Keeps a see-through companion that takes no input around its owner, so the owner's paint
 * callback can draw past the owner's edges. place() finds a host and reparents into it. It then
 * sizes itself to the owner's rectangle grown by the reach, clipped to the host, and restacks just
 * above the owner's branch. watchChain filters the owner and its ancestors up to its window, so
 * each move, resize, show, hide, reparent or restack calls place() again. paintEvent clips out the
 * owner's own rectangle and calls the callback in owner coordinates.
 */
#include "design/detail/Overflow.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace VLDesign::detail {

namespace {

bool isViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

} // namespace

Overflow::Overflow(QWidget* owner, int reach, std::function<void(QPainter&)> paint)
    : m_owner(owner), m_reach(reach), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    place();
}

Overflow::~Overflow()
{
    // QPointer skips watched widgets that are already deleted.
    for (const QPointer<QWidget>& w : m_watched)
        if (w)
            w->removeEventFilter(this);
}

QWidget* Overflow::findHost() const
{
    QWidget* host = m_owner ? m_owner->parentWidget() : nullptr;
    if (!host)
        return nullptr;
    // The grown rectangle in the parent's coordinates: an owner at (10,10), 100×30, with reach 3
    // wants (7,7), 106×36.
    const QRect wanted = m_owner->geometry().adjusted(-m_reach, -m_reach, m_reach, m_reach);
    for (QWidget* at = host; at; at = at->parentWidget()) {
        host = at;
        const QRect there(m_owner->parentWidget()->mapTo(at, wanted.topLeft()), wanted.size());
        // Climbing stops at the first ancestor that contains the whole drawing, at a window, or at
        // a scroll viewport, so the companion never escapes a viewport's clip.
        if (at->rect().contains(there) || at->isWindow() || isViewport(at))
            break;
    }
    return host;
}

void Overflow::watchChain()
{
    for (const QPointer<QWidget>& w : m_watched)
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    // The chain ends at the owner's window; nothing above a window is watched.
    for (QWidget* w = m_owner; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

void Overflow::place()
{
    // Re-entry guard: steps taken while placing can deliver watched events that would call place()
    // again.
    if (m_placing)
        return;
    m_placing = true;
    QWidget* host = findHost();
    if (!host) {
        // With no host it stays hidden and parentless, but still watches the owner, so a later
        // ParentChange places it.
        hide();
        setParent(nullptr);
        watchChain();
        m_placing = false;
        return;
    }
    if (parentWidget() != host) {
        setParent(host);
        watchChain();
    }
    const QRect grown = m_owner->rect().adjusted(-m_reach, -m_reach, m_reach, m_reach);
    // Intersected with the host, so the companion never reaches past what the host shows.
    setGeometry(QRect(m_owner->mapTo(host, grown.topLeft()), grown.size()).intersected(host->rect()));
    // Just above the branch that holds the owner: over its neighbours, under
    // whatever was stacked over that branch (a sheet, a popover).
    QWidget* branch = m_owner;
    // branch ends as the owner's ancestor that is a direct child of host.
    while (branch->parentWidget() != host)
        branch = branch->parentWidget();
    QWidget* next = nullptr;
    bool past = false;
    // A host's child widgets are listed in stacking order, so the widget found after branch is the
    // one stacked directly above it.
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || w->isWindow())
            continue;
        if (past) {
            next = w;
            break;
        }
        past = w == branch;
    }
    if (next)
        stackUnder(next);
    else
        raise();
    setVisible(m_owner->isVisibleTo(host) && !m_owner->isHidden());
    update();
    m_placing = false;
}

bool Overflow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        if (m_owner)
            place();
        break;
    default:
        break;
    }
    // Events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void Overflow::paintEvent(QPaintEvent*)
{
    if (!m_owner || !m_paint)
        return;
    QPainter painter(this);
    // The owner's top-left in the companion's own coordinates.
    const QPoint origin = m_owner->mapTo(parentWidget(), QPoint(0, 0)) - pos();
    // The owner paints what lies on it.
    QRegion outside(rect());
    outside -= QRect(origin, m_owner->size());
    painter.setClipRegion(outside);
    painter.translate(origin);
    m_paint(painter);
}

} // namespace VLDesign::detail
