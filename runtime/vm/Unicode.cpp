#include "runtime/vm/Unicode.h"

#include "runtime/json/Utf8.h"
#include "runtime/vm/Value.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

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
// heap, so ICU never holds more than a piece. The one context the root mappings read is
// whether a capital sigma ends a word, which looks past any number of case-ignorable
// characters. A piece ends where that look never crosses: between two characters that
// are neither case-ignorable nor a capital sigma, so ICU maps it as the whole text. Text
// with no such place near a piece's length (a run of sigmas and case-ignorables) is cut
// anywhere but before and after each capital sigma: the other pieces then hold none, so
// they map as the whole text would, and each capital sigma is mapped by that rule over
// the whole text.
constexpr std::size_t kCasePiece = std::size_t{1} << 16;
constexpr std::string_view kCapitalSigma = "\xCE\xA3";
constexpr std::string_view kSmallSigma = "\xCF\x83";
constexpr std::string_view kFinalSigma = "\xCF\x82";
// ICU's UTF-8 macros count in int32_t; a text never comes near that.
constexpr std::size_t kWindow = std::numeric_limits<int32_t>::max();

bool closesContext(UChar32 c)
{
    return c >= 0 && c != 0x03A3 && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

// Back from `at` to a character's start: a character is at most four bytes.
std::size_t characterStart(std::string_view text, std::size_t at)
{
    for (int back = 0; back < 3 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
         ++back)
        --at;
    return at;
}

// The first place in [from, to) between two characters that are neither case-ignorable
// nor a capital sigma, where no sigma's look crosses; npos when there is none.
std::size_t firstContextFreePlace(std::string_view text, std::size_t from, std::size_t to)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + from);
    const auto length = static_cast<int32_t>(std::min(to - from, kWindow));
    bool previousCloses = false;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        const bool closes = closesContext(c);
        if (previousCloses && closes)
            return from + static_cast<std::size_t>(start);
        previousCloses = closes;
    }
    return std::string_view::npos;
}

// Where a piece from a place no sigma's look crosses may end so that ICU maps it as the
// whole text: the text's end, or the first such place past a piece's length and before
// twice that; npos when there is none.
std::size_t contextFreeEnd(std::string_view text, std::size_t from)
{
    if (text.size() - from <= kCasePiece)
        return text.size();
    return firstContextFreePlace(text, characterStart(text, from + kCasePiece),
                                 std::min(text.size(), from + 2 * kCasePiece));
}

// A piece that holds no capital sigma, or a capital sigma alone.
std::size_t sigmaFreeEnd(std::string_view text, std::size_t from)
{
    if (text.substr(from, kCapitalSigma.size()) == kCapitalSigma)
        return from + kCapitalSigma.size();
    const std::size_t end = characterStart(text, std::min(text.size(), from + kCasePiece));
    return std::min(end, text.substr(0, end).find(kCapitalSigma, from));
}

// Whether the first character from `at` (after it when `forward`, else before it) that is
// not case-ignorable is cased, as ICU reads a sigma's context: a cased character that is
// also case-ignorable (a modifier letter, a combining ypogegrammeni) is passed over.
bool casedLetterBeside(std::string_view text, std::size_t at, bool forward, WorkMeter& meter)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min(text.size(), kWindow));
    auto i = static_cast<int32_t>(std::min(at, static_cast<std::size_t>(length)));
    while (forward ? i < length : i > 0) {
        UChar32 c = 0;
        if (forward)
            U8_NEXT(bytes, i, length, c);
        else
            U8_PREV(bytes, 0, i, c);
        if (c < 0 || !meter.add(1))
            return false;
        if (!u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE))
            return u_hasBinaryProperty(c, UCHAR_CASED);
    }
    return false;
}

// A capital sigma lower-cases to the final form where a cased letter comes before it and
// none after it.
std::string_view lowerSigma(std::string_view text, std::size_t at, WorkMeter& meter)
{
    const bool ends = casedLetterBeside(text, at, false, meter)
        && !casedLetterBeside(text, at + kCapitalSigma.size(), true, meter);
    return ends ? kFinalSigma : kSmallSigma;
}

std::string mapCase(std::string_view text, CaseMapping mapping)
{
    std::string out;
    WorkMeter meter;
    // Whether `from` is a place no sigma's look crosses.
    bool contextFree = true;
    // Where a search that found no such place ended: none is looked for again before it,
    // so that no stretch of text is searched twice.
    std::size_t searchedUntil = 0;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = contextFree ? contextFreeEnd(text, from) : std::string_view::npos;
        if (end == std::string_view::npos) {
            if (contextFree)
                searchedUntil = std::min(text.size(), from + 2 * kCasePiece);
            end = sigmaFreeEnd(text, from);
            // The pieces go back to ending where no look crosses at the first such place.
            const std::size_t place =
                from >= searchedUntil ? firstContextFreePlace(text, from, end) : std::string_view::npos;
            contextFree = place != std::string_view::npos;
            end = contextFree ? place : end;
        }
        const std::string_view piece = text.substr(from, end - from);
        // Cut short when the run's time or heap ran out: the run ends with its error.
        if (!meter.add(piece.size()))
            break;
        if (mapping == ucasemap_utf8ToLower && piece == kCapitalSigma) {
            if (!append_charged(out, lowerSigma(text, from, meter)))
                break;
        } else {
            std::string mapped = mapPiece(piece, mapping);
            // ICU's buffer, at most a few times a piece, is the script's while it lasts.
            const heap::Charge held(mapped.capacity());
            if (!append_charged(out, mapped))
                break;
        }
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
    // Each end is scanned within the window; a white-space run longer than 2 GiB is not a
    // concern.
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
