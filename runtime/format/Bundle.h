#pragma once

#include "runtime/format/Image.h"
#include "runtime/format/InputSchema.h"
#include "runtime/format/Manifest.h"
#include "runtime/hash/Sha256.h"
#include "runtime/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::format {

inline constexpr size_t kHeaderSize = 64;
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr uint16_t kCompressedFlag = 0x0002;
inline constexpr uint32_t kMaxResourceBytes = 4 * 1024 * 1024;

// Where the six sections lie in a file whose header passed its checks.
struct Layout {
    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t length() const { return end - start; }
    };
    Range manifest;
    Range input_schema;
    Range image;
    Range resources;
    Range text;
    uint64_t trailer_start = 0;
    uint64_t trailer_length = 0;
    uint16_t flags = 0;
    bool indicator = false;  // magic "VLI1"

    static Result<Layout> of(const uint8_t* bytes, size_t length);
};

struct Resource {
    std::string name;
    std::string info;
    std::vector<uint8_t> data;
    friend bool operator==(const Resource&, const Resource&) = default;
};

// A read and verified bundle. Everything is copied out of the input bytes.
struct Bundle {
    std::string kind;  // "indicator" or "bot", from the magic, never from the manifest
    Manifest manifest;
    InputSchema schema;
    Image image;
    std::vector<Resource> resources;
    std::optional<std::string> text;
    std::vector<uint8_t> trailer;
    json::Json manifest_json;
    json::Json schema_json;
    hash::Digest hash{};
};

// Reads and verifies a whole bundle; fails with the first problem's message.
Result<Bundle> read(const uint8_t* bytes, size_t length);

// Reads a resource section: a u32 count, then name, info, offset and length per entry,
// with the data area at the back of the section.
Result<std::vector<Resource>> read_resources(const uint8_t* bytes, size_t length);

}  // namespace vesk::format
