#pragma once

namespace VLDesign {

// One switch for every animation of the interface. Tests and the snapshot
// renderer turn animations off so that every transition lands at once.
class Animations {
public:
    static bool enabled();
    static void setEnabled(bool on);
    // The length to animate for: `ms` while animations are on, else 0.
    static int duration(int ms);
};

} // namespace VLDesign
