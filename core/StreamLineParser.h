#pragma once
// Splits the bytes of a server-sent event stream into lines and turns each
// line into at most one StreamEvent. Pure and incremental: the bytes may
// arrive in chunks of any size and yield the same events.
//
// Lines end at "\n", "\r\n" or a lone "\r". Rules per line, first match wins:
// empty line -> the event name becomes "message"; ":" -> comment;
// "event:" -> sets the trimmed name; "data:" -> yields {name, trimmed text};
// anything else is ignored. Prefixes are exact and case-sensitive. A final
// line without a terminator counts once finish() is called.
#include "core/StreamEvent.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

class StreamLineParser {
public:
    // A longer line fails the stream instead of growing the buffer without bound.
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

    // Appends the events of every complete line in `bytes` to `out`. Returns
    // false once a line exceeds kMaxLineBytes; the parser then stays failed.
    bool feed(std::string_view bytes, std::vector<StreamEvent>& out);
    // The end of the body: an unterminated last line is parsed as a line.
    bool finish(std::vector<StreamEvent>& out);

    bool failed() const { return m_failed; }
    const std::string& currentEvent() const { return m_event; }

    // Applies the line rules to one line given without its terminator.
    void parseLine(std::string_view line, std::vector<StreamEvent>& out);

private:
    std::string m_event = "message";
    std::string m_partial;   // bytes of a line whose terminator has not arrived yet
    bool m_skipLineFeed = false; // the last chunk ended in "\r"; a leading "\n" belongs to it
    bool m_failed = false;
};

// Removes horizontal white space (tab and the Unicode space separators, in
// UTF-8) from both ends.
std::string_view trimHorizontalSpace(std::string_view text);

} // namespace velmo
