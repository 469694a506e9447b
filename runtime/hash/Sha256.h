#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::hash {

using Digest = std::array<uint8_t, 32>;

// Streaming SHA-256 (FIPS 180-4). update() takes pieces of any size; finish() pads and
// returns the digest, after which the hasher must not be used again.
class Sha256 {
public:
    Sha256();

    void update(const uint8_t* bytes, size_t length);
    Digest finish();

    // One-shot convenience.
    static Digest of(const uint8_t* bytes, size_t length);

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_filled = 0;
    uint64_t m_total = 0;
};

}  // namespace vesk::hash
