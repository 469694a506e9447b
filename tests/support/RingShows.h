#pragma once
// Whether a control's keyboard ring is seen: each side of the box it is drawn
// in, as far as the control's holders let that side show, looks different
// with the window's keyboard cue on than with it off.
#include "design/FocusRing.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace velmo::test {

// The sides of `control`'s ring that do not show (empty when it shows whole).
// The control must have the focus.
inline QStringList hiddenRingSides(QWidget* control)
{
    QWidget* window = control->window();
    QWidget* drawer = VLDesign::FocusRing::drawer(control);
    const QRect box(drawer->mapTo(window, QPoint()), drawer->size());
    // What the holders leave of the box: a scroll cuts the ring as it cuts
    // what it scrolls.
    QRect seen = box;
    for (QWidget* w = drawer->parentWidget(); w && w != window; w = w->parentWidget())
        seen &= QRect(w->mapTo(window, QPoint()), w->size());
    seen &= window->rect();

    const bool cue = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage on = window->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage off = window->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, cue);
    const qreal scale = on.devicePixelRatio();

    // From a point on the edge, a few points inward: the ring, or on a
    // filled control the light line within it, changes one of them.
    const auto differs = [&](QPoint edge, QPoint inward) {
        for (int step = 0; step < 5; ++step) {
            const QPoint at = edge + inward * step;
            if (!seen.contains(at))
                continue;
            const QPoint pixel((at.x() + 0.5) * scale, (at.y() + 0.5) * scale);
            if (on.pixel(pixel) != off.pixel(pixel))
                return true;
        }
        return false;
    };
    const QPoint middle = box.center();
    const struct {
        const char* name;
        QPoint edge;
        QPoint inward;
    } sides[] = {
        {"left", {box.left(), middle.y()}, {1, 0}},
        {"right", {box.right(), middle.y()}, {-1, 0}},
        {"top", {middle.x(), box.top()}, {0, 1}},
        {"bottom", {middle.x(), box.bottom()}, {0, -1}},
    };
    QStringList hidden;
    for (const auto& side : sides)
        if (seen.contains(side.edge) && !differs(side.edge, side.inward))
            hidden << QString::fromLatin1(side.name);
    return hidden;
}

} // namespace velmo::test
