#pragma once

#include <string>
#include <string_view>

namespace vesk::capi::detail {

// The caller's bytes as well-formed UTF-8: each ill-formed sequence becomes U+FFFD.
std::string utf8_text(std::string_view bytes);

}  // namespace vesk::capi::detail
