#include "runtime/vm/Unicode.h"

#include "runtime/json/Utf8.h"
#include "runtime/vm/Value.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vesk::vm {
namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// The root locale: no language-specific rules (no Turkish dotless i), so results do
// not depend on the machine the terminal runs on.
const UCaseMap* rootCaseMap()
{
    static UCaseMap* const map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return ucasemap_open("", 0, &status);
    }();
    return map;
}

std::string mapPiece(std::string_view text, CaseMapping mapping)
{
    const UCaseMap* map = rootCaseMap();
    // ICU counts in int32_t; a text beyond that is left as it is rather than cut.
    if (!map || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4))
        return std::string(text);
    const auto length = static_cast<int32_t>(text.size());
    std::string out(text.size() + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = mapping(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(needed), '\0');
        status = U_ZERO_ERROR;
        needed = mapping(map, out.data(), needed, text.data(), length, &status);
    }
    if (U_FAILURE(status))
        return std::string(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

// Long texts are mapped a piece at a time, each charged to the run's clock and held to its
// heap. A piece ends between two characters that are neither case-ignorable nor a capital
// sigma: the one context the root mappings read (whether a sigma ends a word) never looks
// past such a character, so the pieces map as the whole text would.
constexpr std::size_t kCasePiece = std::size_t{1} << 16;

bool closesContext(UChar32 c)
{
    return c >= 0 && c != 0x03A3 && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

std::size_t pieceEnd(std::string_view text, std::size_t from)
{
    if (text.size() - from <= kCasePiece)
        return text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's UTF-8 macros count in int32_t: the scan stays within a window of that size.
    const std::size_t window = std::min(text.size(), from + static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    const auto length = static_cast<int32_t>(window - from);
    int32_t at = static_cast<int32_t>(kCasePiece);
    U8_SET_CP_START(bytes + from, 0, at);
    bool previousCloses = false;
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes + from, at, length, c);
        const bool closes = closesContext(c);
        if (previousCloses && closes)
            return from + static_cast<std::size_t>(start);
        previousCloses = closes;
    }
    return window;
}

std::string mapCase(std::string_view text, CaseMapping mapping)
{
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = pieceEnd(text, from);
        // Cut short when the run's time or heap ran out: the run ends with its error.
        if (!charge_work(end - from) || !append_within_budget(out, mapPiece(text.substr(from, end - from), mapping)))
            break;
        from = end;
    }
    return out;
}

bool isWhiteSpace(UChar32 c)
{
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string to_upper(std::string_view text)
{
    return mapCase(text, ucasemap_utf8ToUpper);
}

std::string to_lower(std::string_view text)
{
    return mapCase(text, ucasemap_utf8ToLower);
}

std::string_view trim_white_space(std::string_view text)
{
    // ICU's UTF-8 macros count in int32_t, so each end is scanned within a window of
    // at most that many bytes; a white-space run longer than 2 GiB is not a concern.
    constexpr std::size_t kWindow = std::numeric_limits<int32_t>::max();
    const auto* head = reinterpret_cast<const uint8_t*>(text.data());
    const auto headLength = static_cast<int32_t>(std::min(text.size(), kWindow));
    // Charged to the run's clock: a text of white space is read from both ends.
    WorkMeter meter;
    int32_t start = 0;
    while (start < headLength) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(head, next, headLength, c);
        if (!isWhiteSpace(c) || !meter.add(1))
            break;
        start = next;
    }
    text.remove_prefix(static_cast<std::size_t>(start));

    const std::size_t tailOffset = text.size() - std::min(text.size(), kWindow);
    const auto* tail = reinterpret_cast<const uint8_t*>(text.data()) + tailOffset;
    auto end = static_cast<int32_t>(text.size() - tailOffset);
    while (end > 0) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(tail, 0, previous, c);
        if (!isWhiteSpace(c) || !meter.add(1))
            break;
        end = previous;
    }
    return text.substr(0, tailOffset + static_cast<std::size_t>(end));
}

std::string from_scalar(char32_t code)
{
    std::string out;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return out;
    json::utf8::append(out, code);
    return out;
}

}  // namespace vesk::vm
