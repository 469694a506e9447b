#pragma once
// When the display goes first (a log-out that ends the X server or the
// Wayland compositor before any signal comes), Qt ends the process itself
// from inside the event loop: the X11 platform with exit(1), the Wayland
// platform with _exit(1) right after it says "The Wayland connection broke"
// (or "... experienced a fatal error"). Main's ending never runs. While an
// AbruptEnd lives, such an ending sets aside what the settings hold back as
// a signal's ending does (the same dated copy, the same line on stderr); the
// exit stays the failure Qt chose. The exit handler uses nothing of Qt's,
// whose statics may be gone by then: it writes the copy the store prepared
// while it held the change, with POSIX calls.
//
// A last resort, run where little else can be trusted: it shows nothing,
// waits for nothing and touches neither the display nor the secret store. It
// acts at most once, only on the thread that made it, and not at all once the
// run's own ending has set the change aside or when nothing is held back.
namespace velmo {
class Defaults;
}

namespace velmo::terminal {

class AbruptEnd {
public:
    // One at a time, on the main thread; `defaults` outlives it.
    explicit AbruptEnd(Defaults& defaults);
    ~AbruptEnd();
    AbruptEnd(const AbruptEnd&) = delete;
    AbruptEnd& operator=(const AbruptEnd&) = delete;

    // The run's ending has set aside what the settings held back: an abrupt
    // end after this has nothing to add.
    static void settled();
};

} // namespace velmo::terminal
