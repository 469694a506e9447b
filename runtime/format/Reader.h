#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::format::image {

// Little-endian cursor over an untrusted byte range. The first failed read records its
// message and every later read returns zero or empty, so a caller reads a whole record and
// checks ok() once; loops over counts from the file test ok() each round.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int64_t i64();
    double f64();
    // u32 byte count, then that many bytes of UTF-8.
    std::string text();

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    void fail(std::string message);

    size_t position() const { return m_position; }
    size_t remaining() const { return m_length - m_position; }

private:
    bool take(size_t count, const uint8_t*& start);

    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position = 0;
    std::string m_error;
};

inline constexpr const char* kTruncated = "the bundle ends in the middle of a value";
inline constexpr const char* kBadName = "a name in the bundle is not valid UTF-8";

}  // namespace vesk::format::image
