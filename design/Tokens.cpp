/*
 * Defines the shared animation presets and dimming colours. Each Motion preset is a function-local
 * static built on its first call, so every caller shares one object, and apply() copies a preset's
 * curve and its duration() onto a QVariantAnimation.
 */
#include "design/Tokens.h"

#include <QPointF>
#include <QVariantAnimation>

#include "design/Animations.h"
#include "design/detail/ColorLiterals.h"

namespace VLDesign {

namespace {

QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // One segment from the implicit start (0, 0) to (1, 1), with c1 and c2 as its control points.
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

// The platform's standard ease-out timing curve.
QEasingCurve easeOut() { return cubicBezier(QPointF(0, 0), QPointF(0.58, 1)); }

} // namespace

// The stored length is passed through Animations::duration() rather than returned as it is.
int Motion::Animation::duration() const { return Animations::duration(milliseconds); }

void Motion::Animation::apply(QVariantAnimation& animation) const
{
    animation.setEasingCurve(easing);
    animation.setDuration(duration());
}

const Motion::Animation& Motion::hover()
{
    static const Animation animation{easeOut(), 120};
    return animation;
}

const Motion::Animation& Motion::toggle()
{
    static const Animation animation{easeOut(), 160};
    return animation;
}

const Motion::Animation& Motion::popover()
{
    static const Animation animation{easeOut(), 120};
    return animation;
}

const Motion::Animation& Motion::sheet()
{
    static const Animation animation{cubicBezier(QPointF(0.22, 1), QPointF(0.36, 1)), 260};
    return animation;
}

// The dark scheme uses the higher alpha.
QColor Shade::popover(bool isDark) { return detail::black(isDark ? 0.5 : 0.13); }
QColor Shade::modal(bool isDark) { return detail::black(isDark ? 0.55 : 0.3); }

QColor Shade::scrim()
{
    static const QColor color = detail::black(0.35);
    return color;
}

} // namespace VLDesign
