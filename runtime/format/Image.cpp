/*
 * Reads the bytecode image section through image::Reader. readBody walks the constants, functions,
 * globals, names, entry and init indices, handlers, plots and aux tables in file order, and most
 * tables are preceded by a u32 count. The reader keeps the first failure, and every loop stops
 * once it has failed. image::read then returns that message with no image, or checks that the
 * handler and entry function indices exist.
 */
#include "runtime/format/Image.h"

#include "runtime/format/Reader.h"

#include <algorithm>

namespace vesk::format {
namespace {

// Marks an absent entry or init function.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Room for at most as many records as the remaining bytes can hold, so a forged count
// cannot make us reserve memory the section does not back.
template <class T>
void reserveBounded(std::vector<T>& v, uint32_t count, const image::Reader& r, size_t minRecordBytes)
{
    // minRecordBytes is the smallest encoding of one record. A forged count of 1,000,000
    // instructions with 90 bytes left reserves only 10 at 9 bytes each.
    v.reserve(std::min<size_t>(count, r.remaining() / minRecordBytes));
}

Constant readConstant(image::Reader& r)
{
    Constant c;
    const uint8_t tag = r.u8();
    // A failed tag read gives a default constant, which readBody then drops.
    if (!r.ok())
        return c;
    switch (tag) {
    case 1: c.kind = Constant::Kind::Int, c.integer = r.i64(); break;
    case 2: c.kind = Constant::Kind::Num, c.number = r.f64(); break;
    case 3: c.kind = Constant::Kind::Text, c.text = r.text(); break;
    case 4: c.kind = Constant::Kind::Time, c.integer = r.i64(); break;
    case 5: c.kind = Constant::Kind::Duration, c.number = r.f64(); break;
    case 6: c.kind = Constant::Kind::Color, c.color = r.u32(); break;
    case 7: c.kind = Constant::Kind::Name, c.text = r.text(); break;
    // The half-read constant is still returned, but the failed reader makes readBody discard it.
    default: r.fail("unknown constant tag " + std::to_string(tag) + " in the bundle");
    }
    return c;
}

Function readFunction(image::Reader& r)
{
    Function f;
    f.name = r.text();
    f.byte0 = r.u8();
    f.byte1 = r.u8();
    f.slots = r.u16();

    const uint32_t captures = r.u32();
    // Three bytes per capture: a u16 index and a u8 flag.
    reserveBounded(f.upvalues, captures, r, 3);
    for (uint32_t i = 0; i < captures && r.ok(); ++i) {
        Upvalue u;
        u.index = r.u16();
        u.local = r.u8() != 0;
        f.upvalues.push_back(u);
    }

    const uint32_t instructions = r.u32();
    // Nine bytes per instruction: a u8 opcode and two u32 operands.
    reserveBounded(f.code, instructions, r, 9);
    for (uint32_t i = 0; i < instructions && r.ok(); ++i) {
        const uint8_t opcode = r.u8();
        const uint32_t a = r.u32();
        const uint32_t b = r.u32();
        if (!r.ok())
            break;
        // Opcodes in the file start at 1, so 0 and values above kOpcodeCount are rejected, and
        // file opcode 1 is stored as Opcode value 0.
        if (opcode < 1 || opcode > kOpcodeCount) {
            r.fail("unknown opcode " + std::to_string(opcode) + " in the bundle");
            break;
        }
        f.code.push_back(Op{static_cast<Opcode>(opcode - 1), a, b});
    }

    const uint32_t lines = r.u32();
    // Twelve bytes per entry: three u32 fields.
    reserveBounded(f.lines, lines, r, 12);
    for (uint32_t i = 0; i < lines && r.ok(); ++i) {
        LineEntry entry;
        entry.op = r.u32();
        entry.line = r.u32();
        entry.extra = r.u32();
        f.lines.push_back(entry);
    }
    return f;
}

PlotDef readPlot(image::Reader& r)
{
    // File order: title, function, style, color, width, panel.
    PlotDef plot;
    plot.title = r.text();
    plot.function = r.u16();
    plot.style = r.text();
    plot.color = r.u32();
    plot.width = r.f64();
    plot.panel = r.text();
    return plot;
}

std::optional<uint16_t> functionIndex(uint32_t raw)
{
    if (raw == kNone)
        return std::nullopt;
    return static_cast<uint16_t>(raw);
}

void readBody(image::Reader& r, Image& image)
{
    image.name = r.text();

    const uint32_t constants = r.u32();
    reserveBounded(image.constants, constants, r, 5);
    for (uint32_t i = 0; i < constants && r.ok(); ++i) {
        Constant c = readConstant(r);
        // Only constants read without failure are kept.
        if (r.ok())
            image.constants.push_back(std::move(c));
    }

    const uint32_t functions = r.u32();
    // Twenty bytes treats each of the name, three u8/u16 fields and the three counts at their
    // smallest: a 4-byte text, then 4 and 12 bytes.
    reserveBounded(image.functions, functions, r, 20);
    for (uint32_t i = 0; i < functions && r.ok(); ++i) {
        Function f = readFunction(r);
        if (r.ok())
            image.functions.push_back(std::move(f));
    }

    image.globals = r.u16();
    const uint32_t names = r.u32();
    reserveBounded(image.names, names, r, 4);
    for (uint32_t i = 0; i < names && r.ok(); ++i)
        image.names.push_back(r.text());

    image.entry = functionIndex(r.u32());
    image.init = functionIndex(r.u32());

    const uint32_t handlers = r.u32();
    reserveBounded(image.handlers, handlers, r, 6);
    for (uint32_t i = 0; i < handlers && r.ok(); ++i) {
        const std::string name = r.text();
        const uint16_t function = r.u16();
        // The reads must have succeeded before the name is looked up.
        if (!r.ok())
            break;
        // Every handler name must map to an EventKind; an unknown one fails the whole image.
        const auto kind = EventKind::from_handler(name);
        if (!kind) {
            r.fail("unknown handler '" + name + "' in the bundle");
            break;
        }
        image.handlers.push_back(Handler{*kind, function});
    }

    const uint32_t plots = r.u32();
    // Twenty-six bytes: three texts at 4 bytes each, plus a u16, a u32 and an f64.
    reserveBounded(image.plots, plots, r, 26);
    for (uint32_t i = 0; i < plots && r.ok(); ++i) {
        PlotDef plot = readPlot(r);
        if (r.ok())
            image.plots.push_back(std::move(plot));
    }

    const uint32_t auxNames = r.u32();
    reserveBounded(image.aux_names, auxNames, r, 4);
    for (uint32_t i = 0; i < auxNames && r.ok(); ++i)
        image.aux_names.push_back(r.text());

    const uint32_t auxPairs = r.u32();
    reserveBounded(image.aux_index, auxPairs, r, 6);
    for (uint32_t i = 0; i < auxPairs && r.ok(); ++i) {
        AuxEntry entry;
        entry.name = r.text();
        entry.index = r.u16();
        // An entry is appended even after a failed read, but image::read then discards the whole
        // image.
        image.aux_index.push_back(std::move(entry));
    }
}

}  // namespace

namespace image {

Result<Image> read(const uint8_t* bytes, size_t length)
{
    Reader r(bytes, length);
    Image image;
    readBody(r, image);
    if (!r.ok())
        return Failure{r.error()};
    // Index checks run only once the whole section has been read.
    const size_t functionCount = image.functions.size();
    for (const Handler& handler : image.handlers) {
        // Indices are compared with the functions actually read, which the header count does not
        // decide.
        if (handler.function >= functionCount)
            return Failure{"a handler in the bundle points at no function"};
    }
    // An absent entry passes; the init index is not checked here.
    if (image.entry && *image.entry >= functionCount)
        return Failure{"the bundle's entry point does not exist"};
    return image;
}

}  // namespace image
}  // namespace vesk::format
