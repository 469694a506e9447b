/*
 * Reorders the window's Tab chain with QWidget::setTabOrder() and cycles the focus among the Tab
 * stops under one widget, both by walking the circular chain through nextInFocusChain().
 * placeAfter() first finds the last focus-taking widget inside the area that is not itself being
 * moved, then links each moved widget and its focus-taking descendants after it in turn.
 * focusRoundWithin() collects the eligible stops under a root and focuses the neighbour of the
 * current focus widget, wrapping at either end.
 */
#include "design/TabOrder.h"

#include <QApplication>
#include <QWidget>

namespace VLDesign {

namespace {

// True when w is one of roots or lies anywhere beneath one; null entries are skipped, and an empty
// list gives false.
bool within(const QList<QWidget*>& roots, const QWidget* w)
{
    for (const QWidget* root : roots)
        if (root && (root == w || root->isAncestorOf(w)))
            return true;
    return false;
}

} // namespace

void placeAfter(QWidget* area, const QList<QWidget*>& widgets)
{
    if (!area)
        return;
    // QWidget::setTabOrder() leaves widgets that take no focus where they are.
    const auto takesFocus = [](const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; };
    // The area is the anchor only when it takes the focus itself; otherwise last stays null until
    // a descendant qualifies.
    QWidget* last = takesFocus(area) ? area : nullptr;
    // The chain is circular, so the walk ends on returning to area. Widgets being moved are
    // skipped, so the anchor never lies inside the moved set.
    for (QWidget* w = area->nextInFocusChain(); w != area; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && takesFocus(w) && !within(widgets, w))
            last = w;
    if (!last)
        return;
    // Each moved widget's own chain, in its present order.
    QList<QWidget*> moving;
    for (QWidget* root : widgets) {
        if (!root)
            continue;
        if (takesFocus(root))
            moving.append(root);
        for (QWidget* w = root->nextInFocusChain(); w != root; w = w->nextInFocusChain())
            if (root->isAncestorOf(w) && takesFocus(w))
                moving.append(w);
    }
    for (QWidget* w : moving) {
        // A widget that already follows last needs no call. last then advances, so the given order
        // holds: anchor A with moved B (children B1, B2) becomes A, B, B1, B2.
        if (w->previousInFocusChain() != last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
}

bool focusRoundWithin(QWidget* root, bool next)
{
    // The stops in the window's focus chain, as Qt would pick them.
    QList<QWidget*> stops;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        // A stop accepts Tab focus, has no focus proxy, and is visible relative to root and
        // enabled; root itself is never a stop because the walk ends on reaching it.
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            w->isVisibleTo(root) && w->isEnabled())
            stops.append(w);
    }
    // With no stop nothing moves, yet true is still returned.
    if (stops.isEmpty())
        return true;
    // -1 when nothing inside holds the focus.
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace VLDesign
