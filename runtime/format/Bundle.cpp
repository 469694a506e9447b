/*
 * Parses and verifies a bundle file. Layout::of checks the 64-byte header and cuts the file into
 * manifest, input schema, image, resources, text and trailer sections. read then compares the
 * SHA-256 of every section before the trailer with the digest stored in the header. After that it
 * parses the two JSON sections, checks the manifest's kind against the magic, and reads the image
 * and resources. Every part is copied into the Bundle, and the first failure ends the read with
 * its message.
 */
#include "runtime/format/Bundle.h"

#include "runtime/format/Reader.h"
#include "runtime/json/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vesk::format {
namespace {

uint32_t readU32(const uint8_t* p)
{
    // Little-endian; the caller must have four readable bytes at p.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string_view asText(const uint8_t* bytes, const Layout::Range& range)
{
    // The range must lie inside bytes; Layout::of ensures this, because the sections add up
    // exactly to the file length.
    return {reinterpret_cast<const char*>(bytes) + range.start, static_cast<size_t>(range.length())};
}

// Checks a JSON section's UTF-8 and parses it; `what` names it in the messages.
Result<json::Json> readJsonSection(std::string_view text, std::string_view what)
{
    if (!json::utf8::valid(text))
        return Failure{"the bundle's " + std::string(what) + " is not valid UTF-8"};
    auto parsed = json::parse(text);
    if (!parsed.ok())
        return Failure{"the bundle's " + std::string(what) + " is not valid JSON: " + parsed.error()};
    return parsed;
}

bool kindAccepted(const std::string& manifestKind, const std::string& expected)
{
    // An empty, "script" or "library" manifest kind goes with either magic; only a different named
    // kind is rejected.
    return manifestKind.empty() || manifestKind == expected || manifestKind == "script"
           || manifestKind == "library";
}

}  // namespace

Result<Layout> Layout::of(const uint8_t* bytes, size_t length)
{
    // The whole header must be present before the magic, version, flags and lengths are read from
    // it.
    if (length < kHeaderSize)
        return Failure{"this file is too small to be a Vesk bundle"};
    const bool indicator = std::memcmp(bytes, "VLI1", 4) == 0;
    if (!indicator && std::memcmp(bytes, "VLB1", 4) != 0)
        return Failure{"this is not an .vlb or .vli bundle"};
    const uint16_t version = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    if (version != kFormatVersion) {
        return Failure{"this bundle is format version " + std::to_string(version) + "; this build reads version "
                       + std::to_string(kFormatVersion)};
    }
    const uint16_t flags = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    if (flags & kCompressedFlag)
        return Failure{"this bundle is compressed, which this build does not read"};
    // Six little-endian u32 section lengths sit at offsets 8 to 31, in file order; the last is the
    // trailer.
    uint64_t lengths[6];
    for (int i = 0; i < 6; ++i)
        lengths[i] = readU32(bytes + 8 + 4 * i);
    // Index 3 is the resources section, so its limit is checked before the sum.
    if (lengths[3] > kMaxResourceBytes)
        return Failure{"this bundle's resources are over the 4 MB limit"};
    // Six u32 values cannot overflow a u64. The total must match the length exactly, so a file
    // with extra or missing bytes is rejected.
    uint64_t total = kHeaderSize;
    for (uint64_t sectionLength : lengths)
        total += sectionLength;
    if (total != length)
        return Failure{"this bundle's section lengths do not add up to its size"};

    Layout layout;
    Range* ranges[5] = {&layout.manifest, &layout.input_schema, &layout.image, &layout.resources, &layout.text};
    uint64_t offset = kHeaderSize;
    // The five content sections follow the header back to back, e.g. lengths 10 and 20 give a
    // manifest at [64,74) and a schema at [74,94). The trailer comes last.
    for (int i = 0; i < 5; ++i) {
        *ranges[i] = Range{offset, offset + lengths[i]};
        offset += lengths[i];
    }
    layout.trailer_start = offset;
    layout.trailer_length = lengths[5];
    layout.flags = flags;
    layout.indicator = indicator;
    return layout;
}

Result<std::vector<Resource>> read_resources(const uint8_t* bytes, size_t length)
{
    std::vector<Resource> resources;
    // An empty section holds no count, so nothing is read.
    if (length == 0)
        return resources;
    image::Reader r(bytes, length);
    const uint32_t count = r.u32();

    struct Entry {
        std::string name;
        std::string info;
        uint32_t offset;
        uint32_t length;
    };
    std::vector<Entry> entries;
    // An entry takes at least 16 bytes, so the section bounds what a count can reserve.
    entries.reserve(std::min<size_t>(count, r.remaining() / 16));
    // The loop stops at the first failed read, and the reader's error is returned just below.
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        Entry e;
        e.name = r.text();
        e.info = r.text();
        e.offset = r.u32();
        e.length = r.u32();
        entries.push_back(std::move(e));
    }
    if (!r.ok())
        return Failure{r.error()};

    // Each length is below 2^32 and there are fewer than 2^32 entries, so no overflow.
    uint64_t dataLength = 0;
    for (const Entry& e : entries)
        dataLength += e.length;
    resources.reserve(entries.size());
    for (Entry& e : entries) {
        // The data area is the last dataLength bytes of the section, and entry offsets count from
        // its start. This check keeps the subtraction below from wrapping. Example: a section of
        // 100 bytes whose entry lengths total 30 has data from byte 70, so offset 10 with length 5
        // covers bytes 80 to 85.
        if (dataLength > length)
            return Failure{"a resource in the bundle points outside the file"};
        const uint64_t start = (length - dataLength) + e.offset;
        if (start + e.length > length)
            return Failure{"a resource in the bundle points outside the file"};
        resources.push_back(Resource{std::move(e.name), std::move(e.info),
                                     std::vector<uint8_t>(bytes + start, bytes + start + e.length)});
    }
    return resources;
}

Result<Bundle> read(const uint8_t* bytes, size_t length)
{
    auto layoutResult = Layout::of(bytes, length);
    if (!layoutResult.ok())
        return Failure{layoutResult.error()};
    const Layout& layout = layoutResult.value();

    Bundle bundle;
    // The header's stored digest sits at offset 32, after the length table.
    std::memcpy(bundle.hash.data(), bytes + 32, bundle.hash.size());
    // The hash covers the five content sections only, not the header and not the trailer.
    const hash::Digest digest = hash::Sha256::of(bytes + kHeaderSize, layout.trailer_start - kHeaderSize);
    if (digest != bundle.hash)
        return Failure{"this bundle's content hash does not match its contents"};

    auto manifestJson = readJsonSection(asText(bytes, layout.manifest), "manifest");
    if (!manifestJson.ok())
        return Failure{manifestJson.error()};
    auto schemaJson = readJsonSection(asText(bytes, layout.input_schema), "input schema");
    if (!schemaJson.ok())
        return Failure{schemaJson.error()};

    bundle.manifest = Manifest::from_json(manifestJson.value());
    bundle.kind = layout.indicator ? "indicator" : "bot";
    // The kind always comes from the magic; the manifest can only confirm it or make the read
    // fail.
    if (!kindAccepted(bundle.manifest.kind, bundle.kind)) {
        return Failure{"this bundle's header says " + bundle.kind + " and its manifest says "
                       + bundle.manifest.kind};
    }
    bundle.schema = schema::from_json(schemaJson.value());

    auto image = image::read(bytes + layout.image.start, layout.image.length());
    if (!image.ok())
        return Failure{image.error()};
    auto resources = read_resources(bytes + layout.resources.start, layout.resources.length());
    if (!resources.ok())
        return Failure{resources.error()};

    const std::string_view text = asText(bytes, layout.text);
    // A text section that is empty or not UTF-8 leaves text unset; the read does not fail on it.
    if (!text.empty() && json::utf8::valid(text))
        bundle.text = std::string(text);
    bundle.trailer.assign(bytes + layout.trailer_start, bytes + layout.trailer_start + layout.trailer_length);

    // The values are moved in only after every check has passed, so a failed read never returns a
    // partial bundle.
    bundle.image = std::move(image).value();
    bundle.resources = std::move(resources).value();
    bundle.manifest_json = std::move(manifestJson).value();
    bundle.schema_json = std::move(schemaJson).value();
    return bundle;
}

}  // namespace vesk::format
