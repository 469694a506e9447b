/*
 * Turns chunks of a server-sent event stream into StreamEvent values. feed splits the bytes at CR,
 * LF or CRLF and parses each complete line with parseLine. A line still missing its terminator is
 * carried over in m_partial, and a CR at the end of a chunk is carried over in m_skipLineFeed. The
 * event name persists across lines until an empty line resets it. Once a line passes
 * kMaxLineBytes, the parser stays failed and both feed and finish return false.
 */
#include "core/StreamLineParser.h"

#include <algorithm>
#include <cstring>

namespace velmo {

namespace {

// Length of the horizontal space character at the start of `s`, or 0.
std::size_t leadingSpaceLength(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (b(0) == ' ' || b(0) == '\t')
        return 1;
    // U+00A0 is the only two-byte UTF-8 separator recognised, so it is checked before the
    // three-byte forms.
    if (s.size() >= 2 && b(0) == 0xC2 && b(1) == 0xA0) // U+00A0
        return 2;
    // All remaining separators are three bytes long, so shorter input cannot hold one.
    if (s.size() < 3)
        return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) // U+1680
        return 3;
    if (b(0) == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xAF)) // U+2000..U+200A, U+202F
        return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) // U+205F
        return 3;
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) // U+3000
        return 3;
    return 0;
}

// Length of the horizontal space character at the end of `s`, or 0.
std::size_t trailingSpaceLength(std::string_view s)
{
    const std::size_t n = s.size();
    if (n == 0)
        return 0;
    const unsigned char last = static_cast<unsigned char>(s[n - 1]);
    if (last == ' ' || last == '\t')
        return 1;
    // Reuses the leading check on the last two or three bytes. For "a\xC2\xA0" (n=3), the final A0
    // alone is not a space, but substr(1) starts with C2 A0 and gives 2.
    if (n >= 2 && leadingSpaceLength(s.substr(n - 2)) == 2)
        return 2;
    if (n >= 3 && leadingSpaceLength(s.substr(n - 3)) == 3)
        return 3;
    return 0;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Position of the first "\r" or "\n" in `s`, or npos.
std::size_t findLineEnd(std::string_view s)
{
    const void* lf = std::memchr(s.data(), '\n', s.size());
    // CR is searched only before the first LF, so the earlier terminator wins. For "ab\ncd\r", LF
    // at 2 sets the limit, no CR lies before it, and the result is 2.
    const std::size_t limit = lf ? std::size_t(static_cast<const char*>(lf) - s.data()) : s.size();
    const void* cr = std::memchr(s.data(), '\r', limit);
    if (cr)
        return std::size_t(static_cast<const char*>(cr) - s.data());
    return lf ? limit : std::string_view::npos;
}

} // namespace

std::string_view trimHorizontalSpace(std::string_view text)
{
    while (const std::size_t n = leadingSpaceLength(text))
        text.remove_prefix(n);
    while (const std::size_t n = trailingSpaceLength(text))
        text.remove_suffix(n);
    return text;
}

void StreamLineParser::parseLine(std::string_view line, std::vector<StreamEvent>& out)
{
    if (line.empty()) {
        // An empty line ends an event, so a following data line without its own event: is named
        // "message".
        m_event = "message";
    } else if (line.front() == ':') {
        // A comment: keep-alives and the like.
    } else if (startsWith(line, "event:")) {
        // Six bytes skip "event:". The name stays in force for every later data line.
        m_event = trimHorizontalSpace(line.substr(6));
    } else if (startsWith(line, "data:")) {
        // Each data line yields its own event at once. Lines are not joined.
        out.push_back(StreamEvent{m_event, std::string(trimHorizontalSpace(line.substr(5)))});
    }
}

bool StreamLineParser::feed(std::string_view bytes, std::vector<StreamEvent>& out)
{
    if (m_failed)
        return false;
    // The previous chunk ended in CR, so a LF at the start of this chunk completes that CRLF and
    // is not a second, empty line.
    if (m_skipLineFeed && !bytes.empty()) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n')
            bytes.remove_prefix(1);
    }
    while (!bytes.empty()) {
        const std::size_t end = findLineEnd(bytes);
        if (end == std::string_view::npos) {
            // There is no terminator in this chunk. The bytes are buffered, unless the buffered
            // line would pass the limit.
            if (m_partial.size() + bytes.size() > kMaxLineBytes) {
                m_failed = true;
                m_partial.clear();
                return false;
            }
            m_partial.append(bytes);
            return true;
        }
        if (m_partial.empty()) {
            // Parsed in place, without copying into m_partial, when no earlier bytes are pending.
            if (end > kMaxLineBytes)
                return m_failed = true, false;
            parseLine(bytes.substr(0, end), out);
        } else {
            if (m_partial.size() + end > kMaxLineBytes) {
                m_failed = true;
                m_partial.clear();
                return false;
            }
            m_partial.append(bytes.substr(0, end));
            parseLine(m_partial, out);
            m_partial.clear();
        }
        // Skips the terminator. A CRLF wholly inside the chunk consumes two bytes.
        std::size_t next = end + 1;
        if (bytes[end] == '\r') {
            // The CR is the chunk's last byte, so whether LF follows is only known from the next
            // chunk.
            if (next == bytes.size())
                m_skipLineFeed = true;
            else if (bytes[next] == '\n')
                ++next;
        }
        bytes.remove_prefix(next);
    }
    return true;
}

bool StreamLineParser::finish(std::vector<StreamEvent>& out)
{
    if (m_failed)
        return false;
    // Called at end of body. Text with no terminator is handled as a complete line, and an empty
    // buffer yields nothing.
    if (!m_partial.empty()) {
        parseLine(m_partial, out);
        m_partial.clear();
    }
    return true;
}

} // namespace velmo
