#include "runtime/vm/TextSearch.h"

#include "runtime/vm/Value.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace vesk::vm {
namespace {

constexpr std::size_t kChunk = TextBudget::kWorkPerClockLook;

std::uint64_t word(const char* bytes)
{
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// Which byte of two differing words differs first in memory order, and last.
std::size_t firstDifference(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t diff = a ^ b;
    return static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                               : std::countl_zero(diff))
        / 8;
}

std::size_t lastDifference(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t diff = a ^ b;
    return 7
        - static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countl_zero(diff)
                                                                             : std::countr_zero(diff))
        / 8;
}

// How many leading bytes of a and b agree, at most n; eight at a time.
std::size_t commonPrefix(const char* a, const char* b, std::size_t n)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const std::uint64_t x = word(a + k), y = word(b + k);
        if (x != y)
            return k + firstDifference(x, y);
    }
    while (k < n && a[k] == b[k])
        ++k;
    return k;
}

// How many trailing bytes of a[0, n) and b[0, n) agree.
std::size_t commonSuffix(const char* a, const char* b, std::size_t n)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const std::uint64_t x = word(a + n - k - 8), y = word(b + n - k - 8);
        if (x != y)
            return k + 7 - lastDifference(x, y);
    }
    while (k < n && a[n - k - 1] == b[n - k - 1])
        ++k;
    return k;
}

// The start of the needle's maximal suffix in the byte order, or in the reverse order, and
// that suffix's period. Nothing when the run's time ran out.
std::optional<std::pair<std::size_t, std::size_t>> maximalSuffix(std::string_view x, bool reverse, WorkMeter& meter)
{
    const auto m = static_cast<std::ptrdiff_t>(x.size());
    std::ptrdiff_t start = -1, j = 0, k = 1, period = 1;
    while (j + k < m) {
        if (!meter.add(1))
            return std::nullopt;
        const auto a = static_cast<unsigned char>(x[static_cast<std::size_t>(j + k)]);
        const auto b = static_cast<unsigned char>(x[static_cast<std::size_t>(start + k)]);
        if (reverse ? a > b : a < b) {
            j += k;
            k = 1;
            period = j - start;
        } else if (a == b) {
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            start = j;
            j = start + 1;
            k = period = 1;
        }
    }
    return std::pair{static_cast<std::size_t>(start + 1), static_cast<std::size_t>(period)};
}

// Where the needle x and the text at y first differ in [i, m), or m; npos when the clock
// stopped the scan.
std::size_t scanRight(const char* x, const char* y, std::size_t i, std::size_t m, WorkMeter& meter)
{
    for (;;) {
        const std::size_t length = std::min(m - i, kChunk);
        const std::size_t same = commonPrefix(x + i, y + i, length);
        i += same;
        if (!meter.add(same + 1))
            return TextSearch::npos;
        if (same < length || i == m)
            return i;
    }
}

// Whether x and y agree in [low, high), compared from the high end; nothing when the clock
// stopped the scan.
std::optional<bool> scanLeft(const char* x, const char* y, std::size_t low, std::size_t high, WorkMeter& meter)
{
    for (std::size_t end = high; end > low;) {
        const std::size_t length = std::min(end - low, kChunk);
        const std::size_t same = commonSuffix(x + end - length, y + end - length, length);
        if (!meter.add(same + 1))
            return std::nullopt;
        if (same < length)
            return false;
        end -= length;
    }
    return true;
}

}  // namespace

// Each attempt compares the right part left to right, then the left part right to left.
// A mismatch at i in the right part shifts the needle past it: no occurrence starts
// between (the factorization is critical). A periodic needle that matched its right part
// shifts by the period and remembers how much of its start is known to match already.
std::size_t TextSearch::findFrom(std::string_view text, std::size_t from, WorkMeter& meter) const
{
    const char* x = m_needle.data();
    const std::size_t m = m_needle.size();
    std::size_t known = 0;
    for (std::size_t j = from; j + m <= text.size();) {
        const char* y = text.data() + j;
        const std::size_t i = scanRight(x, y, std::max(m_split, known), m, meter);
        if (i == npos)
            return npos;
        if (i < m) {
            j += i - m_split + 1;
            known = 0;
            continue;
        }
        const std::optional<bool> left = scanLeft(x, y, known, m_split, meter);
        if (!left)
            return npos;
        if (*left)
            return j;
        j += m_shift;
        if (m_periodic)
            known = m - m_shift;
    }
    return npos;
}

TextSearch::TextSearch(std::string_view needle) : m_needle(needle)
{
    if (needle.size() < 2)
        return;
    WorkMeter meter;
    const auto forward = maximalSuffix(needle, false, meter);
    const auto backward = forward ? maximalSuffix(needle, true, meter) : std::nullopt;
    if (!backward || !meter.flush()) {
        m_stopped = true;
        return;
    }
    std::tie(m_split, m_shift) = forward->first > backward->first ? *forward : *backward;
    m_periodic = m_split + m_shift <= needle.size() && std::memcmp(needle.data(), needle.data() + m_shift, m_split) == 0;
    if (!m_periodic)
        m_shift = std::max(m_split, needle.size() - m_split) + 1;
}

std::size_t TextSearch::find(std::string_view text, std::size_t from) const
{
    const std::size_t m = m_needle.size();
    if (!m_stopped && !charge_work(0))
        m_stopped = true;
    if (m_stopped || from > text.size() || text.size() - from < m)
        return npos;
    if (m == 0)
        return from;
    WorkMeter meter;
    std::size_t found = npos;
    if (m == 1) {
        // A chunk at a time, each charged to the clock.
        for (std::size_t at = from; at < text.size() && found == npos; at += kChunk) {
            const std::size_t length = std::min(kChunk, text.size() - at);
            if (const void* byte = std::memchr(text.data() + at, m_needle[0], length))
                found = static_cast<std::size_t>(static_cast<const char*>(byte) - text.data());
            if (!meter.add(found == npos ? length : found - at + 1))
                break;
        }
    } else {
        found = findFrom(text, from, meter);
    }
    // What is left uncharged goes to the clock too: a split makes many short searches.
    if (!meter.flush())
        m_stopped = true;
    return m_stopped ? npos : found;
}

}  // namespace vesk::vm
