/*
 * Checks, decodes and encodes UTF-8 for the JSON runtime. Every reading path goes through
 * decodeOne, which accepts only well-formed sequences, so valid() and decode() agree on what
 * counts as ill-formed. valid() stops at the first bad sequence, while decode() puts U+FFFD in its
 * place and carries on. append() is the inverse for one scalar value.
 */
#include "runtime/json/Utf8.h"

#include <cstdint>

namespace vesk::json::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at bytes[i]; returns the number of bytes it takes, or 0 when
// the sequence there is ill-formed (shortest form, no surrogates, at most U+10FFFF).
size_t decodeOne(std::string_view bytes, size_t i, char32_t& out)
{
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // Lead bytes C0, C1 and F5 to FF are refused at once: C0 and C1 could only start overlong
    // two-byte forms, and F5 and above would exceed U+10FFFF. The minimum check below catches
    // overlong three- and four-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(bytes[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return length;
}

}  // namespace

bool valid(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case in manifests and schemas.
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const size_t n = decodeOne(bytes, i, c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::u32string decode(std::string_view bytes)
{
    std::u32string out;
    // There are never more scalar values than bytes, so one reservation is enough.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        const size_t n = decodeOne(bytes, i, c);
        // Only the lead byte is skipped, so a truncated E2 82 at the end yields two U+FFFD, one
        // per byte.
        if (n == 0) {
            out.push_back(kReplacement);
            ++i;
        } else {
            out.push_back(c);
            i += n;
        }
    }
    return out;
}

void append(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace vesk::json::utf8
