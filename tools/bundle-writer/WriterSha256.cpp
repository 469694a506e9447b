/*
 * Computes the SHA-256 digest of a whole buffer in one call: sha256 copies the input, pads it to a
 * multiple of 64 bytes, runs the 64-round compression over each block and writes the eight state
 * words out big-endian. No state outlives a call; ror and the round-constant table are private
 * helpers.
 */
#include "tools/bundle-writer/WriterSha256.h"

#include <vector>

namespace velmo::bundlewriter {
namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Rotate right; n must be 1 to 31, since a shift by 32 is undefined, and every call here passes 2
// to 25.
uint32_t ror(uint32_t x, unsigned n) { return (x >> n) | (x << (32u - n)); }

}  // namespace

std::array<uint8_t, 32> sha256(const uint8_t* bytes, size_t length)
{
    // Pad a copy of the whole message: simple beats fast for test bundles.
    std::vector<uint8_t> m(bytes, bytes + length);
    m.push_back(0x80);
    // Zero-pad until the length is 8 short of a block boundary: 3 input bytes become 4 with the
    // marker, then 56, and the 8-byte length makes one 64-byte block; 56 input bytes need two
    // blocks.
    while (m.size() % 64 != 56)
        m.push_back(0);
    const uint64_t bitLength = static_cast<uint64_t>(length) * 8;
    // The message length in bits goes in big-endian, most significant byte first.
    for (int shift = 56; shift >= 0; shift -= 8)
        m.push_back(static_cast<uint8_t>(bitLength >> shift));

    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[64];
        for (int t = 0; t < 64; ++t) {
            if (t < 16) {
                const uint8_t* p = &m[block + 4 * static_cast<size_t>(t)];
                w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
            } else {
                const uint32_t sigma0 = ror(w[t - 15], 7) ^ ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
                const uint32_t sigma1 = ror(w[t - 2], 17) ^ ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
                w[t] = sigma1 + w[t - 7] + sigma0 + w[t - 16];
            }
        }
        uint32_t v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = h[i];
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = v[7] + (ror(v[4], 6) ^ ror(v[4], 11) ^ ror(v[4], 25))
                                + ((v[4] & v[5]) ^ (~v[4] & v[6])) + K[t] + w[t];
            const uint32_t t2 = (ror(v[0], 2) ^ ror(v[0], 13) ^ ror(v[0], 22))
                                + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
            // Shifting a..g down into b..h leaves v[4] holding the old d, so the next line forms
            // the new e as d + t1.
            for (int i = 7; i > 0; --i)
                v[i] = v[i - 1];
            v[4] += t1;
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
    std::array<uint8_t, 32> digest{};
    // Each state word goes out big-endian: byte 5 is h[1] shifted right by 16.
    for (int i = 0; i < 32; ++i)
        digest[static_cast<size_t>(i)] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace velmo::bundlewriter
