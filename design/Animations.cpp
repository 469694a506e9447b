/*
 * One process-wide flag, on by default, decides whether duration returns its argument or zero.
 */
#include "design/Animations.h"

namespace VLDesign {

namespace {
bool g_enabled = true;
}

bool Animations::enabled() { return g_enabled; }
void Animations::setEnabled(bool on) { g_enabled = on; }
int Animations::duration(int ms) { return g_enabled ? ms : 0; }

} // namespace VLDesign
