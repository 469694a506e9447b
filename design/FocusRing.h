#pragma once
// The keyboard focus ring of the kit, and what makes a painted control a
// keyboard control.
//
// One ring serves the whole application: it follows the keyboard focus onto
// any widget marked with mark() and draws an accent outline just outside that
// widget's shape (its corner radius, or a circle). It shows only while such a
// widget has a focus that did not come from a click or from the window
// becoming active, so nothing else is ever painted differently. A window
// that becomes active with the focus on such a control hands it to its first
// text entry, where the keyboard starts.
//
// keyboardButton() makes a painted QAbstractButton behave like the
// platform's push button from the keyboard: it takes Tab focus (a click does
// not steal it), Space or Return presses it, it carries the ring, and its
// accessible name is the title it paints (or, for an icon, its help text).
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace VLDesign {

class FocusRing {
public:
    // The ring's shape around `widget`: its corner radius; a radius of half
    // its shorter side or more makes a capsule or a circle.
    static void mark(QWidget* widget, qreal cornerRadius);
    // The ring inside the widget's edge, for a control that fills its strip
    // from edge to edge (a tab, a select filling its column), where a ring
    // outside would be cut off.
    static void markInside(QWidget* widget, qreal cornerRadius);
    static bool isMarked(const QWidget* widget);
    // Whether the ring goes inside the widget's edge: marked so, or an
    // ancestor would cut a ring outside it off.
    static bool drawsInside(const QWidget* widget);
    static qreal cornerRadius(const QWidget* widget);
    // The widget the ring is drawn around now; nullptr while none.
    static QWidget* ringed();
    // The reason to hand the focus on with after the trader's last input:
    // a click's (no ring) after the mouse, a key's (the ring) otherwise.
    static Qt::FocusReason inputReason();

    static constexpr qreal width = 2;
    // The ring's colour: the accent, a little see-through so the edge under
    // it still reads.
    static QColor color(const QColor& accent);
};

// Makes `button` a keyboard button named `name` (see above).
void keyboardButton(QAbstractButton* button, const QString& name, qreal cornerRadius);
// Where a sheet must never answer to Return (a confirmation), its keyboard
// buttons press on Space only.
void setReturnPresses(QAbstractButton* button, bool presses);

// Any of `keys` (a key with its modifiers) on the focused `widget` calls
// `press`, as a click would. For painted controls that are not buttons.
void pressKeys(QWidget* widget, const QList<QKeyCombination>& keys, std::function<void()> press);

// Tab (`next`) or Shift+Tab inside `container`, which keeps the keyboard
// while it is up: the focus goes to the following (preceding) Tab stop among
// its visible, enabled descendants, round from the last to the first. With
// none there the focus stays where it is.
void cycleFocusWithin(QWidget* container, bool next);

} // namespace VLDesign
