/*
 * Valid input is returned as it is; other input is decoded and every code point re-encoded, so
 * each ill-formed sequence comes out as U+FFFD.
 */
#include "runtime/capi/detail/Utf8Text.h"

#include "runtime/json/Utf8.h"

namespace vesk::capi::detail {

std::string utf8_text(std::string_view bytes)
{
    if (json::utf8::valid(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (char32_t c : json::utf8::decode(bytes))
        json::utf8::append(out, c);
    return out;
}

}  // namespace vesk::capi::detail
