#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes .vli/.vlb bundles, valid or deliberately broken, for the runtime's tests, fuzz
// corpora and benchmarks. Every field of the format is settable as raw numbers, so a spec
// can also describe what a compiler would never write (unknown tags and opcodes, wrong
// lengths, indices past the end).
namespace velmo::bundlewriter {

using Bytes = std::vector<uint8_t>;

// One constant-pool entry: the tag byte and its payload, as written.
struct ConstantSpec {
    uint8_t tag = 1;
    Bytes payload;

    static ConstantSpec Int(int64_t v);
    static ConstantSpec Num(double v);
    static ConstantSpec Text(std::string_view v);
    static ConstantSpec Time(int64_t ms);
    static ConstantSpec Duration(double ms);
    static ConstantSpec Color(uint32_t rgba);
    static ConstantSpec Name(std::string_view v);
    static ConstantSpec Raw(uint8_t tag, Bytes payload = {});
};

struct OpSpec {
    uint8_t opcode = 0;  // file opcode, 1..51 for a valid program
    uint32_t a = 0;
    uint32_t b = 0;
};

// File opcode of an instruction mnemonic ("PushConst" is 1, "Halt" 51); 0 when unknown.
// This table is the writer's own, kept apart from the runtime's on purpose.
uint8_t opcodeNamed(std::string_view mnemonic);
OpSpec op(std::string_view mnemonic, uint32_t a = 0, uint32_t b = 0);

struct CaptureSpec {
    uint16_t index = 0;
    uint8_t local = 0;
};

struct LineSpec {
    uint32_t op = 0;
    uint32_t line = 0;
    uint32_t extra = 0;
};

struct FunctionSpec {
    std::string name;
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;
    uint16_t slots = 0;
    std::vector<CaptureSpec> captures;
    std::vector<OpSpec> code;
    std::vector<LineSpec> lines;
};

struct PlotSpec {
    std::string title;
    uint16_t function = 0;
    std::string style = "line";
    uint32_t color = 0xFFFFFFFF;
    double width = 1;
    std::string panel;
};

inline constexpr uint32_t kNoFunction = 0xFFFFFFFF;

struct ImageSpec {
    std::string name;
    std::vector<ConstantSpec> constants;
    std::vector<FunctionSpec> functions;
    uint16_t globals = 0;
    std::vector<std::string> globalNames;
    uint32_t entry = kNoFunction;
    uint32_t init = kNoFunction;
    std::vector<std::pair<std::string, uint16_t>> handlers;
    std::vector<PlotSpec> plots;
    std::vector<std::string> auxNames;
    std::vector<std::pair<std::string, uint16_t>> auxIndex;
    Bytes tail;  // bytes after the auxiliary index
};

// A resource entry. Without explicit offset/length the writer lays the data out back to
// back in entry order; with them it writes the numbers given, and `data` only feeds the
// data area.
struct ResourceSpec {
    std::string name;
    std::string info;
    Bytes data;
    std::optional<uint32_t> offset;
    std::optional<uint32_t> length;
};

struct BundleSpec {
    std::string magic = "VLI1";  // written as its first four bytes, zero-padded
    uint16_t version = 1;
    uint16_t flags = 0;
    std::string manifest = "{}";
    std::string schema = "{}";
    ImageSpec image;
    std::optional<Bytes> imageBytes;  // replaces the written image section
    std::vector<ResourceSpec> resources;
    std::optional<Bytes> resourceBytes;  // replaces the written resource section
    Bytes gap;  // bytes between the resource table and the data area
    Bytes text;
    Bytes trailer;
    std::optional<std::array<uint32_t, 6>> lengths;  // header lengths as written, when forged
    std::optional<std::array<uint8_t, 32>> hash;     // header hash as written, when forged
};

Bytes writeImage(const ImageSpec& image);
Bytes writeResources(const std::vector<ResourceSpec>& resources, const Bytes& gap = {});
Bytes write(const BundleSpec& bundle);

// Byte offset of section `index` (0..5) in a bundle written from this spec.
size_t sectionOffset(const BundleSpec& bundle, int index);

// JSON texts for manifests and schemas, without any JSON library.
std::string jsonQuote(std::string_view text);

class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonObject& add(std::string_view key, int64_t number);
    JsonObject& add(std::string_view key, int number) { return add(key, int64_t{number}); }
    JsonObject& add(std::string_view key, bool flag);
    JsonObject& addRaw(std::string_view key, std::string_view json);
    std::string str() const { return "{" + m_body + "}"; }

private:
    void key(std::string_view key);
    std::string m_body;
};

}  // namespace velmo::bundlewriter
