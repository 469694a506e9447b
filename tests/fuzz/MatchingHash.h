#pragma once
// A bundle's bytes with the content hash in its header made to match the
// content, so that a mutation reaches the readers behind the hash check.
#include "runtime/format/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace velmo::fuzz {

// None when the bytes do not have a bundle's layout.
inline std::optional<std::vector<uint8_t>> withMatchingHash(const uint8_t* bundle, size_t length)
{
    auto layout = vesk::format::Layout::of(bundle, length);
    if (!layout.ok())
        return std::nullopt;
    std::vector<uint8_t> copy(bundle, bundle + length);
    const size_t hashed = layout.value().trailer_start - vesk::format::kHeaderSize;
    const auto digest = vesk::hash::Sha256::of(copy.data() + vesk::format::kHeaderSize, hashed);
    std::memcpy(copy.data() + 32, digest.data(), digest.size());
    return copy;
}

} // namespace velmo::fuzz
