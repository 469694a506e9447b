#pragma once
// What the controls share for their hover and focus looks: a 0…1 progress that
// eases towards on or off with a Motion animation (landing at once while
// animations are off) and repaints its widget at each step, and the colour
// blend drawn while it runs.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class QWidget;

namespace VLDesign {

namespace Motion {
struct Animation;
}

namespace detail {

class Fade : public QObject {
public:
    // `motion` is one of the Motion tokens, which live for the whole process.
    Fade(QWidget* owner, const Motion::Animation& motion);

    bool isOn() const { return m_on; }
    // Starts easing towards 1 (on) or 0 (off) from wherever the fade is now.
    void setOn(bool on);
    // Lands on 1 or 0 at once, without animating.
    void jumpTo(bool on);
    qreal progress() const { return m_progress; }
    // A second widget drawn from the same progress (what the owner draws
    // beyond its own rectangle).
    void alsoRepaint(QWidget* widget) { m_alsoRepaint = widget; }

private:
    void repaint();

    QWidget* m_owner;
    const Motion::Animation& m_motion;
    QVariantAnimation* m_animation;
    bool m_on = false;
    qreal m_progress = 0;
    QPointer<QWidget> m_alsoRepaint;
};

// `from` → `to` at `t` (0…1), mixed in premultiplied space so fading in from
// a clear colour does not pass through the clear colour's black.
QColor blend(const QColor& from, const QColor& to, qreal t);

// The plain-button feedback of a control held down under the pointer: its
// drawing shows through at this opacity until the press ends or leaves it.
inline constexpr qreal pressedOpacity = 0.7;

// A menu item's text shown verbatim: QAction reads a single "&" as a
// mnemonic marker.
QString menuItemText(QString title);

} // namespace detail
} // namespace VLDesign
