#pragma once
#include <string>

namespace velmo {

// One server-sent event as the stream reader yields it: the event name in
// force when the data line arrived and that line's trimmed text (UTF-8).
struct StreamEvent {
    std::string event;
    std::string data;

    bool operator==(const StreamEvent&) const = default;
};

} // namespace velmo
