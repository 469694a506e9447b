#pragma once
// The keyboard focus ring of the kit, and what makes a painted control a
// keyboard control.
//
// Each marked control draws its own ring, inside its own box, from its own
// paintEvent (FocusRing::paint), as the desktop's styles draw their focus
// frames. The ring shows while the control has the focus and Qt says the keys
// moved the focus in its window (Qt::WA_KeyboardFocusChange, set by Tab, the
// arrows and shortcuts). A click on a marked control turns that off again
// for its window, so a click shows no ring until the keys move the focus.
// A window that becomes active with the focus on such a control hands it to
// its first text entry, where the keyboard starts.
//
// keyboardButton() makes a painted QAbstractButton behave like the
// platform's push button from the keyboard: it takes Tab focus (a click does
// not steal it), Space or Return presses it, it carries the ring, and its
// accessible name is the title it paints (or, for an icon, its help text).
#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QPainter;

namespace VLDesign {

class FocusRing {
public:
    // The ring's shape inside `widget`'s box: its corner radius; a radius of
    // half its shorter side or more makes a capsule or a circle. Where
    // another widget draws it (the tile round a text, the select round its
    // box), `drawnBy` is repainted as the focus comes and goes.
    static void mark(QWidget* widget, qreal cornerRadius, QWidget* drawnBy = nullptr);
    // For a control whose own children cover its box (a scroll area): a
    // child of its own, laid over them, draws its ring.
    static void markCovered(QWidget* widget, qreal cornerRadius);
    static bool isMarked(const QWidget* widget);
    static qreal cornerRadius(const QWidget* widget);
    // The widget whose box the ring of `widget` lies in: `drawnBy`, or the
    // widget itself.
    static QWidget* drawer(QWidget* widget);
    // Whether `widget` shows its ring now.
    static bool shows(const QWidget* widget);
    // Gives `widget` the focus as the keys would, its window showing the
    // ring as after a Tab: for what a key opens onto (a pop-up's entry).
    static void focusByKeys(QWidget* widget);
    // The widget showing the ring now; nullptr while none.
    static QWidget* ringed();

    // Draws `widget`'s ring inside its box when it shows one. `onFill` adds
    // a light line within the ring, for a control filled with the accent or
    // a strong colour, where the ring alone would vanish.
    static void paint(QPainter& painter, const QWidget* widget, bool onFill = false);
    // The same inside `box`, with `radius`, for a control whose drawn shape
    // is not its whole box.
    static void paint(QPainter& painter, const QWidget* widget, const QRectF& box, qreal radius, bool onFill = false);

    static constexpr qreal width = 2;
    // Room a text-only button leaves round its title, each side, for the
    // ring it draws inside its box.
    static constexpr qreal textRoomX = width + 1;
    static constexpr qreal textRoomY = 1;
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
