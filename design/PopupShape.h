#pragma once
// Popups (menus, the selects' menu, the account switcher) draw a rounded card
// on a see-through window. Where the window system gives no transparency (an
// X display without a compositor) the corners would show black; there the
// window is clipped to its rounded shape instead, so they show what lies
// beneath.
#include <QRegion>
#include <optional>

class QWidget;

namespace VLDesign {

// The region of a `size` window rounded by `radius`.
QRegion roundedWindowRegion(QSize size, qreal radius);
// Whether this display composes see-through windows.
bool windowsCanBeTranslucent();
// Keeps `popup` (made translucent) clipped to its rounded shape, for as long
// as it lives, wherever windows cannot be see-through.
void keepRoundedShape(QWidget* popup, qreal radius);
// Tests stand in for a display without (or with) a compositor; nullopt asks
// the display again.
void assumeTranslucentWindows(std::optional<bool> translucent);

} // namespace VLDesign
