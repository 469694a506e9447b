#pragma once
// The values the design module hands down the widget tree. Read the nearest
// value with `Env::palette(this)`; a container sets one for its subtree with
// `Env::inSheet.set(card, true)`. A change repaints the subtree and sends each
// widget Environment::changeEventType().
#include "design/Environment.h"
#include "design/Palette.h"
#include "design/Theme.h"

namespace VLDesign::Env {

// The palette in force; the design module's light palette where nobody set one.
inline const EnvironmentKey<Palette> palette{"palette", Theme::light()};
// True for content shown inside a sheet: buttons, fields, selects and switch
// rows take their sheet looks.
inline const EnvironmentKey<bool> inSheet{"inSheet", false};
// True while screens are rendered to still images: scroll containers become
// clipped stacks and native text entry is replaced by drawing.
inline const EnvironmentKey<bool> snapshotMode{"snapshotMode", false};

} // namespace VLDesign::Env
