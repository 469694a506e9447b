#pragma once
// Popups (menus, the selects' menu, the account switcher, pop-up cards) draw
// a rounded card on a see-through window. Where the window system gives no
// transparency (an X display without a compositor) the corners would show
// black, and the card's soft edge a dark fringe; there the window is opaque,
// filled with the card's colour, and clipped to its rounded shape, so the
// corners show what lies beneath.
#include <QColor>
#include <QRegion>
#include <optional>

class QWidget;

namespace VLDesign {

class Palette;

// The colour of a card, read from the palette in force.
using CardFill = QColor (*)(const Palette& palette);
// `fill`'s colour on `palette`; the panel's when there is no `fill`.
QColor cardColour(CardFill fill, const Palette& palette);

// The region of a `size` window rounded by `radius`.
QRegion roundedWindowRegion(QSize size, qreal radius);
// Whether this display composes see-through windows.
bool windowsCanBeTranslucent();
// Makes `popup` see-through where windows can be, and otherwise keeps it
// clipped to its rounded shape for as long as it lives. Call it before the
// popup's window is made (in its constructor, or when a menu is polished).
// `fill` is the card's colour (the panel's unless given).
void keepRoundedShape(QWidget* popup, qreal radius, CardFill fill = nullptr);
// Tests stand in for a display without (or with) a compositor; nullopt asks
// the display again.
void assumeTranslucentWindows(std::optional<bool> translucent);

} // namespace VLDesign
