/*
 * Reads little-endian integers, doubles and length-prefixed UTF-8 strings from a byte range. Every
 * accessor goes through take(), which checks the count against the bytes left and moves the cursor
 * forward. After fail() records an error, take() refuses every later read, so the accessors return
 * zero or empty from then on.
 */
#include "runtime/format/Reader.h"

#include "runtime/json/Utf8.h"

#include <bit>

namespace vesk::format::image {
namespace {

uint64_t littleEndian(const uint8_t* p, int size)
{
    uint64_t value = 0;
    // Builds the value starting from the highest-addressed byte, so the bytes 0x34 0x12 read with
    // size 2 give 0x1234.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

}  // namespace

void Reader::fail(std::string message)
{
    // Only the first failure is kept, so error() reports the cause and not a later effect of it.
    if (m_error.empty())
        m_error = std::move(message);
}

bool Reader::take(size_t count, const uint8_t*& start)
{
    if (!ok())
        return false;
    // Comparing against remaining() instead of adding count to m_position cannot wrap, even when
    // count is near the maximum of size_t.
    if (count > remaining()) {
        fail(kTruncated);
        return false;
    }
    start = m_bytes + m_position;
    m_position += count;
    return true;
}

uint8_t Reader::u8()
{
    const uint8_t* p = nullptr;
    return take(1, p) ? p[0] : 0;
}

uint16_t Reader::u16()
{
    const uint8_t* p = nullptr;
    return take(2, p) ? static_cast<uint16_t>(littleEndian(p, 2)) : 0;
}

uint32_t Reader::u32()
{
    const uint8_t* p = nullptr;
    return take(4, p) ? static_cast<uint32_t>(littleEndian(p, 4)) : 0;
}

int64_t Reader::i64()
{
    const uint8_t* p = nullptr;
    return take(8, p) ? static_cast<int64_t>(littleEndian(p, 8)) : 0;
}

double Reader::f64()
{
    const uint8_t* p = nullptr;
    // The eight bytes are reinterpreted as the bit pattern of a double, not converted numerically.
    return take(8, p) ? std::bit_cast<double>(littleEndian(p, 8)) : 0.0;
}

std::string Reader::text()
{
    const uint32_t count = u32();
    // take() checks the count against the bytes left before anything is allocated.
    const uint8_t* p = nullptr;
    if (!take(count, p))
        return {};
    std::string out(reinterpret_cast<const char*>(p), count);
    if (!json::utf8::valid(out)) {
        fail(kBadName);
        return {};
    }
    return out;
}

}  // namespace vesk::format::image
