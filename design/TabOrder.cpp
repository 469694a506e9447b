#include "design/TabOrder.h"

#include <QWidget>

namespace VLDesign {

namespace {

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
    QWidget* last = takesFocus(area) ? area : nullptr;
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
        if (w->previousInFocusChain() != last)
            QWidget::setTabOrder(last, w);
        last = w;
    }
}

} // namespace VLDesign
