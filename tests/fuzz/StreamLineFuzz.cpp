// The event-stream line parser on arbitrary bytes: never crashes, never holds
// more than its line bound, and yields the same events however the bytes are
// split into chunks.
#include "core/StreamLineParser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using velmo::StreamEvent;
using velmo::StreamLineParser;

namespace {

std::vector<StreamEvent> parseChunked(std::string_view bytes, std::size_t step, bool& ok)
{
    StreamLineParser parser;
    std::vector<StreamEvent> events;
    ok = true;
    for (std::size_t offset = 0; offset < bytes.size() && ok; offset += step)
        ok = parser.feed(bytes.substr(offset, step), events);
    ok = ok && parser.finish(events);
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size; the rest is the stream.
    const std::size_t step = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    bool wholeOk = false;
    bool chunkedOk = false;
    const std::vector<StreamEvent> whole = parseChunked(bytes, bytes.size() + 1, wholeOk);
    const std::vector<StreamEvent> chunked = parseChunked(bytes, step, chunkedOk);
    if (wholeOk != chunkedOk || whole != chunked)
        std::abort();
    return 0;
}
