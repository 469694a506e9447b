/*
 * Serializes a BundleSpec into bundle bytes, every number little-endian. write joins five body
 * sections (manifest, schema, image, resources, text), puts a 64-byte header in front with magic,
 * version, flags, six section lengths and a SHA-256 digest of the body, and appends the trailer
 * outside the digest. Each optional spec field replaces the computed value as written.
 * sectionOffset recomputes the same layout to locate a section, and JsonObject builds small JSON
 * texts by concatenation.
 */
#include "tools/bundle-writer/BundleWriter.h"

#include "tools/bundle-writer/WriterSha256.h"

#include <cstring>

namespace velmo::bundlewriter {
namespace {

void put8(Bytes& out, uint8_t v) { out.push_back(v); }

void put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put64(Bytes& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the IEEE bit pattern into an integer with memcpy rather than a pointer cast, then writes
// eight little-endian bytes.
void putDouble(Bytes& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(out, bits);
}

// A 32-bit byte count followed by the raw bytes, with no terminator; an empty text is four zero
// bytes.
void putText(Bytes& out, std::string_view text)
{
    put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void putBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes encoded64(uint64_t v)
{
    Bytes out;
    put64(out, v);
    return out;
}

// Field order is the file layout: name, the two single bytes, slot count, then counted lists of
// captures (3 bytes each), instructions (9 bytes: opcode, a, b) and line entries (12 bytes).
void writeFunction(Bytes& out, const FunctionSpec& f)
{
    putText(out, f.name);
    put8(out, f.byte0);
    put8(out, f.byte1);
    put16(out, f.slots);
    put32(out, static_cast<uint32_t>(f.captures.size()));
    for (const CaptureSpec& c : f.captures) {
        put16(out, c.index);
        put8(out, c.local);
    }
    put32(out, static_cast<uint32_t>(f.code.size()));
    for (const OpSpec& o : f.code) {
        put8(out, o.opcode);
        put32(out, o.a);
        put32(out, o.b);
    }
    put32(out, static_cast<uint32_t>(f.lines.size()));
    for (const LineSpec& l : f.lines) {
        put32(out, l.op);
        put32(out, l.line);
        put32(out, l.extra);
    }
}

// A mnemonic's file opcode is its position plus one, so the order is the encoding: PushConst is 1,
// Add 17, Halt 51.
constexpr const char* kMnemonics[] = {
    "PushConst", "PushTrue", "PushFalse", "PushNone", "LoadLocal", "StoreLocal", "LoadGlobal",
    "StoreGlobal", "LoadUpvalue", "GetMember", "SetMember", "GetIndex", "SetIndex", "Call",
    "CallHost", "MakeClosure", "Add", "Sub", "Mul", "Div", "Mod", "Pow", "Neg", "Not", "Eq", "Ne",
    "Lt", "Le", "Gt", "Ge", "Coalesce", "Jump", "JumpIfFalse", "JumpIfTrue", "JumpIfFalseKeep",
    "JumpIfTrueKeep", "Pop", "Dup", "MakeArray", "MakeMap", "MakeRecord", "MakeRange", "IterStart",
    "IterNext", "PushName", "Throw", "TryBegin", "TryEnd", "Return", "ReturnNone", "Halt",
};

}  // namespace

// Int and Time keep the two's-complement bits of the signed value; tags run 1 to 7 as Int, Num,
// Text, Time, Duration, Color, Name.
ConstantSpec ConstantSpec::Int(int64_t v) { return {1, encoded64(static_cast<uint64_t>(v))}; }
ConstantSpec ConstantSpec::Num(double v)
{
    Bytes out;
    putDouble(out, v);
    return {2, out};
}
ConstantSpec ConstantSpec::Text(std::string_view v)
{
    Bytes out;
    putText(out, v);
    return {3, out};
}
ConstantSpec ConstantSpec::Time(int64_t ms) { return {4, encoded64(static_cast<uint64_t>(ms))}; }
ConstantSpec ConstantSpec::Duration(double ms)
{
    Bytes out;
    putDouble(out, ms);
    return {5, out};
}
ConstantSpec ConstantSpec::Color(uint32_t rgba)
{
    Bytes out;
    put32(out, rgba);
    return {6, out};
}
ConstantSpec ConstantSpec::Name(std::string_view v)
{
    Bytes out;
    putText(out, v);
    return {7, out};
}
ConstantSpec ConstantSpec::Raw(uint8_t tag, Bytes payload) { return {tag, std::move(payload)}; }

// Exact, case-sensitive match by linear search; 0 never names an entry because codes start at 1.
uint8_t opcodeNamed(std::string_view mnemonic)
{
    for (size_t i = 0; i < std::size(kMnemonics); ++i) {
        if (mnemonic == kMnemonics[i])
            return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

OpSpec op(std::string_view mnemonic, uint32_t a, uint32_t b)
{
    return OpSpec{opcodeNamed(mnemonic), a, b};
}

// Constants are written as tag byte then payload with no length of their own; entry and init take
// 32 bits so kNoFunction fits, and tail is appended verbatim after the auxiliary index.
Bytes writeImage(const ImageSpec& image)
{
    Bytes out;
    putText(out, image.name);
    put32(out, static_cast<uint32_t>(image.constants.size()));
    for (const ConstantSpec& c : image.constants) {
        put8(out, c.tag);
        putBytes(out, c.payload);
    }
    put32(out, static_cast<uint32_t>(image.functions.size()));
    for (const FunctionSpec& f : image.functions)
        writeFunction(out, f);
    put16(out, image.globals);
    put32(out, static_cast<uint32_t>(image.globalNames.size()));
    for (const std::string& name : image.globalNames)
        putText(out, name);
    put32(out, image.entry);
    put32(out, image.init);
    put32(out, static_cast<uint32_t>(image.handlers.size()));
    for (const auto& [name, function] : image.handlers) {
        putText(out, name);
        put16(out, function);
    }
    put32(out, static_cast<uint32_t>(image.plots.size()));
    for (const PlotSpec& p : image.plots) {
        putText(out, p.title);
        put16(out, p.function);
        putText(out, p.style);
        put32(out, p.color);
        putDouble(out, p.width);
        putText(out, p.panel);
    }
    put32(out, static_cast<uint32_t>(image.auxNames.size()));
    for (const std::string& name : image.auxNames)
        putText(out, name);
    put32(out, static_cast<uint32_t>(image.auxIndex.size()));
    for (const auto& [name, index] : image.auxIndex) {
        putText(out, name);
        put16(out, index);
    }
    putBytes(out, image.tail);
    return out;
}

// With no resources and no gap the section is empty, not even a count; otherwise the table, then
// the gap, then all data back to back. Default offsets count from the data area: sizes 3 and 5
// give offsets 0 and 3. next always advances by the real data size, so an explicit offset or
// length never moves later data.
Bytes writeResources(const std::vector<ResourceSpec>& resources, const Bytes& gap)
{
    if (resources.empty() && gap.empty())
        return {};
    Bytes out;
    put32(out, static_cast<uint32_t>(resources.size()));
    uint32_t next = 0;
    Bytes data;
    for (const ResourceSpec& r : resources) {
        putText(out, r.name);
        putText(out, r.info);
        put32(out, r.offset.value_or(next));
        put32(out, r.length.value_or(static_cast<uint32_t>(r.data.size())));
        next += static_cast<uint32_t>(r.data.size());
        putBytes(data, r.data);
    }
    putBytes(out, gap);
    putBytes(out, data);
    return out;
}

namespace {

// Set imageBytes or resourceBytes replace their section whole; manifest and schema go in as raw
// text bytes without a length prefix.
std::array<Bytes, 6> sections(const BundleSpec& bundle)
{
    return {
        Bytes(bundle.manifest.begin(), bundle.manifest.end()),
        Bytes(bundle.schema.begin(), bundle.schema.end()),
        bundle.imageBytes ? *bundle.imageBytes : writeImage(bundle.image),
        bundle.resourceBytes ? *bundle.resourceBytes : writeResources(bundle.resources, bundle.gap),
        bundle.text,
        bundle.trailer,
    };
}

}  // namespace

Bytes write(const BundleSpec& bundle)
{
    const std::array<Bytes, 6> parts = sections(bundle);
    Bytes body;
    // The trailer (index 5) is left out, so its bytes never affect the digest.
    for (int i = 0; i < 5; ++i)
        putBytes(body, parts[static_cast<size_t>(i)]);

    Bytes out;
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < bundle.magic.size() ? static_cast<uint8_t>(bundle.magic[i]) : 0);
    put16(out, bundle.version);
    put16(out, bundle.flags);
    for (size_t i = 0; i < 6; ++i)
        put32(out, bundle.lengths ? (*bundle.lengths)[i] : static_cast<uint32_t>(parts[i].size()));
    const std::array<uint8_t, 32> digest = bundle.hash ? *bundle.hash : sha256(body.data(), body.size());
    out.insert(out.end(), digest.begin(), digest.end());
    putBytes(out, body);
    putBytes(out, parts[5]);
    return out;
}

// The header is 64 bytes (4 magic, 2 version, 2 flags, 24 lengths, 32 digest), so section 0 starts
// at 64 and, with the default "{}" manifest, the schema at 66. Offsets follow actual section
// sizes, never forged lengths.
size_t sectionOffset(const BundleSpec& bundle, int index)
{
    const std::array<Bytes, 6> parts = sections(bundle);
    size_t offset = 64;
    for (int i = 0; i < index; ++i)
        offset += parts[static_cast<size_t>(i)].size();
    return offset;
}

std::string jsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out + "\"";
}

// Puts a comma before every key but the first, relying on the body being empty only before the
// first member.
void JsonObject::key(std::string_view key)
{
    if (!m_body.empty())
        m_body.push_back(',');
    m_body += jsonQuote(key) + ":";
}

JsonObject& JsonObject::add(std::string_view k, std::string_view text)
{
    key(k);
    m_body += jsonQuote(text);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, int64_t number)
{
    key(k);
    m_body += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, bool flag)
{
    key(k);
    m_body += flag ? "true" : "false";
    return *this;
}

// The value is inserted as written with no check, so the caller must pass valid JSON.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json)
{
    key(k);
    m_body += json;
    return *this;
}

}  // namespace velmo::bundlewriter
