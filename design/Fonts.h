#pragma once
// The one way fonts are made in the terminal, and the seventeen text styles
// of the design module.
//
// Sizes are design points, and one design point is one device-independent
// pixel, so a 12.5 pt style is 12.5 px tall text on every screen. QFont has no
// fractional pixel setter, so the size is stored as the point size that the
// screen's logical DPI turns into exactly that many pixels.
//
// Text is set in Inter. Qt 6.4 cannot switch on a face's tabular figures, so
// where a view needs digits of equal width it takes monospacedDigit(), which
// swaps in "Inter Tabular": Inter itself, derived at build time with its
// tabular figures as the default ones and built into the program. Letters
// and every other glyph are Inter's own, so a number and its label share one
// face. Weights: semibold is QFont::DemiBold, heavy QFont::ExtraBold.
#include <QFont>
#include <optional>

namespace VLDesign::Font {

enum class Design { standard, monospaced };

// A font of `points` design points (fractional sizes allowed). Without a
// weight the face's regular weight is used (set explicitly, so a widget's
// font never inherits a parent's bold).
QFont system(qreal points, std::optional<QFont::Weight> weight = std::nullopt, Design design = Design::standard);
// `font` with digits of equal width, at the same size and weight.
QFont monospacedDigit(QFont font);
// The family monospacedDigit() sets, and whether its faces were loaded.
inline constexpr const char* tabularFamily = "Inter Tabular";
bool tabularFacesLoaded();
// The size of `font` in design points (device-independent pixels).
qreal points(const QFont& font);
// `font` scaled down, no further than `minimumScale`, until `text` measures
// within `width` in it; `font` itself when the text fits.
QFont fitted(const QFont& font, const QString& text, qreal width, qreal minimumScale);
// The primary screen's logical DPI, which turns the point sizes set here
// into pixels: read afresh on the window's thread, as it last read it on
// any other; 96 before a screen exists.
qreal logicalDpi();

// The text styles, each built once on first use.
const QFont& vlDisplay();       // 20, bold
const QFont& vlTitle();         // 15, semibold
const QFont& vlHeading();       // 13, semibold
const QFont& vlModalTitle();    // 12.5, bold
const QFont& vlBody();          // 12.5
const QFont& vlBodyStrong();    // 12.5, semibold
const QFont& vlControl();       // 11.5
const QFont& vlControlStrong(); // 11.5, bold
const QFont& vlTable();         // 11.5
const QFont& vlTableStrong();   // 11.5, bold
const QFont& vlColumn();        // 10.5, semibold
const QFont& vlCaption();       // 11
const QFont& vlLabel();         // 11, semibold
const QFont& vlMicro();         // 10, bold
const QFont& vlToast();         // 13.5, bold
const QFont& vlCode();          // 12.5, monospaced
const QFont& vlCodeSmall();     // 11.5, monospaced

} // namespace VLDesign::Font
