/*
 * Pins the bundle layout to a byte sequence written out by hand. The writer's spec API and its
 * text description format must both reproduce those bytes exactly, and the reader must read each
 * field back from them. A final table edits a description file so that the reader's refusals can
 * be reached one at a time, and checks each message.
 */
#include "Fixtures.h"

#include "tools/bundle-writer/Description.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::format::test {
namespace {

// A small indicator bundle laid out by hand, field by field, from the format's tables. The
// hash is the SHA-256 of bytes 64 to 285 (sections 0 to 4), worked out with sha256sum.
constexpr const char* kGoldenHex[] = {
    // header
    "564c4931",                                                          // magic "VLI1"
    "0100", "0000",                                                      // version 1, flags 0
    "1f000000", "0d000000", "9a000000", "18000000", "01000000", "01000000",  // lengths 31 13 154 24 1 1
    "fd1c1240322b217203c14aae2212bd3bdc3817ad4c04984fb30c1e09dc8f4b74",  // content hash
    // section 0, manifest: {"kind":"indicator","name":"G"}
    "7b226b696e64223a22696e64696361746f72222c226e616d65223a2247227d",
    // section 1, input schema: {"inputs":[]}
    "7b22696e70757473223a5b5d7d",
    // section 2, image
    "01000000" "67",                            // name "g"
    "01000000", "01" "0200000000000000",        // one constant: Int 2
    "01000000",                                 // one function
    "04000000" "6d61696e",                      //   name "main"
    "00" "00" "0000",                           //   byte0, byte1, slots 0
    "00000000",                                 //   no captures
    "02000000",                                 //   two instructions
    "01" "00000000" "00000000",                 //     PushConst 0
    "31" "00000000" "00000000",                 //     Return (opcode 49)
    "01000000", "00000000" "01000000" "00000000",  //   one line entry: op 0, line 1
    "0000",                                     // globals 0
    "00000000",                                 // no global names
    "ffffffff", "ffffffff",                     // no entry, no init
    "01000000", "0b000000" "6f6e43616c63756c617465" "0000",  // handler onCalculate -> 0
    "01000000",                                 // one plot
    "01000000" "50", "0000",                    //   title "P", function 0
    "04000000" "6c696e65",                      //   style "line"
    "ff0000ff",                                 //   colour 0xFF0000FF
    "000000000000f03f",                         //   width 1.0
    "00000000",                                 //   panel ""
    "00000000", "00000000",                     // no aux names, no aux index
    // section 3, resources: one entry "r"/"i", offset 0, length 2, data "hi"
    "01000000", "01000000" "72", "01000000" "69", "00000000", "02000000", "6869",
    // section 4, text "t"; section 5, trailer "z"
    "74", "7a",
};

// Joins the hex parts and turns each pair of digits into one byte; the i + 1 bound drops a
// trailing lone digit instead of reading past the end of the string.
bw::Bytes golden()
{
    std::string hex;
    for (const char* part : kGoldenHex)
        hex += part;
    bw::Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The same bundle built through the writer's spec types. The function's last list is its line
// table, matching the single line entry in the hex, and resources carry their data as characters.
bw::BundleSpec goldenSpec()
{
    bw::BundleSpec spec;
    spec.manifest = bw::JsonObject().add("kind", "indicator").add("name", "G").str();
    spec.schema = bw::JsonObject().addRaw("inputs", "[]").str();
    spec.image.name = "g";
    spec.image.constants = {bw::ConstantSpec::Int(2)};
    spec.image.functions = {{"main", 0, 0, 0, {}, {bw::op("PushConst", 0), bw::op("Return")}, {{0, 1, 0}}}};
    spec.image.handlers = {{"onCalculate", 0}};
    spec.image.plots = {{"P", 0, "line", 0xFF0000FF, 1.0, ""}};
    spec.resources = {{"r", "i", {'h', 'i'}, {}, {}}};
    spec.text = {'t'};
    spec.trailer = {'z'};
    return spec;
}

TEST(GoldenBundle, WriterReproducesTheHandMadeBytes)
{
    // 288 bytes is the 64-byte header plus the section lengths 31, 13, 154, 24, 1 and 1.
    ASSERT_EQ(golden().size(), 288u);
    EXPECT_EQ(bw::write(goldenSpec()), golden());
}

TEST(GoldenBundle, DescriptionFormatReproducesTheHandMadeBytes)
{
    // One field per line. resource data and trailer_hex take hex bytes, while text takes plain
    // characters.
    const char* description = R"(# the golden bundle, as the command reads it
magic VLI1
manifest {"kind":"indicator","name":"G"}
schema {"inputs":[]}
name g
const int 2
function main slots=0
op PushConst 0
op Return
line 0 1
handler onCalculate 0
plot P 0 line 0xff0000ff 1 ""
resource r i 6869
text t
trailer_hex 7a
)";
    bw::Description parsed;
    std::string error;
    ASSERT_TRUE(bw::parseDescription(description, parsed, error)) << error;
    EXPECT_EQ(bw::build(parsed), golden());
}

TEST(GoldenBundle, ReaderReadsItBack)
{
    const bw::Bytes bytes = golden();
    auto result = read(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error();
    const Bundle& b = result.value();
    EXPECT_EQ(b.kind, "indicator");
    EXPECT_EQ(b.manifest.kind, "indicator");
    EXPECT_EQ(b.manifest.name, "G");
    EXPECT_TRUE(b.schema.inputs.empty());
    EXPECT_EQ(b.image.name, "g");
    ASSERT_EQ(b.image.constants.size(), 1u);
    EXPECT_EQ(b.image.constants[0].integer, 2);
    ASSERT_EQ(b.image.functions.size(), 1u);
    EXPECT_EQ(b.image.functions[0].name, "main");
    ASSERT_EQ(b.image.functions[0].code.size(), 2u);
    EXPECT_EQ(b.image.functions[0].code[0].op, Opcode::PushConst);
    EXPECT_EQ(b.image.functions[0].code[1].op, Opcode::Return);
    // line_at(1) gives 1 because the only line entry starts at instruction 0.
    EXPECT_EQ(b.image.functions[0].line_at(1), 1u);
    EXPECT_FALSE(b.image.entry.has_value());
    ASSERT_EQ(b.image.handlers.size(), 1u);
    EXPECT_EQ(b.image.handlers[0].kind, EventKind::OnCalculate);
    ASSERT_EQ(b.image.plots.size(), 1u);
    EXPECT_EQ(b.image.plots[0].title, "P");
    EXPECT_EQ(b.image.plots[0].color, 0xFF0000FFu);
    EXPECT_EQ(b.image.plots[0].width, 1.0);
    ASSERT_EQ(b.resources.size(), 1u);
    EXPECT_EQ(b.resources[0], (Resource{"r", "i", {'h', 'i'}}));
    EXPECT_EQ(b.text, "t");
    EXPECT_EQ(b.trailer, (std::vector<uint8_t>{'z'}));
    // Spot-checks the first and last bytes of the stored hash against the hash field in the
    // header.
    EXPECT_EQ(b.hash[0], 0xFD);
    EXPECT_EQ(b.hash[31], 0x74);
    EXPECT_EQ(b.manifest_json.encode(), R"({"kind":"indicator","name":"G"})");
}

// The command's edits reach the reader's messages from a description file alone.
TEST(GoldenBundle, DescriptionEditsMakeBrokenFiles)
{
    struct Row {
        const char* edits;
        const char* message;
    };
    // Flipping a trailer byte still reads, because the hash covers sections 0 to 4 only. Flipping
    // an image byte, or header byte 40, which lies in the hash field that starts at offset 32,
    // fails the hash check. 63 bytes is one short of a header. An extra byte breaks the length
    // sum. VLB1 clashes with the indicator manifest. 4194305 is one byte over 4 × 1048576, and
    // that limit is reported even though the lengths no longer match the file.
    const Row rows[] = {
        {"flip trailer 0", "(ok)"},
        {"flip image 0", "this bundle's content hash does not match its contents"},
        {"flip header 40", "this bundle's content hash does not match its contents"},
        {"truncate 63", "this file is too small to be a Vesk bundle"},
        {"append 00", "this bundle's section lengths do not add up to its size"},
        {"flags 2", "this bundle is compressed, which this build does not read"},
        {"magic VLB1", "this bundle's header says bot and its manifest says indicator"},
        {"lengths 31 13 154 4194305 1 1", "this bundle's resources are over the 4 MB limit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edits);
        // Each row starts from a short description holding only a manifest, an image name and a
        // trailer, then appends its one edit line.
        const std::string description = std::string("manifest {\"kind\":\"indicator\"}\nname g\ntrailer_hex 7a\n") + row.edits + "\n";
        bw::Description parsed;
        std::string error;
        ASSERT_TRUE(bw::parseDescription(description, parsed, error)) << error;
        EXPECT_EQ(outcome(bw::build(parsed)), row.message);
    }
    bw::Description parsed;
    std::string error;
    // An op line before any function line is refused, and the message gives the line number and
    // its text.
    EXPECT_FALSE(bw::parseDescription("op PushConst 0\n", parsed, error));
    EXPECT_EQ(error, "line 1: cannot read 'op PushConst 0'");
}

}  // namespace
}  // namespace vesk::format::test
