#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmo::bundlewriter {

// SHA-256 of a whole buffer, written separately from the runtime's hasher on purpose.
std::array<uint8_t, 32> sha256(const uint8_t* bytes, size_t length);

}  // namespace velmo::bundlewriter
