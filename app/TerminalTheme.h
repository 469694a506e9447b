#pragma once
// The terminal's own light and dark palettes. The app's root view puts one of
// them into the environment; the design module's defaults are not shown.
#include "design/Palette.h"

namespace velmo::terminal::TerminalTheme {

// Built once on first use.
const VLDesign::Palette& light();
const VLDesign::Palette& dark();

} // namespace velmo::terminal::TerminalTheme
