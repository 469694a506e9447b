// Fuzzes the JSON parser and checks that whatever it accepts encodes to valid UTF-8 (a
// lone surrogate escape or a bad byte in a string reads as U+FFFD) that parses again and
// then encodes stably (the first pass may turn -0 into 0 and 1e2 into 100).
#include "runtime/json/Json.h"
#include "runtime/json/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::json;
    auto first = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.ok())
        return 0;
    const std::string once = first.value().encode();
    if (!utf8::valid(once))
        std::abort();
    auto second = parse(once);
    if (!second.ok())
        std::abort();
    const std::string twice = second.value().encode();
    auto third = parse(twice);
    if (!third.ok() || third.value().encode() != twice)
        std::abort();
    return 0;
}
