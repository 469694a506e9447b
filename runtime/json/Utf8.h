#pragma once

#include <string>
#include <string_view>

namespace vesk::json::utf8 {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid(std::string_view bytes);

// Unicode scalar values of the bytes; each ill-formed sequence reads as one U+FFFD.
std::u32string decode(std::string_view bytes);

// Appends the UTF-8 form of a scalar value (surrogates and out-of-range values as U+FFFD).
void append(std::string& out, char32_t c);

}  // namespace vesk::json::utf8
