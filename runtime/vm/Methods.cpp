/*
 * Implements the built-in methods that scripts call on texts, times, arrays, maps and series.
 * find_method turns a "receiver#method" name into an integer id taken from the VESK_METHODS list,
 * and call_method uses that id's range to pick one handler per receiver kind. A handler returns
 * nullopt when the method or receiver is not its own. It returns a failed result when
 * check_allocation refuses an allocation, and it returns stopped() when charge_work, a WorkMeter
 * or a charged append reports that the run's clock or heap gave out. Results that can grow are
 * sized and passed through tooLarge before they are built, and walks over elements charge their
 * work as they go.
 */
#include "runtime/vm/Methods.h"

#include "runtime/vm/Numbers.h"
#include "runtime/vm/SeriesEval.h"
#include "runtime/vm/TextSearch.h"
#include "runtime/vm/Unicode.h"
#include "runtime/vm/Vm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::vm {
namespace {

// One list feeds both the Id enum and the kMethods table, so a method's place in it is its id.
// call_method dispatches on id ranges, so the groups must stay in this order: text, time, array,
// map, series. The last method of each group (text#padLeft, time#dayOfYear, array#sortBy,
// map#values) marks where that group ends.
#define VESK_METHODS(M)                                                                       \
    M(text, len) M(text, trim) M(text, trimLeft) M(text, trimRight) M(text, upper)            \
    M(text, lower) M(text, reverse) M(text, find) M(text, contains) M(text, startsWith)       \
    M(text, endsWith) M(text, code) M(text, charAt) M(text, slice) M(text, split)             \
    M(text, repeat) M(text, replace) M(text, replaceAll) M(text, pad) M(text, padLeft)        \
    M(time, year) M(time, month) M(time, day) M(time, hour) M(time, minute) M(time, second)   \
    M(time, dayOfWeek) M(time, dayOfYear)                                                     \
    M(array, len) M(array, push) M(array, unshift) M(array, insert) M(array, pop)             \
    M(array, shift) M(array, remove) M(array, resize) M(array, fill) M(array, clear)          \
    M(array, copy) M(array, reverse) M(array, sort) M(array, slice) M(array, join)            \
    M(array, indexOf) M(array, contains) M(array, sum) M(array, min) M(array, max)            \
    M(array, minIndex) M(array, maxIndex) M(array, map) M(array, filter) M(array, find)       \
    M(array, any) M(array, all) M(array, reduce) M(array, sortBy)                             \
    M(map, len) M(map, get) M(map, set) M(map, has) M(map, delete) M(map, clear)              \
    M(map, keys) M(map, values)                                                               \
    M(series, sum) M(series, avg) M(series, highest) M(series, lowest) M(series, offset)      \
    M(series, changed) M(series, last) M(series, previous) M(series, length)                  \
    M(series, toArray)

// Ids count up in list order, starting at 0 with text_len. array_unknown comes after the last
// series id, so it is both the upper bound call_method accepts and the id given to any "array#"
// name that is not in the list.
enum class Id : int {
#define VESK_METHOD_ID(receiver, method) receiver##_##method,
    VESK_METHODS(VESK_METHOD_ID)
#undef VESK_METHOD_ID
    array_unknown,
};

struct Entry {
    std::string_view name;
    Id id;
};

// Built in the same order as Id, so kMethods[id].name is that id's name. array_unknown has no
// entry, and only series ids index the table in call_method.
constexpr Entry kMethods[] = {
#define VESK_METHOD_ENTRY(receiver, method) {#receiver "#" #method, Id::receiver##_##method},
    VESK_METHODS(VESK_METHOD_ENTRY)
#undef VESK_METHOD_ENTRY
};

using Result = std::optional<RuntimeResult<Value>>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- text helpers: positions count Unicode scalar values ----

bool isLead(char c)
{
    // True for every byte except a UTF-8 continuation byte (10xxxxxx), so both ASCII bytes and
    // lead bytes start a character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::int64_t charCount(std::string_view s)
{
    // Counts character starts. For example "héllo" is 6 bytes, since é takes two, and it counts as
    // 5.
    std::int64_t n = 0;
    for (char c : s)
        n += isLead(c);
    return n;
}

// Byte offset of character `position`, or s.size() when it is at or past the end.
std::size_t byteAt(std::string_view s, std::int64_t position)
{
    // A negative position is taken as 0. Example: in "héllo", position 2 first matches at byte 3,
    // because é occupies bytes 1 and 2.
    if (position <= 0)
        return 0;
    std::int64_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isLead(s[i])) {
            if (n == position)
                return i;
            ++n;
        }
    }
    return s.size();
}

// Expects `at` to be inside s. It returns the offset just past the continuation bytes that follow
// `at`, which is at + 1 for ASCII.
std::size_t charEnd(std::string_view s, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < s.size() && !isLead(s[end]))
        ++end;
    return end;
}

// Gives the code point of the character starting at byte `at`. An ASCII byte is returned as it is.
// Otherwise the lead byte's high bits choose a length of 2, 3 or 4, its masked low bits start the
// value, and each continuation byte shifts in six more bits.
char32_t decodeAt(std::string_view s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t end = charEnd(s, at);
    if (lead < 0x80)
        return lead;
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (0x7F >> (length + 1));
    // Stops at the next lead byte as well as at the expected length, so a cut-short sequence
    // yields fewer bits instead of reading into the next character.
    for (std::size_t i = at + 1; i < end && i < at + static_cast<std::size_t>(length); ++i)
        code = (code << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return code;
}

// A present Result carries a value or an error. nullopt is kept for "not this handler's method or
// receiver", so the two cases stay apart.
Result ok(Value value)
{
    return RuntimeResult<Value>(std::move(value));
}

Result fail(RuntimeError error)
{
    return RuntimeResult<Value>(std::move(error));
}

// What a method gives back once the run's clock or heap stopped it: nothing, for the run
// ends with its error (the overrun is noted, and the host call turns it into the error).
Result stopped()
{
    return ok(Value());
}

// The receiver itself when it is a text (texts never change), else a text of `s`.
Value sameText(Args args, std::string_view s)
{
    const Value& receiver = argument(args, 0);
    return receiver.isText() ? receiver : charged_text(s);
}

// The result of a text method that may grow: refused before it is built when too large.
std::optional<RuntimeError> tooLarge(const interp::Vm& vm, double bytes)
{
    // The size arrives as a double so that count-times-size products cannot wrap. Anything over
    // the cap is passed on as cap + 1, so check_allocation refuses it without converting a huge
    // double to size_t.
    if (bytes > static_cast<double>(interp::Vm::kMaxAllocationBytes))
        return vm.check_allocation(interp::Vm::kMaxAllocationBytes + 1);
    return vm.check_allocation(static_cast<std::size_t>(bytes));
}

// Appends `copies` copies of `piece` by doubling what it has appended: a few large copies
// instead of one per piece, each charged to the run's clock. False when the time ran out.
bool appendRepeated(std::string& out, std::string_view piece, std::size_t copies)
{
    // Example: piece "ab" with 5 copies gives a total of 10. The loop appends "ab", then copies 2
    // bytes (4 in all), then 4 (8), then min(8, 2) = 2 (10).
    constexpr std::size_t kLargestCopy = std::size_t{1} << 20;
    if (copies == 0 || piece.empty())
        return true;
    const std::size_t start = out.size();
    const std::size_t total = copies * piece.size();
    out.reserve(start + total);  // the copies below read the appended part: it must not move
    if (!append_charged(out, piece))
        return false;
    while (out.size() - start < total) {
        const std::size_t done = out.size() - start;
        // Each copy is bounded by what is already appended, by what remains and by 1 MiB, so every
        // charge_work call covers a bounded amount of work.
        const std::size_t length = std::min({done, total - done, kLargestCopy});
        if (!charge_work(length))
            return false;
        out.append(out.data() + start, length);
    }
    return true;
}

Result pad(Args args, std::string_view s, const interp::Vm& vm, bool left)
{
    const std::int64_t width = integer(args, 1);
    const std::int64_t length = charCount(s);
    // A width at or below the text's character count returns the receiver unchanged. This includes
    // negative widths.
    if (length >= width)
        return ok(sameText(args, s));
    const TextArgument fillArgument(args, 2);
    // The fill defaults to one space when the third argument is absent.
    const std::string_view fill = argument(args, 2).isNone() ? std::string_view(" ") : fillArgument.view();
    const std::int64_t fillLength = charCount(fill);
    if (fillLength == 0)
        return ok(sameText(args, s));  // an empty fill can never reach the width
    // Whole copies of the fill are used, so the result can pass the width. Example: "ab" with
    // width 5 and fill "xy" gives ceil(3 / 2) = 2 copies, producing "abxyxy".
    const double copies = std::ceil((static_cast<double>(width) - static_cast<double>(length)) / static_cast<double>(fillLength));
    if (auto error = tooLarge(vm, copies * static_cast<double>(fill.size()) + static_cast<double>(s.size())))
        return fail(std::move(*error));
    std::string out;
    out.reserve(static_cast<std::size_t>(copies) * fill.size() + s.size());
    // For pad the text comes first and then the fill; for padLeft the fill comes first and the
    // text last. Any charged append that fails ends the call as stopped.
    if ((!left && !append_charged(out, s)) || !appendRepeated(out, fill, static_cast<std::size_t>(copies))
        || (left && !append_charged(out, s)))
        return stopped();
    return ok(Value::text(std::move(out)));
}

// The non-overlapping occurrences of a non-empty needle; nothing when the clock stopped
// the count.
std::optional<std::size_t> occurrences(std::string_view s, const TextSearch& search, std::size_t length)
{
    std::size_t count = 0;
    // Each search resumes just past the previous match, so matches never overlap. Example: "aaaa"
    // with needle "aa" counts 2.
    for (std::size_t at = search.find(s); at != TextSearch::npos; at = search.find(s, at + length))
        ++count;
    if (search.stopped())
        return std::nullopt;
    return count;
}

Result split(Args args, std::string_view s, const interp::Vm& vm)
{
    const TextArgument separatorArgument(args, 1);
    const std::string_view separator = separatorArgument;
    // An empty text with a non-empty separator is not caught here. It counts 0 occurrences, so it
    // gives one piece, the empty text.
    if (s.empty() && separator.empty())
        return ok(Value::array(std::vector<Value>{}));
    const TextSearch search(separator);
    // Count first: splitting a large text into characters makes many small objects.
    std::size_t pieces = 0;
    if (separator.empty()) {
        pieces = static_cast<std::size_t>(charCount(s));
    } else if (auto found = occurrences(s, search, separator.size())) {
        pieces = *found + 1;
    } else {
        return stopped();
    }
    // Charged at an estimate of 96 bytes per piece plus the text's bytes, and checked before any
    // piece is built.
    if (auto error = tooLarge(vm, static_cast<double>(pieces) * 96.0 + static_cast<double>(s.size())))
        return fail(std::move(*error));
    std::vector<Value> items;
    items.reserve(pieces);
    WorkMeter meter;
    // Example: "a,b,,c" split on "," counts 3 separators, so it makes 4 pieces: "a", "b", "" and
    // "c". With an empty separator each piece is one character.
    for (std::size_t start = 0; items.size() < pieces;) {
        std::size_t end = s.size();  // the last piece is the rest
        if (separator.empty()) {
            end = charEnd(s, start);
        } else if (items.size() + 1 < pieces) {
            end = search.find(s, start);
            if (end == TextSearch::npos)
                return stopped();  // found when counted: the clock stopped this search
        }
        items.push_back(charged_text(s.substr(start, end - start)));
        if (!meter.add(1 + end - start))
            return stopped();
        // With an empty separator, start moves straight to the next character.
        start = end + separator.size();
    }
    return ok(Value::array(std::move(items)));
}

Result replace(Args args, std::string_view s, const interp::Vm& vm, bool all)
{
    const TextArgument fromArgument(args, 1);
    const TextArgument toArgument(args, 2);
    const std::string_view from = fromArgument;
    const std::string_view to = toArgument;
    const TextSearch search(from);
    const std::size_t first = search.find(s);
    // replace changes only the first match, so one hit is enough.
    std::size_t count = first == TextSearch::npos ? 0 : 1;
    if (all && from.empty()) {
        // The empty needle is replaced once before each character and once at the end, which gives
        // character count + 1 replacements.
        count = static_cast<std::size_t>(charCount(s)) + 1;
    } else if (all && count > 0) {
        const auto found = occurrences(s, search, from.size());
        count = found.value_or(0);
    }
    if (search.stopped())
        return stopped();
    if (count == 0)
        return ok(sameText(args, s));
    const double bytes = static_cast<double>(s.size()) + static_cast<double>(count) * static_cast<double>(to.size());
    if (auto error = tooLarge(vm, bytes))
        return fail(std::move(*error));
    std::string out;
    out.reserve(s.size() - std::min(s.size(), count * from.size()) + count * to.size());
    std::size_t start = 0;
    // Example: "ab".replaceAll("", "-") has count 3. Round 0 inserts at 0. Rounds 1 and 2 take
    // charEnd, giving 1 and then 2, and copy "a" and then "b" before each "-". The empty tail is
    // then appended, producing "-a-b-".
    for (std::size_t done = 0; done < count; ++done) {
        // The empty needle is found before every character and at the end.
        std::size_t at = first;
        if (done > 0)
            at = from.empty() ? charEnd(s, start) : search.find(s, start);
        if (at == TextSearch::npos)
            break;
        if (!append_charged(out, s.substr(start, at - start)) || !append_charged(out, to))
            return stopped();
        // For the empty needle start stays at `at`. The character there is then copied in the next
        // round, ahead of the next insertion.
        start = from.empty() ? at : at + from.size();
    }
    if (!append_charged(out, s.substr(start)))
        return stopped();
    return ok(Value::text(std::move(out)));
}

Result textMethod(Id id, Args args, const interp::Vm& vm)
{
    // Every text method runs through here. Ids outside the text group fall to default and return
    // nullopt.
    const TextArgument receiver(args, 0);
    const std::string_view s = receiver;
    // Every text method reads its receiver at least once.
    if (!charge_work(s.size()))
        return stopped();
    switch (id) {
    case Id::text_len:
        return ok(Value::integer(charCount(s)));
    case Id::text_trim:
    case Id::text_trimLeft:
    case Id::text_trimRight: {
        const std::string_view trimmed = trim_white_space(s);
        // A text made only of white space gives "" for all three variants. For example, "  x"
        // trimmed on the right stays "  x", while "   " gives "" even for trimLeft.
        if (trimmed.empty())
            return ok(Value::text(std::string()));
        // The byte offset where the trimmed view starts inside s; it is used to keep one side's
        // white space.
        const std::size_t start = static_cast<std::size_t>(trimmed.data() - s.data());
        if (id == Id::text_trim)
            return ok(charged_text(trimmed));
        if (id == Id::text_trimLeft)
            return ok(charged_text(s.substr(start)));
        return ok(charged_text(s.substr(0, start + trimmed.size())));
    }
    case Id::text_upper:
        return ok(Value::text(to_upper(s)));
    case Id::text_lower:
        return ok(Value::text(to_lower(s)));
    case Id::text_reverse: {
        if (!room_for(s.size()))
            return stopped();
        std::string out;
        out.reserve(s.size());
        WorkMeter meter;
        std::size_t end = s.size();
        // Walks back from the end to each lead byte and appends whole characters, so multibyte
        // sequences keep their byte order. Example: "héllo" becomes "olléh".
        while (end > 0) {
            std::size_t start = end - 1;
            while (start > 0 && !isLead(s[start]))
                --start;
            out.append(s.substr(start, end - start));
            if (!meter.add(end - start))
                return stopped();
            end = start;
        }
        return ok(Value::text(std::move(out)));
    }
    case Id::text_find: {
        const TextArgument needle(args, 1);
        const std::size_t found = TextSearch(needle).find(s);
        if (found == TextSearch::npos)
            return ok(Value::integer(-1));
        // Turns the byte offset of the match into a character index by counting the characters
        // before it. A missing needle gives -1.
        return ok(Value::integer(charCount(s.substr(0, found))));
    }
    case Id::text_contains: {
        const TextArgument needle(args, 1);
        return ok(Value::boolean(TextSearch(needle).find(s) != TextSearch::npos));
    }
    case Id::text_startsWith:
        return ok(Value::boolean(s.starts_with(TextArgument(args, 1).view())));
    case Id::text_endsWith:
        return ok(Value::boolean(s.ends_with(TextArgument(args, 1).view())));
    case Id::text_code:
    case Id::text_charAt: {
        const std::size_t at = byteAt(s, integer(args, 1));
        // A position at or past the end gives code 0 or an empty text.
        if (at >= s.size())
            return ok(id == Id::text_code ? Value::integer(0) : Value::text(std::string()));
        if (id == Id::text_code)
            return ok(Value::integer(decodeAt(s, at)));
        return ok(Value::text(std::string(s.substr(at, charEnd(s, at) - at))));
    }
    case Id::text_slice: {
        const std::int64_t length = charCount(s);
        // Both bounds are clamped to [0, length], and the end defaults to the length. Example:
        // "héllo".slice(1, 3) gives "él", while slice(3, 1) gives "".
        const std::int64_t start = std::clamp<std::int64_t>(integer(args, 1), 0, length);
        const Value& endArg = argument(args, 2);
        const std::int64_t end = endArg.isNone() ? length : std::clamp<std::int64_t>(integer(args, 2), 0, length);
        if (end <= start)
            return ok(Value::text(std::string()));
        const std::size_t from = byteAt(s, start);
        const std::size_t to = byteAt(s, end);
        return ok(charged_text(s.substr(from, to - from)));
    }
    case Id::text_split:
        return split(args, s, vm);
    case Id::text_repeat: {
        // A negative count is taken as 0 and yields the empty text.
        const std::int64_t count = std::max<std::int64_t>(integer(args, 1), 0);
        if (auto error = tooLarge(vm, static_cast<double>(count) * static_cast<double>(s.size())))
            return fail(std::move(*error));
        std::string out;
        if (!appendRepeated(out, s, static_cast<std::size_t>(count)))
            return stopped();
        return ok(Value::text(std::move(out)));
    }
    case Id::text_replace:
        return replace(args, s, vm, false);
    case Id::text_replaceAll:
        return replace(args, s, vm, true);
    case Id::text_pad:
        return pad(args, s, vm, false);
    case Id::text_padLeft:
        return pad(args, s, vm, true);
    default:
        return std::nullopt;
    }
}

// ---- time: proleptic Gregorian fields of milliseconds since 1970, no zone ----

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Turns a day count, where 0 is 1970-01-01, into a calendar date. The count is split into 400-year
// eras of 146097 days, which repeat exactly under Gregorian rules. Inside an era, years are
// counted from March, so the leap day falls at the end of the year. Example: z = 0 gives era 4,
// doe 135080, yoe 369, doy 306 and mp 10, so m = 1, d = 1 and the year is 1969 + 1 = 1970.
CivilDate civilFromDays(std::int64_t z)
{
    z += 719468;
    // Floor division, so negative day counts land in the earlier era instead of truncating toward
    // zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March: 0 is March and 10 is January.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year of a March-based year.
    return {y + (m <= 2), m, d};
}

bool isLeap(std::int64_t y)
{
    // Example: 2024 and 2000 are leap years; 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // Rounds the quotient down instead of toward zero. Example: floorDiv(-1, 86400000) gives q = 0
    // with a non-zero remainder and differing signs, so the result is -1.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

Result timeMethod(Id id, Args args)
{
    const std::int64_t ms = integer_of(argument(args, 0));
    // Example: ms = -1 gives day -1, which is 1969-12-31. msOfDay becomes 86399999, which is hour
    // 23, minute 59, second 59.
    const std::int64_t days = floorDiv(ms, 86'400'000);
    // The remainder, not ms - days * 86,400,000: near the smallest int that product overflows.
    std::int64_t msOfDay = ms % 86'400'000;
    if (msOfDay < 0)
        msOfDay += 86'400'000;
    const CivilDate date = civilFromDays(days);
    switch (id) {
    case Id::time_year: return ok(Value::integer(date.year));
    case Id::time_month: return ok(Value::integer(date.month));
    case Id::time_day: return ok(Value::integer(date.day));
    case Id::time_hour: return ok(Value::integer(msOfDay / 3'600'000));
    case Id::time_minute: return ok(Value::integer(msOfDay / 60'000 % 60));
    case Id::time_second: return ok(Value::integer(msOfDay / 1000 % 60));
    case Id::time_dayOfWeek: {
        // 1970-01-01 was a Thursday (4).
        std::int64_t weekday = (days + 4) % 7;
        return ok(Value::integer(weekday < 0 ? weekday + 7 : weekday));
    }
    case Id::time_dayOfYear: {
        static constexpr unsigned kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        // kBefore holds the days before each month in a common year. Example: 2024-03-01 gives 59
        // + 1 + 1 = 61.
        const unsigned leap = date.month > 2 && isLeap(date.year) ? 1 : 0;
        return ok(Value::integer(kBefore[date.month - 1] + date.day + leap));
    }
    default:
        return std::nullopt;
    }
}

// ---- arrays ----

// Keeps the heap meter in step with an element buffer that may have grown.
void accountGrowth(Array& array, std::size_t capacityBefore)
{
    // Only capacity gained since `capacityBefore` is charged to the array, so shrinking or reusing
    // capacity charges nothing.
    if (array.items.capacity() > capacityBefore)
        array.account((array.items.capacity() - capacityBefore) * sizeof(Value));
}

Value newLength(const Array& array)
{
    return Value::integer(static_cast<std::int64_t>(array.items.size()));
}

// The three flags choose among min, max, minIndex and maxIndex. Non-numeric elements are skipped.
// The value forms give NaN when no element is numeric and skip NaN values. The index forms give -1
// when no element is numeric.
Result numericExtreme(const std::vector<Value>& items, bool wantMin, bool wantIndex)
{
    bool any = false;
    bool anyReal = false;
    double best = wantMin ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    double chosen = 0;
    std::int64_t chosenIndex = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isNumeric())
            continue;
        const double x = number_of(items[i]);
        if (wantIndex) {
            // The comparison is strict, so ties keep the earlier index. Example: [3, 1, 1] gives
            // minIndex 1.
            if (chosenIndex < 0 || (wantMin ? x < chosen : x > chosen)) {
                chosen = x;
                chosenIndex = static_cast<std::int64_t>(i);
            }
            continue;
        }
        any = true;
        if (std::isnan(x))
            continue;
        anyReal = true;
        best = wantMin ? std::min(best, x) : std::max(best, x);
    }
    if (wantIndex)
        return ok(Value::integer(chosenIndex));
    if (!any)
        return ok(Value::number(kNaN));
    // Every numeric element NaN leaves the infinity the search started from.
    (void)anyReal;
    return ok(Value::number(best));
}

Result arrayMethod(Id id, Args args, Host& host, interp::Vm& vm)
{
    const Value& receiver = argument(args, 0);
    // A receiver that is not an array gives the empty value, not nullopt.
    if (!receiver.isArray())
        return ok(Value());
    Array& array = receiver.arrayValue();
    auto& items = array.items;
    // The arguments after the receiver, as the higher-order methods take them. An empty args gives
    // an empty span.
    const Args own = args.subspan(std::min<std::size_t>(1, args.size()));
    // Every method but these few walks, moves, copies or frees the elements.
    const bool constantTime = id == Id::array_len || id == Id::array_push || id == Id::array_pop;
    if (!constantTime && !charge_work(items.size()))
        return stopped();
    switch (id) {
    case Id::array_len:
        return ok(newLength(array));
    case Id::array_push:
    case Id::array_unshift:
    case Id::array_insert: {
        // Checks room for one Value before inserting. The capacity actually gained is charged to
        // the array after the insert.
        if (auto error = vm.check_allocation(sizeof(Value)))
            return fail(std::move(*error));
        const std::size_t before = items.capacity();
        if (id == Id::array_push) {
            items.push_back(argument(args, 1));
        } else if (id == Id::array_unshift) {
            items.insert(items.begin(), argument(args, 1));
        } else {
            // The position is clamped into [0, size]. Example: insert(-3, x) goes to the front,
            // and any position past the end appends.
            const auto at = std::clamp<std::int64_t>(integer(args, 1), 0, static_cast<std::int64_t>(items.size()));
            items.insert(items.begin() + at, argument(args, 2));
        }
        accountGrowth(array, before);
        return ok(newLength(array));
    }
    case Id::array_pop: {
        if (items.empty())
            return ok(Value());
        Value last = std::move(items.back());
        items.pop_back();
        return ok(std::move(last));
    }
    case Id::array_shift: {
        if (items.empty())
            return ok(Value());
        Value first = std::move(items.front());
        items.erase(items.begin());
        return ok(std::move(first));
    }
    case Id::array_remove: {
        const std::int64_t at = std::max<std::int64_t>(integer(args, 1), 0);
        // The count defaults to 1 when the argument is not an integer.
        const auto count = argument(args, 2).as_int().value_or(1);
        // Removes at most the elements available from `at`. Example: [a, b, c, d].remove(1, 10)
        // removes b, c and d and returns 1. A count below 1 or a start past the end changes
        // nothing.
        if (count >= 1 && static_cast<std::uint64_t>(at) < items.size()) {
            const std::uint64_t available = items.size() - static_cast<std::uint64_t>(at);
            const auto n = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), available));
            items.erase(items.begin() + at, items.begin() + at + n);
        }
        return ok(newLength(array));
    }
    case Id::array_resize: {
        // A negative size is taken as 0. Growth is checked against the allocation cap and charged
        // before anything changes.
        const std::int64_t size = std::max<std::int64_t>(integer(args, 1), 0);
        if (static_cast<std::uint64_t>(size) > items.size()) {
            const std::size_t growth = static_cast<std::size_t>(size) - items.size();
            if (auto error = tooLarge(vm, static_cast<double>(growth) * sizeof(Value)))
                return fail(std::move(*error));
            if (!charge_work(growth))
                return stopped();
        }
        const std::size_t before = items.capacity();
        // Shrinking, or keeping the same size, truncates at once and charges nothing further.
        if (static_cast<std::size_t>(size) <= items.size()) {
            items.resize(static_cast<std::size_t>(size));
            return ok(Value::integer(size));
        }
        // Grown a chunk at a time, each charged to the clock (see append_charged).
        items.reserve(static_cast<std::size_t>(size));
        accountGrowth(array, before);
        while (items.size() < static_cast<std::size_t>(size)) {
            const std::size_t chunk = std::min(static_cast<std::size_t>(size) - items.size(), TextBudget::kWorkPerClockLook);
            items.resize(items.size() + chunk);
            if (!charge_work(chunk))
                return stopped();
        }
        return ok(Value::integer(size));
    }
    case Id::array_fill:
        // Every element gets the same value. The method returns the empty value, not the array.
        for (Value& item : items)
            item = argument(args, 1);
        return ok(Value());
    case Id::array_clear:
        items.clear();
        return ok(Value());
    case Id::array_copy:
    case Id::array_reverse:
    case Id::array_sort:
    case Id::array_slice: {
        // The check covers a copy of the whole array for all four methods, slice included.
        if (auto error = vm.check_allocation(items.size() * sizeof(Value)))
            return fail(std::move(*error));
        if (id == Id::array_copy || id == Id::array_reverse) {
            auto copy = id == Id::array_copy ? copy_charged(items.begin(), items.end())
                                             : copy_charged(items.rbegin(), items.rend());
            return copy ? ok(Value::array(std::move(*copy))) : stopped();
        }
        if (id == Id::array_sort) {
            std::vector<double> keys;
            // The numeric key of each element is taken once, before sorting. sort_by_keys then
            // reorders the elements by the order stable_order gives those keys.
            if (!room_for(items.size() * kSortBytesPerItem))
                return stopped();
            keys.reserve(items.size());
            WorkMeter meter;
            for (const Value& item : items) {
                keys.push_back(number_of(item));
                if (!meter.add(1))
                    return stopped();
            }
            auto sorted = sort_by_keys(items, keys);
            if (!sorted)
                return stopped();
            return ok(Value::array(std::move(*sorted)));
        }
        const auto length = static_cast<std::int64_t>(items.size());
        const std::int64_t start = std::clamp<std::int64_t>(integer(args, 1), 0, length);
        const Value& endArg = argument(args, 2);
        // An end that is given but is not an integer is taken as 0, which makes the slice empty.
        const std::int64_t end = endArg.isNone() ? length : std::clamp<std::int64_t>(endArg.as_int().value_or(0), 0, length);
        if (end <= start)
            return ok(Value::array(std::vector<Value>{}));
        auto slice = copy_charged(items.begin() + start, items.begin() + end);
        return slice ? ok(Value::array(std::move(*slice))) : stopped();
    }
    case Id::array_join: {
        std::string out;
        join_texts(out, items, text(args, 1));  // an overrun ends the run
        return ok(Value::text(std::move(out)));
    }
    case Id::array_indexOf:
    case Id::array_contains: {
        const Value& wanted = argument(args, 1);
        std::int64_t found = -1;
        // Returns the first equal element's index, or -1. contains reports whether that index was
        // found.
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Each comparison charges its own work; this stops the search once one ran out.
            if (!charge_work(0))
                return stopped();
            if (items[i].equals(wanted)) {
                found = static_cast<std::int64_t>(i);
                break;
            }
        }
        return ok(id == Id::array_indexOf ? Value::integer(found) : Value::boolean(found >= 0));
    }
    case Id::array_sum: {
        bool any = false;
        double sum = 0;
        // Non-numeric elements are skipped, but a NaN element makes the sum NaN. An array with no
        // numeric element gives NaN.
        for (const Value& item : items) {
            if (item.isNumeric()) {
                any = true;
                sum += number_of(item);
            }
        }
        return ok(Value::number(any ? sum : kNaN));
    }
    case Id::array_min: return numericExtreme(items, true, false);
    case Id::array_max: return numericExtreme(items, false, false);
    case Id::array_minIndex: return numericExtreme(items, true, true);
    case Id::array_maxIndex: return numericExtreme(items, false, true);
    // The callback methods get the arguments without the receiver and run through higher_order
    // with the host and VM.
    case Id::array_map: return higher_order("map", array, own, vm, host);
    case Id::array_filter: return higher_order("filter", array, own, vm, host);
    case Id::array_find: return higher_order("find", array, own, vm, host);
    case Id::array_any: return higher_order("any", array, own, vm, host);
    case Id::array_all: return higher_order("all", array, own, vm, host);
    case Id::array_reduce: return higher_order("reduce", array, own, vm, host);
    case Id::array_sortBy: return higher_order("sortBy", array, own, vm, host);
    default:
        // array_unknown, and any array id not listed above, gives the empty value, so an unknown
        // "array#" name still yields a result.
        return ok(Value());
    }
}

// ---- maps ----

Result mapMethod(Id id, Args args, const interp::Vm& vm)
{
    const Value& receiver = argument(args, 0);
    // A receiver that is not a map gives nullopt, unlike the array handler.
    if (!receiver.isMap())
        return std::nullopt;
    Map& map = receiver.mapValue();
    auto& entries = map.entries;
    // Only clear, keys and values touch every entry, so only they charge the map's size up front.
    const bool walks = id == Id::map_clear || id == Id::map_keys || id == Id::map_values;
    if (walks && !charge_work(entries.size()))
        return stopped();
    switch (id) {
    case Id::map_len:
        return ok(Value::integer(static_cast<std::int64_t>(entries.size())));
    case Id::map_get: {
        const auto found = entries.find(text(args, 1));
        return ok(found == entries.end() ? Value() : found->second);
    }
    case Id::map_set: {
        std::string key;
        // The key is the argument's display text, so any value can serve as a key. The key's bytes
        // plus a fixed per-entry cost are checked before the entry is stored.
        if (!argument(args, 1).appendDisplay(key))
            return ok(Value());  // over the run's text budget: the call ends with its error
        const std::size_t bytes = key.size() + kMapEntryBytes;
        if (auto error = vm.check_allocation(bytes))
            return fail(std::move(*error));
        map.set(std::move(key), argument(args, 2));
        return ok(Value());
    }
    case Id::map_has:
        return ok(Value::boolean(entries.contains(text(args, 1))));
    case Id::map_delete:
        // Returns whether an entry was removed.
        return ok(Value::boolean(map.erase(text(args, 1))));
    case Id::map_clear:
        map.clear();
        return ok(Value());
    case Id::map_keys:
    case Id::map_values: {
        if (auto error = vm.check_allocation(entries.size() * kMapEntryBytes))
            return fail(std::move(*error));
        std::vector<Value> out;
        out.reserve(entries.size());
        WorkMeter meter;
        for (const auto& [key, value] : entries) {
            // keys makes a new text for each key and charges its length; values takes each stored
            // value.
            out.push_back(id == Id::map_keys ? Value::text(key) : value);
            if (!meter.add(1 + (id == Id::map_keys ? key.size() : 0)))
                return stopped();
        }
        return ok(Value::array(std::move(out)));
    }
    default:
        return std::nullopt;
    }
}

// ---- series ----

double valueAt(std::span<const double> values, std::int64_t index)
{
    // Bars outside the evaluated values read as NaN.
    if (index < 0 || static_cast<std::uint64_t>(index) >= values.size())
        return kNaN;
    return values[static_cast<std::size_t>(index)];
}

Result seriesMethod(Id id, std::string_view name, Args args, Host& host, interp::Vm& vm)
{
    const Value& receiver = argument(args, 0);
    if (!receiver.isSeries())
        return std::nullopt;
    switch (id) {
    case Id::series_sum:
    case Id::series_avg:
    case Id::series_highest:
    case Id::series_lowest:
    case Id::series_offset:
    case Id::series_changed: {
        // These six methods return a new indicator series named by the part after '#'. For example
        // "series#highest" makes "highest", with the receiver as input and the first argument as
        // its number.
        const std::string_view method = name.substr(name.find('#') + 1);
        return ok(Value::series(Series::indicator(std::string(method), {receiver.seriesRef()}, {number(args, 1)}, 0)));
    }
    case Id::series_last:
    case Id::series_previous: {
        auto values = vm.series_values(receiver.seriesValue(), host);
        if (!values)
            return fail(values.error());
        const std::int64_t bar = host.bar_index();
        // last reads the current bar and previous reads the bar before it. At bar 0, previous is
        // NaN.
        return ok(Value::number(valueAt(values.value(), id == Id::series_last ? bar : bar - 1)));
    }
    case Id::series_length:
        return ok(Value::integer(static_cast<std::int64_t>(host.bars().barCount())));
    case Id::series_toArray: {
        // A negative count gives an empty array.
        const std::int64_t count = std::max<std::int64_t>(integer(args, 1), 0);
        if (auto error = tooLarge(vm, static_cast<double>(count) * sizeof(Value)))
            return fail(std::move(*error));
        auto evaluated = vm.series_values(receiver.seriesValue(), host);
        if (!evaluated)
            return fail(evaluated.error());
        const std::span<const double> values = evaluated.value();
        const std::int64_t bar = host.bar_index();
        if (!charge_work(static_cast<std::size_t>(count)))
            return stopped();
        std::vector<Value> out;
        out.reserve(static_cast<std::size_t>(count));
        WorkMeter meter;
        for (std::int64_t i = 0; i < count; ++i) {
            // Newest first. Example: at bar 2 with count 4 the result is [v2, v1, v0, NaN].
            out.push_back(Value::number(valueAt(values, bar - i)));
            if (!meter.add(1))
                return stopped();
        }
        return ok(Value::array(std::move(out)));
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

int find_method(std::string_view name)
{
    // A linear scan over the full "receiver#method" names. Example: "text#len" gives 0.
    for (const Entry& entry : kMethods) {
        if (entry.name == name)
            return static_cast<int>(entry.id);
    }
    // Unlisted array names map to array_unknown. Every other unknown name gives -1, which
    // call_method answers with nullopt.
    if (name.starts_with("array#"))
        return static_cast<int>(Id::array_unknown);
    return -1;
}

std::optional<RuntimeResult<Value>> call_method(int method, Args args, Host& host, interp::Vm& vm)
{
    // Rejects -1 and any id past array_unknown before the cast to Id.
    if (method < 0 || method > static_cast<int>(Id::array_unknown))
        return std::nullopt;
    const auto id = static_cast<Id>(method);
    // Each comparison relies on the group order in VESK_METHODS. Ids fall through the groups from
    // text to series.
    if (id <= Id::text_padLeft)
        return textMethod(id, args, vm);
    if (id <= Id::time_dayOfYear)
        return timeMethod(id, args);
    if (id <= Id::array_sortBy || id == Id::array_unknown)
        return arrayMethod(id, args, host, vm);
    if (id <= Id::map_values)
        return mapMethod(id, args, vm);
    // Only series ids reach this line, and for them kMethods[method] is the same entry as the id.
    return seriesMethod(id, kMethods[method].name, args, host, vm);
}

std::optional<RuntimeResult<Value>> method_call(std::string_view name, Args args, Host& host, interp::Vm& vm)
{
    // An unknown name finds -1 and so returns nullopt.
    return call_method(find_method(name), args, host, vm);
}

std::optional<std::vector<Value>> sort_by_keys(const std::vector<Value>& items, const std::vector<double>& keys)
{
    // A missing order, or a WorkMeter that runs out while copying, gives nullopt. Callers take
    // either one as a stopped run.
    const auto order = stable_order(keys);
    if (!order)
        return std::nullopt;
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    WorkMeter meter;
    for (std::size_t i : *order) {
        sorted.push_back(items[i]);
        if (!meter.add(1))
            return std::nullopt;
    }
    return sorted;
}

}  // namespace vesk::vm
