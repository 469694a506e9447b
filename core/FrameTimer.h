#pragma once
// The pacing of the model's per-frame updates: armed once, it fires once a
// frame later, however often it was armed meanwhile. Tests put a hand-driven
// one in its place.
#include <functional>
#include <memory>

namespace velmo {

class FrameTimer {
public:
    static constexpr int kFrameMs = 16;

    virtual ~FrameTimer() = default;
    // Calls `fire` once, a frame from now; does nothing while already armed.
    virtual void arm(std::function<void()> fire) = 0;
    virtual bool armed() const = 0;

    // A single-shot Qt timer of kFrameMs on the calling thread.
    static std::unique_ptr<FrameTimer> make();
};

} // namespace velmo
