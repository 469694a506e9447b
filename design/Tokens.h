#pragma once
// The design module's measures, fixed once: spacing, corner radii, sizes of
// chrome and controls, animation timings and dimming colours. Measures are in
// device-independent pixels (one design point each).
#include <QColor>
#include <QEasingCurve>

class QVariantAnimation;

namespace VLDesign {

namespace Space {
inline constexpr int xxs = 2;
inline constexpr int xs = 4;
inline constexpr int sm = 6;
inline constexpr int md = 8;
inline constexpr int lg = 10;
inline constexpr int xl = 14;
inline constexpr int xxl = 18;
inline constexpr int huge = 24;
} // namespace Space

namespace Radius {
inline constexpr int tight = 3;
inline constexpr int control = 4;
inline constexpr int row = 6;
inline constexpr int card = 6;
inline constexpr int controlSoft = 9;
inline constexpr int dealBlock = 11;
inline constexpr int popover = 16;
inline constexpr int panel = 16;
inline constexpr int modal = 20;
// Finite on purpose: more than half of any control's height, so the rounded
// rectangle becomes a capsule.
inline constexpr int pill = 999;
} // namespace Radius

namespace Size {
inline constexpr int topBar = 34;
inline constexpr int toolbar = 38;
inline constexpr int panelHeader = 26;
inline constexpr int tabBar = 30;
inline constexpr int statusBar = 24;
inline constexpr int control = 26;
inline constexpr int field = 31;
inline constexpr int squareButton = 26;
inline constexpr int smallSquare = 18;
inline constexpr int row = 28;
inline constexpr int tableRow = 24;
inline constexpr int tableHeader = 22;
inline constexpr int resizer = 6;
inline constexpr int sidebar = 240;
inline constexpr int inspector = 300;
inline constexpr int hairline = 1;
inline constexpr int trafficLightInset = 78;
} // namespace Size

namespace Motion {

// An easing curve with its length. Animate for duration(), never for
// `milliseconds` directly: duration() is 0 while animations are off (tests,
// snapshots), so every transition lands at once there.
struct Animation {
    QEasingCurve easing;
    int milliseconds = 0;

    int duration() const;
    // Sets the curve and the duration on `animation`.
    void apply(QVariantAnimation& animation) const;
};

// Each built once, on first use.
const Animation& hover();   // ease-out, 0.12 s
const Animation& toggle();  // ease-out, 0.16 s
const Animation& popover(); // ease-out, 0.12 s
const Animation& sheet();   // Bézier (0.22, 1) (0.36, 1), 0.26 s

} // namespace Motion

// Dimming colours laid over content behind popovers, modals and scrims.
namespace Shade {
QColor popover(bool isDark); // black at 0.5 when dark, 0.13 otherwise
QColor modal(bool isDark);   // black at 0.55 when dark, 0.3 otherwise
QColor scrim();              // black at 0.35
} // namespace Shade

} // namespace VLDesign
