#pragma once
// Popups (menus, the selects' menu, the account switcher) draw a rounded,
// panel-coloured card on a see-through window. Where the window system gives
// no transparency (an X display without a compositor) the corners would show
// black, and the card's soft edge a dark fringe; there the window is opaque,
// filled with the panel colour, and clipped to its rounded shape, so the
// corners show what lies beneath.
#include <QRegion>
#include <optional>

class QWidget;

namespace VLDesign {

// The region of a `size` window rounded by `radius`.
QRegion roundedWindowRegion(QSize size, qreal radius);
// Whether this display composes see-through windows.
bool windowsCanBeTranslucent();
// Makes `popup` see-through where windows can be, and otherwise keeps it
// clipped to its rounded shape for as long as it lives. Call it before the
// popup's window is made (in its constructor, or when a menu is polished).
void keepRoundedShape(QWidget* popup, qreal radius);
// Tests stand in for a display without (or with) a compositor; nullopt asks
// the display again.
void assumeTranslucentWindows(std::optional<bool> translucent);

} // namespace VLDesign
