// Fuzzes the bundle reader. Besides the bytes as given, it reads a copy whose content hash
// is made to match, so that mutations get past the hash check into the JSON, image and
// resource readers; and it runs the image and resource readers on the raw bytes too.
#include "runtime/format/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::format;

    (void)read(data, size);
    (void)image::read(data, size);
    (void)read_resources(data, size);

    auto layout = Layout::of(data, size);
    if (layout.ok()) {
        std::vector<uint8_t> copy(data, data + size);
        const auto digest = vesk::hash::Sha256::of(copy.data() + kHeaderSize, layout.value().trailer_start - kHeaderSize);
        std::memcpy(copy.data() + 32, digest.data(), digest.size());
        auto bundle = read(copy.data(), copy.size());
        if (bundle.ok()) {
            // What the description reply does with a read bundle.
            (void)bundle.value().manifest_json.encode();
            (void)bundle.value().schema_json.encode();
        }
    }
    return 0;
}
