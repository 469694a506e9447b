/*
 * Builds bundles from a spec with bw::write, sometimes alters the spec before writing or the bytes
 * after it, reads them back with read, and checks either the parsed Bundle or the exact error text
 * that outcome returns. The message tables depend on the reader's order of checks, since each
 * expects the first check that fails. The header is 64 bytes and holds the stored content hash at
 * offsets 32 to 63; that hash covers sections 0 to 4 and leaves section 5, the trailer, free to
 * change. read_resources is also tested alone on a raw resource section.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::format::test {
namespace {

bw::Bytes bytesOf(std::string_view text) { return bw::Bytes(text.begin(), text.end()); }

// The minimal spec reads as an indicator named Demo, with no resources, no text and an empty
// trailer, which every other test uses as its starting point.
TEST(BundleRead, MinimalBundleReads)
{
    auto bundle = read(bw::write(minimalBundle()).data(), bw::write(minimalBundle()).size());
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_EQ(bundle.value().kind, "indicator");
    EXPECT_EQ(bundle.value().manifest.name, "Demo");
    EXPECT_EQ(bundle.value().image.name, "demo");
    EXPECT_TRUE(bundle.value().resources.empty());
    EXPECT_FALSE(bundle.value().text.has_value());
    EXPECT_TRUE(bundle.value().trailer.empty());
}

// Each row breaks one thing; the message is the first check that fails.
TEST(BundleRead, HeaderAndContainerMessages)
{
    // change alters the spec before it is written and edit alters the written bytes, so a row can
    // break either the content or the framing; message is the exact text expected from outcome.
    struct Row {
        const char* name;
        std::function<void(bw::BundleSpec&)> change;
        std::function<void(bw::Bytes&)> edit;
        const char* message;
    };
    const auto noChange = [](bw::BundleSpec&) {};
    const auto noEdit = [](bw::Bytes&) {};
    // The rows follow the reader's order of checks: size, magic, version, compression, resource
    // limit, length sum, hash, manifest, schema, kind, image, resources. The version-2 row also
    // sets the compression flag, which shows that the version is reported first.
    const Row rows[] = {
        {"63 bytes", noChange, [](bw::Bytes& b) { b.resize(63); }, "this file is too small to be a Vesk bundle"},
        {"empty file", noChange, [](bw::Bytes& b) { b.clear(); }, "this file is too small to be a Vesk bundle"},
        {"bad magic", [](bw::BundleSpec& s) { s.magic = "VLX1"; }, noEdit, "this is not an .vlb or .vli bundle"},
        {"lowercase magic", [](bw::BundleSpec& s) { s.magic = "vli1"; }, noEdit, "this is not an .vlb or .vli bundle"},
        {"version 0", [](bw::BundleSpec& s) { s.version = 0; }, noEdit,
         "this bundle is format version 0; this build reads version 1"},
        {"version 2 and compressed reports the version",
         [](bw::BundleSpec& s) { s.version = 2, s.flags = 0x0002; }, noEdit,
         "this bundle is format version 2; this build reads version 1"},
        {"version 65535", [](bw::BundleSpec& s) { s.version = 0xFFFF; }, noEdit,
         "this bundle is format version 65535; this build reads version 1"},
        {"compressed", [](bw::BundleSpec& s) { s.flags = 0x0003; }, noEdit,
         "this bundle is compressed, which this build does not read"},
        {"resources over 4 MiB, before the length sum",
         [](bw::BundleSpec& s) { s.lengths = std::array<uint32_t, 6>{0, 0, 0, 0x400001, 0, 0}; }, noEdit,
         "this bundle's resources are over the 4 MB limit"},
        {"one byte too many", noChange, [](bw::Bytes& b) { b.push_back(0); },
         "this bundle's section lengths do not add up to its size"},
        {"truncated body", noChange, [](bw::Bytes& b) { b.pop_back(); },
         "this bundle's section lengths do not add up to its size"},
        {"lengths that would overflow 32 bits",
         [](bw::BundleSpec& s) {
             // The sum of these lengths is far beyond 32 bits, while the resource length is
             // exactly 0x400000 and so passes the limit check. The reply is the length mismatch,
             // so the sum must not wrap around to match the file size.
             s.lengths = std::array<uint32_t, 6>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x400000, 0xFFFFFFFF, 0xFFFFFFFF};
         },
         noEdit, "this bundle's section lengths do not add up to its size"},
        {"forged hash", [](bw::BundleSpec& s) { s.hash = std::array<uint8_t, 32>{}; }, noEdit,
         "this bundle's content hash does not match its contents"},
        {"manifest not UTF-8", [](bw::BundleSpec& s) { s.manifest = "{\"name\":\"\xC3\x28\"}"; }, noEdit,
         "the bundle's manifest is not valid UTF-8"},
        {"manifest overlong UTF-8", [](bw::BundleSpec& s) { s.manifest = "\"\xC0\xAF\""; }, noEdit,
         "the bundle's manifest is not valid UTF-8"},
        {"manifest not JSON", [](bw::BundleSpec& s) { s.manifest = "{"; }, noEdit,
         "the bundle's manifest is not valid JSON: expected a string at 1"},
        {"manifest empty", [](bw::BundleSpec& s) { s.manifest = ""; }, noEdit,
         "the bundle's manifest is not valid JSON: unexpected end of input"},
        {"schema not UTF-8", [](bw::BundleSpec& s) { s.schema = "[\"\xED\xA0\x80\"]"; }, noEdit,
         "the bundle's input schema is not valid UTF-8"},
        {"schema not JSON", [](bw::BundleSpec& s) { s.schema = "[1 2]"; }, noEdit,
         "the bundle's input schema is not valid JSON: expected ',' or ']' at 3"},
        {"deep schema", [](bw::BundleSpec& s) { s.schema = std::string(600, '['); }, noEdit,
         "the bundle's input schema is not valid JSON: nesting deeper than 512 levels at 512"},
        {"bot header, indicator manifest",
         [](bw::BundleSpec& s) { s.magic = "VLB1", s.manifest = R"({"kind":"indicator"})"; }, noEdit,
         "this bundle's header says bot and its manifest says indicator"},
        {"indicator header, other manifest kind", [](bw::BundleSpec& s) { s.manifest = R"({"kind":"Indicator"})"; },
         noEdit, "this bundle's header says indicator and its manifest says Indicator"},
        {"kind check runs before the image",
         [](bw::BundleSpec& s) { s.manifest = R"({"kind":"bot"})", s.imageBytes = bw::Bytes{}; }, noEdit,
         "this bundle's header says indicator and its manifest says bot"},
        {"image message passes through", [](bw::BundleSpec& s) { s.imageBytes = bw::Bytes{1, 0}; }, noEdit,
         "the bundle ends in the middle of a value"},
        {"image before resources",
         [](bw::BundleSpec& s) { s.image.entry = 7, s.resourceBytes = bw::Bytes{1}; }, noEdit,
         "the bundle's entry point does not exist"},
        {"resource message passes through", [](bw::BundleSpec& s) { s.resourceBytes = bw::Bytes{1, 0, 0}; },
         noEdit, "the bundle ends in the middle of a value"},
    };
    // Each row starts from a fresh minimal spec, so no row's change leaks into the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bw::BundleSpec spec = minimalBundle();
        row.change(spec);
        bw::Bytes bytes = bw::write(spec);
        row.edit(bytes);
        EXPECT_EQ(outcome(bytes), row.message);
    }
}

// With every section empty, the file is just the 64-byte header. It passes the size, length-sum
// and hash checks, so the empty manifest is the first thing to fail.
TEST(BundleRead, AllZeroLengthsPassHeaderAndHash)
{
    bw::BundleSpec spec;
    spec.manifest = "";
    spec.schema = "";
    spec.imageBytes = bw::Bytes{};
    const bw::Bytes bytes = bw::write(spec);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(outcome(bytes), "the bundle's manifest is not valid JSON: unexpected end of input");
}

// Flipping a bit in any of sections 0 to 4, or in the stored hash, is caught. A changed trailer
// byte is read back as it is.
TEST(BundleRead, ContentHashCoversSectionsZeroToFourOnly)
{
    bw::BundleSpec spec = minimalBundle();
    spec.resources.push_back({"r", "i", bytesOf("data"), {}, {}});
    spec.text = bytesOf("notes");
    spec.trailer = bytesOf("signature");
    const bw::Bytes clean = bw::write(spec);
    ASSERT_EQ(outcome(clean), "(ok)");

    for (int section = 0; section < 5; ++section) {
        SCOPED_TRACE(section);
        bw::Bytes bytes = clean;
        // One bit is flipped at the first byte of each section in turn, so every covered section
        // is shown to feed the hash.
        bytes[bw::sectionOffset(spec, section)] ^= 0x01;
        EXPECT_EQ(outcome(bytes), "this bundle's content hash does not match its contents");
    }
    // Offsets 32 and 63 are the first and last bytes of the stored 32-byte hash.
    for (size_t at : {size_t{32}, size_t{63}}) {
        bw::Bytes bytes = clean;
        bytes[at] ^= 0x80;
        EXPECT_EQ(outcome(bytes), "this bundle's content hash does not match its contents");
    }
    bw::Bytes bytes = clean;
    // Byte 3 of the trailer "signature" is 'n'. After XOR with 0xFF the read still succeeds and
    // returns that altered byte, which shows the trailer is outside the hash.
    bytes[bw::sectionOffset(spec, 5) + 3] ^= 0xFF;
    auto bundle = read(bytes.data(), bytes.size());
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_EQ(bundle.value().trailer[3], static_cast<uint8_t>('n' ^ 0xFF));
    // The other flag bits are carried and change nothing.
    spec.flags = 0xFFFD;
    EXPECT_EQ(outcome(spec), "(ok)");
}

// With an indicator header, a manifest whose kind is missing, not a string, one of these lowercase
// names, or that is not an object at all still reads. The result's kind comes from the header. A
// mismatch such as "Indicator" or "bot" fails, as the message table shows.
TEST(BundleRead, ManifestKindsThatMatchAnIndicatorHeader)
{
    for (const char* manifest : {R"({"kind":"indicator"})", R"({"kind":"script"})", R"({"kind":"library"})",
                                 R"({"kind":""})", R"({})", R"({"kind":5})", R"([1])", R"("text")"}) {
        SCOPED_TRACE(manifest);
        bw::BundleSpec spec = minimalBundle();
        spec.manifest = manifest;
        const bw::Bytes bytes = bw::write(spec);
        auto bundle = read(bytes.data(), bytes.size());
        ASSERT_TRUE(bundle.ok()) << bundle.error();
        EXPECT_EQ(bundle.value().kind, "indicator");
    }
    bw::BundleSpec bot = minimalBundle();
    bot.magic = "VLB1";
    bot.manifest = R"({"kind":"bot"})";
    const bw::Bytes bytes = bw::write(bot);
    auto bundle = read(bytes.data(), bytes.size());
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_EQ(bundle.value().kind, "bot");
}

// The encoded manifest has no outer spaces and lists extra before name. This shows the bundle
// keeps parsed JSON, not the raw text. The hash kept on the bundle equals header bytes 32 to 63.
TEST(BundleRead, KeepsParsedJsonTextAndTrailer)
{
    bw::BundleSpec spec = minimalBundle();
    spec.manifest = " {\"name\":\"N\",\"extra\":[1,2.5]} ";
    spec.schema = "{\"inputs\":[{\"name\":\"len\",\"type\":\"int\",\"default\":14}]}";
    spec.text = bytesOf("h\xC3\xA9llo");
    spec.trailer = {0, 1, 2};
    const bw::Bytes bytes = bw::write(spec);
    auto result = read(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error();
    const Bundle& bundle = result.value();
    EXPECT_EQ(bundle.manifest_json.encode(), R"({"extra":[1,2.5],"name":"N"})");
    EXPECT_EQ(bundle.schema.inputs.size(), 1u);
    EXPECT_EQ(bundle.schema_json.get("inputs")->asArray().size(), 1u);
    EXPECT_EQ(bundle.text, "h\xC3\xA9llo");
    EXPECT_EQ(bundle.trailer, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_TRUE(std::equal(bundle.hash.begin(), bundle.hash.end(), bytes.begin() + 32));
}

// A text section that is not UTF-8 is only dropped; unlike the manifest or schema, it does not
// fail the read.
TEST(BundleRead, TextSectionThatIsNotUtf8IsDropped)
{
    bw::BundleSpec spec = minimalBundle();
    spec.text = {0xFF, 0xFE};
    const bw::Bytes bytes = bw::write(spec);
    auto bundle = read(bytes.data(), bytes.size());
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_FALSE(bundle.value().text.has_value());
}

TEST(BundleRead, ResourceSectionAtTheFourMegabyteLimit)
{
    bw::BundleSpec spec = minimalBundle();
    // The table bytes add up to 23: a 4-byte count, then for the one entry a 4-byte name length, 3
    // name bytes, a 4-byte info length, no info bytes, a 4-byte offset and a 4-byte length. The
    // data then fills the section exactly to kMaxResourceBytes.
    const size_t tableBytes = 4 + 4 + 3 + 4 + 0 + 4 + 4;  // count, "big", "", offset, length
    spec.resources.push_back({"big", "", bw::Bytes(kMaxResourceBytes - tableBytes, 0x5A), {}, {}});
    bw::Bytes bytes = bw::write(spec);
    auto bundle = read(bytes.data(), bytes.size());
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_EQ(bundle.value().resources.at(0).data.size(), kMaxResourceBytes - tableBytes);

    // One byte more puts the section one over the limit, which is rejected.
    spec.resources[0].data.push_back(0x5A);
    EXPECT_EQ(outcome(spec), "this bundle's resources are over the 4 MB limit");
}

// Gives "(ok)" or the error text, in the same form as outcome, so the rows can compare strings.
std::string resourcesOutcome(const bw::Bytes& section)
{
    auto result = read_resources(section.data(), section.size());
    return result.ok() ? "(ok)" : result.error();
}

TEST(ReadResources, Messages)
{
    struct Row {
        const char* name;
        bw::Bytes section;
        const char* message;
    };
    // The fourth and fifth fields of a resource spec override the written offset and length, and
    // empty ones are left for the writer to fill in. gap puts extra bytes between the table and
    // the data.
    const auto table = [](std::vector<bw::ResourceSpec> r, bw::Bytes gap = {}) { return bw::writeResources(r, gap); };
    // Counts and lengths are 4-byte little-endian, so {1,0,0,0} is a count of 1. In the 16-byte
    // row, the count, name length, info length and offset use all 16 bytes, leaving none for the
    // entry's length field. In the second-offset row the data is 3+5=8 bytes, but offset 4 plus
    // length 5 reaches 9. Bytes after a zero-count table are ignored.
    const Row rows[] = {
        {"empty", {}, "(ok)"},
        {"one byte", {0}, "the bundle ends in the middle of a value"},
        {"three bytes", {0, 0, 0}, "the bundle ends in the middle of a value"},
        {"count 0, junk after", {0, 0, 0, 0, 9, 9, 9}, "(ok)"},
        {"count past the bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "the bundle ends in the middle of a value"},
        {"name length past the end", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "the bundle ends in the middle of a value"},
        {"entry cut before its length", bw::Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the bundle ends in the middle of a value"},
        {"name not UTF-8", table({{"\xFF", "", bytesOf("x"), {}, {}}}), "a name in the bundle is not valid UTF-8"},
        {"info not UTF-8", table({{"n", "\xC3", bytesOf("x"), {}, {}}}), "a name in the bundle is not valid UTF-8"},
        {"offset past the data", table({{"a", "", bytesOf("abc"), 1u, {}}}),
         "a resource in the bundle points outside the file"},
        {"lengths above the section", table({{"a", "", bytesOf("abc"), {}, 1000u}}),
         "a resource in the bundle points outside the file"},
        {"huge offset", table({{"a", "", bytesOf("abc"), 0xFFFFFFFFu, {}}}),
         "a resource in the bundle points outside the file"},
        {"second offset 4 of 3 and 5 bytes",
         table({{"a", "", bytesOf("abc"), 0u, {}}, {"b", "", bytesOf("defgh"), 4u, {}}}),
         "a resource in the bundle points outside the file"},
        {"gap between table and data", table({{"a", "", bytesOf("abc"), {}, {}}}, {7, 7, 7}), "(ok)"},
    };
    // Each row's section is parsed on its own, with no bundle around it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resourcesOutcome(row.section), row.message);
    }
}

// With explicit offsets 0 and 3 and two gap bytes, each resource gets exactly its own 3 or 5
// bytes, and neither the gap nor its neighbour's data ends up in it.
TEST(ReadResources, EachEntryGetsItsOwnBytes)
{
    const bw::Bytes section = bw::writeResources(
        {{"a", "first", bytesOf("abc"), 0u, 3u}, {"b", "second", bytesOf("defgh"), 3u, 5u}}, {1, 2});
    auto result = read_resources(section.data(), section.size());
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result.value().size(), 2u);
    EXPECT_EQ(result.value()[0], (Resource{"a", "first", bytesOf("abc")}));
    EXPECT_EQ(result.value()[1], (Resource{"b", "second", bytesOf("defgh")}));
}

}  // namespace
}  // namespace vesk::format::test
