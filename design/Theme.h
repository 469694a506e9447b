#pragma once
// The design module's own light and dark palettes. The terminal carries its
// own pair; these serve as the environment's default and inside VLThemed.
#include "design/Palette.h"

class QWidget;

namespace VLDesign {

enum class ColorScheme { light, dark };

// The colour scheme a widget is shown in: dark when the window colour of its
// widget palette (the application's, unless an ancestor overrides it) is dark.
ColorScheme colorScheme(const QWidget* widget);

namespace Theme {

// Built once on first use.
const Palette& light();
const Palette& dark();
// dark() for ColorScheme::dark, light() for anything else.
Palette palette(ColorScheme scheme);

} // namespace Theme

} // namespace VLDesign
