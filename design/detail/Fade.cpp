/*
 * Gives a widget its hover or focus fade and holds two small helpers the controls share. A
 * QVariantAnimation owned by the Fade moves m_progress between 0 and 1. Each step repaints the
 * owner and the optional second widget. blend mixes two colours for a progress, and menuItemText
 * escapes ampersands for QAction titles.
 */
#include "design/detail/Fade.h"

#include "design/Tokens.h"

#include <QVariantAnimation>
#include <QWidget>

namespace VLDesign::detail {

Fade::Fade(QWidget* owner, const Motion::Animation& motion)
    : QObject(owner), m_owner(owner), m_motion(motion), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        repaint();
    });
}

void Fade::repaint()
{
    m_owner->update();
    if (m_alsoRepaint)
        m_alsoRepaint->update();
}

void Fade::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    const qreal target = on ? 1 : 0;
    m_animation->stop();
    // The Motion token sets the duration before it is read here; a duration of 0 lands on the
    // target at once instead of running.
    m_motion.apply(*m_animation);
    if (m_animation->duration() == 0) {
        m_progress = target;
        repaint();
        return;
    }
    // Starting from the current progress lets a reversal midway, say at 0.4, ease back from 0.4
    // rather than jumping to an end.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void Fade::jumpTo(bool on)
{
    m_animation->stop();
    m_on = on;
    m_progress = on ? 1 : 0;
    repaint();
}

QColor blend(const QColor& from, const QColor& to, qreal t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    // Example: blend(transparent, opaque white, 0.5) gives a = 0.5 and red = (0 + (1·1 − 0)·0.5) /
    // 0.5 = 1, so white at half alpha rather than grey.
    const qreal a = from.alphaF() + (to.alphaF() - from.alphaF()) * t;
    if (a <= 0)
        return QColor(Qt::transparent);
    const auto channel = [&](qreal f, qreal g) {
        return (f * from.alphaF() + (g * to.alphaF() - f * from.alphaF()) * t) / a;
    };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())), float(a));
}

QString menuItemText(QString title)
{
    // Every "&" is doubled, so "R&D" becomes "R&&D" and shows as typed.
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace VLDesign::detail
