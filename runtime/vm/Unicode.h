#pragma once

#include <string>
#include <string_view>

namespace vesk::vm {

// Full Unicode case mappings (one character may become several: "ß" upper-cases to
// "SS"), independent of the process locale.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// The text without leading and trailing characters of the White_Space property.
std::string_view trim_white_space(std::string_view text);

// The UTF-8 text of one Unicode scalar value; empty for surrogates and codes above U+10FFFF.
std::string from_scalar(char32_t code);

}  // namespace vesk::vm
