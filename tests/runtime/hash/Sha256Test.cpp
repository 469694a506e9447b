/*
 * Checks the Sha256 wrapper against fixed digests, and checks that incremental update calls agree
 * with the one-shot Sha256::of. Two helpers turn text into a digest and a digest into lowercase
 * hex, so expectations compare as strings. The streaming test creates a hasher, feeds it pieces in
 * order and calls finish once at the end.
 */
#include "runtime/hash/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk::hash::Digest;
using vesk::hash::Sha256;

std::string hex(const Digest& digest)
{
    // Each byte becomes two characters, high nibble first. For example 0xA5 gives 'a' then '5', so
    // the output is twice as long as the digest.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

Digest of(const std::string& text)
{
    // The string's chars are read as bytes with the size passed through unchanged, so an empty
    // string hashes zero bytes.
    return Sha256::of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// FIPS 180-4 example vectors, plus lengths either side of the padding boundary.
TEST(Sha256, PublishedVectors)
{
    struct Row {
        std::string input;
        const char* digest;
    };
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Row& row : rows) {
        // The trace shows the input length rather than the input, because the long inputs would
        // flood the failure message.
        SCOPED_TRACE(row.input.size());
        EXPECT_EQ(hex(of(row.input)), row.digest);
    }
}

TEST(Sha256, MillionAs)
{
    EXPECT_EQ(hex(of(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Streaming in odd-sized pieces must match hashing in one go.
TEST(Sha256, PiecesMatchOneShot)
{
    std::string data;
    // The char cast wraps each value, so the data spans many byte values rather than readable
    // text.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(i * 7 + 3));
    // These sizes fall below, at and above the 64-byte SHA-256 block, so buffered bytes cross
    // block boundaries in several ways.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(piece);
        Sha256 hasher;
        for (size_t at = 0; at < data.size(); at += piece) {
            // The last piece is cut to what remains. For example, 1000 bytes in pieces of 63 give
            // fifteen full pieces and a final piece of 55.
            const size_t n = std::min(piece, data.size() - at);
            hasher.update(reinterpret_cast<const uint8_t*>(data.data()) + at, n);
        }
        EXPECT_EQ(hasher.finish(), of(data));
    }
}

}  // namespace
