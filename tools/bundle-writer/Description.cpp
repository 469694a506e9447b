/*
 * Turns a line-based text description into a Description, a BundleSpec plus an ordered list of
 * byte edits, and build writes that spec and applies the edits. parseDescription feeds each line
 * to one LineReader, which tokenizes it and lets the first word pick a directive; header, image,
 * function and section words are tried in that order, and anything left must be an edit word. op,
 * capture and line attach to the most recent function line, so one must come first. Parsing stops
 * at the first bad line and reports its number.
 */
#include "tools/bundle-writer/Description.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace velmo::bundlewriter {
namespace {

// Splits on blanks; a token may be double-quoted to hold blanks ("" is the empty token).
std::vector<std::string> tokens(std::string_view line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string token;
        if (line[i] == '"') {
            // An unclosed quote runs to the end of the line; either way i moves past the closing
            // quote or past the end, which stops the loop.
            const size_t close = line.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close;
            token = std::string(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // A quote inside an unquoted word, as in ab"c, stays part of it, since quotes count
            // only at a token's start.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                token.push_back(line[i++]);
        }
        out.push_back(std::move(token));
    }
    return out;
}

// The whole text must parse as a T, hexadecimal after a 0x or 0X prefix; trailing characters,
// empty text or a value outside T's range fail, so byte0=256 is rejected for a uint8_t. A signed
// hex text like -0x10 is read as decimal and fails.
template <class T>
bool number(std::string_view text, T& out)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2), base = 16;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool real(std::string_view text, double& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "-" stands for no bytes; odd length or any non-hex pair fails. out is cleared first, so after a
// failure it may hold a partial result.
bool hex(std::string_view text, Bytes& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t b = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
        if (ec != std::errc() || end != text.data() + i + 2)
            return false;
        out.push_back(b);
    }
    return true;
}

// "header" maps to -1, which build counts from byte 0; unknown names give -2, which edit rejects.
int sectionNamed(std::string_view name)
{
    constexpr std::string_view kNames[] = {"manifest", "schema", "image", "resources", "text", "trailer"};
    if (name == "header")
        return -1;
    for (int i = 0; i < 6; ++i) {
        if (name == kNames[i])
            return i;
    }
    return -2;
}

// Text after the directive word, as written.
std::string_view rest(std::string_view line)
{
    // Quotes and inner blanks stay as written, so manifest {"a": 1} stores {"a": 1} whole;
    // trailing blanks stay too.
    const size_t start = line.find_first_not_of(" \t");
    const size_t blank = line.find_first_of(" \t", start);
    if (blank == std::string_view::npos)
        return {};
    const size_t value = line.find_first_not_of(" \t", blank);
    return value == std::string_view::npos ? std::string_view{} : line.substr(value);
}

// Holds references into the Description it fills, so that object must outlive the reader; m_t
// points at the current line's tokens and is valid only while line runs.
class LineReader {
public:
    LineReader(Description& out) : m_out(out), m_spec(out.spec), m_image(out.spec.image) {}

    bool line(std::string_view text, std::string& error)
    {
        const std::vector<std::string> t = tokens(text);
        if (t.empty() || t[0][0] == '#')
            return true;
        m_t = &t;
        if (!directive(t[0], text))
            return error = "cannot read '" + std::string(text) + "'", false;
        return true;
    }

private:
    // A missing argument reads as the empty string, so "version" with no value fails in number
    // instead of reading past the tokens.
    const std::string& arg(size_t i) const
    {
        static const std::string kEmpty;
        return i < m_t->size() ? (*m_t)[i] : kEmpty;
    }
    size_t count() const { return m_t->size(); }

    template <class T>
    bool num(size_t i, T& out) const
    {
        return number(arg(i), out);
    }

    bool functionIndex(size_t i, uint32_t& out) const
    {
        if (arg(i) == "none")
            return out = kNoFunction, true;
        return num(i, out);
    }

    // text and name take exactly one argument, quoted when it holds blanks; raw takes a tag and an
    // optional hex payload, empty when omitted. A known kind with a bad value falls through every
    // branch and returns false.
    bool constant()
    {
        const std::string& kind = arg(1);
        ConstantSpec c;
        int64_t i = 0;
        uint32_t u = 0;
        double d = 0;
        if (kind == "int" && num(2, i))
            c = ConstantSpec::Int(i);
        else if (kind == "time" && num(2, i))
            c = ConstantSpec::Time(i);
        else if (kind == "num" && real(arg(2), d))
            c = ConstantSpec::Num(d);
        else if (kind == "duration" && real(arg(2), d))
            c = ConstantSpec::Duration(d);
        else if (kind == "color" && num(2, u))
            c = ConstantSpec::Color(u);
        else if (kind == "text" && count() == 3)
            c = ConstantSpec::Text(arg(2));
        else if (kind == "name" && count() == 3)
            c = ConstantSpec::Name(arg(2));
        else if (kind == "raw" && num(2, c.tag) && hex(count() > 3 ? arg(3) : "-", c.payload))
            ;
        else
            return false;
        m_image.constants.push_back(std::move(c));
        return true;
    }

    // Options are key=value for slots, byte0 and byte1, each range-checked by its field type; a
    // missing '=' or another key fails the line.
    bool function()
    {
        FunctionSpec f;
        f.name = arg(1);
        for (size_t i = 2; i < count(); ++i) {
            const std::string& option = arg(i);
            const size_t eq = option.find('=');
            if (eq == std::string::npos)
                return false;
            const std::string key = option.substr(0, eq), value = option.substr(eq + 1);
            const bool ok = key == "slots"   ? number(value, f.slots)
                            : key == "byte0" ? number(value, f.byte0)
                            : key == "byte1" ? number(value, f.byte1)
                                             : false;
            if (!ok)
                return false;
        }
        m_image.functions.push_back(std::move(f));
        return true;
    }

    // A mnemonic is looked up first, otherwise a plain number is the opcode, so codes outside the
    // table, 0 included, can be written; a and b default to 0 and later tokens are ignored.
    bool instruction()
    {
        if (m_image.functions.empty())
            return false;
        OpSpec o;
        o.opcode = opcodeNamed(arg(1));
        if (o.opcode == 0 && !num(1, o.opcode))
            return false;
        if (count() > 2 && !num(2, o.a))
            return false;
        if (count() > 3 && !num(3, o.b))
            return false;
        m_image.functions.back().code.push_back(o);
        return true;
    }

    // Needs name, info and hex data ("-" for none), then optional offset= and length= options; a
    // repeated option keeps its last value.
    bool resource()
    {
        ResourceSpec r;
        r.name = arg(1);
        r.info = arg(2);
        if (count() < 4 || !hex(arg(3), r.data))
            return false;
        for (size_t i = 4; i < count(); ++i) {
            uint32_t v = 0;
            const std::string& option = arg(i);
            if (option.rfind("offset=", 0) == 0 && number(std::string_view(option).substr(7), v))
                r.offset = v;
            else if (option.rfind("length=", 0) == 0 && number(std::string_view(option).substr(7), v))
                r.length = v;
            else
                return false;
        }
        m_spec.resources.push_back(std::move(r));
        return true;
    }

    // The target is set only on success, so a bad line leaves an earlier override in place.
    bool bytesInto(std::optional<Bytes>& target)
    {
        Bytes b;
        if (!hex(arg(1), b))
            return false;
        target = std::move(b);
        return true;
    }

    // The first group that claims the word decides the result; unclaimed words go to edit, which
    // fails on unknown ones.
    bool directive(const std::string& word, std::string_view text)
    {
        if (auto done = headerDirective(word, text))
            return *done;
        if (auto done = imageDirective(word))
            return *done;
        if (auto done = functionDirective(word))
            return *done;
        if (auto done = sectionDirective(word, text))
            return *done;
        return edit(word);
    }

    // Each group answers for its own words (true or false) and declines the rest.
    std::optional<bool> headerDirective(const std::string& word, std::string_view text)
    {
        if (word == "magic")
            return m_spec.magic = arg(1), true;
        if (word == "version")
            return num(1, m_spec.version);
        if (word == "flags")
            return num(1, m_spec.flags);
        if (word == "manifest")
            return m_spec.manifest = std::string(rest(text)), true;
        if (word == "schema")
            return m_spec.schema = std::string(rest(text)), true;
        // Needs six numbers in section order; tokens after the sixth are ignored.
        if (word == "lengths") {
            std::array<uint32_t, 6> lengths{};
            for (size_t i = 0; i < 6; ++i) {
                if (!num(i + 1, lengths[i]))
                    return false;
            }
            m_spec.lengths = lengths;
            return true;
        }
        if (word == "hash") {
            Bytes b;
            if (!hex(arg(1), b) || b.size() != 32)
                return false;
            std::array<uint8_t, 32> digest{};
            std::copy(b.begin(), b.end(), digest.begin());
            m_spec.hash = digest;
            return true;
        }
        return std::nullopt;
    }

    std::optional<bool> imageDirective(const std::string& word)
    {
        if (word == "name")
            return m_image.name = arg(1), true;
        if (word == "const")
            return constant();
        if (word == "globals")
            return num(1, m_image.globals);
        if (word == "global")
            return m_image.globalNames.push_back(arg(1)), true;
        if (word == "entry")
            return functionIndex(1, m_image.entry);
        if (word == "init")
            return functionIndex(1, m_image.init);
        // Both take a name and a 16-bit number, differing only in the list they fill.
        if (word == "handler" || word == "aux_index") {
            uint16_t index = 0;
            if (!num(2, index))
                return false;
            (word == "handler" ? m_image.handlers : m_image.auxIndex).emplace_back(arg(1), index);
            return true;
        }
        // Takes exactly six arguments: title, function, style, color, width and panel; fields set
        // before the count check are discarded with p on failure.
        if (word == "plot") {
            PlotSpec p;
            p.title = arg(1);
            p.style = arg(3);
            p.panel = arg(6);
            if (count() != 7 || !num(2, p.function) || !num(4, p.color) || !real(arg(5), p.width))
                return false;
            m_image.plots.push_back(std::move(p));
            return true;
        }
        if (word == "aux_name")
            return m_image.auxNames.push_back(arg(1)), true;
        if (word == "image_tail")
            return hex(arg(1), m_image.tail);
        if (word == "image_hex")
            return bytesInto(m_spec.imageBytes);
        return std::nullopt;
    }

    std::optional<bool> functionDirective(const std::string& word)
    {
        if (word == "function")
            return function();
        if (word == "op")
            return instruction();
        // The line entry's third number is optional and stays 0 when omitted.
        if (word == "capture") {
            CaptureSpec c;
            if (m_image.functions.empty() || !num(1, c.index) || !num(2, c.local))
                return false;
            m_image.functions.back().captures.push_back(c);
            return true;
        }
        if (word == "line") {
            LineSpec l;
            if (m_image.functions.empty() || !num(1, l.op) || !num(2, l.line) || (count() > 3 && !num(3, l.extra)))
                return false;
            m_image.functions.back().lines.push_back(l);
            return true;
        }
        return std::nullopt;
    }

    std::optional<bool> sectionDirective(const std::string& word, std::string_view text)
    {
        if (word == "resource")
            return resource();
        if (word == "resources_hex")
            return bytesInto(m_spec.resourceBytes);
        if (word == "gap")
            return hex(arg(1), m_spec.gap);
        // Stores the rest of the line raw, so text can hold blanks without quotes.
        if (word == "text") {
            const std::string_view value = rest(text);
            m_spec.text.assign(value.begin(), value.end());
            return true;
        }
        if (word == "text_hex")
            return hex(arg(1), m_spec.text);
        if (word == "trailer_hex")
            return hex(arg(1), m_spec.trailer);
        return std::nullopt;
    }

    // truncate keeps the first offset bytes, flip takes a section name or header and an offset
    // within it, append adds hex bytes at the end.
    bool edit(const std::string& word)
    {
        Edit e;
        if (word == "truncate") {
            e.kind = Edit::Kind::Truncate;
            if (!num(1, e.offset))
                return false;
        } else if (word == "flip") {
            e.kind = Edit::Kind::Flip;
            e.section = sectionNamed(arg(1));
            if (e.section < -1 || !num(2, e.offset))
                return false;
        } else if (word == "append") {
            e.kind = Edit::Kind::Append;
            if (!hex(arg(1), e.bytes))
                return false;
        } else {
            return false;
        }
        m_out.edits.push_back(std::move(e));
        return true;
    }

    Description& m_out;
    BundleSpec& m_spec;
    ImageSpec& m_image;
    const std::vector<std::string>* m_t = nullptr;
};

}  // namespace

// Splits on \n and drops one trailing \r, so CRLF text reads the same; a last line without newline
// is still read. Line numbers count from 1 and include blank and comment lines. On failure out
// keeps what earlier lines added.
bool parseDescription(std::string_view text, Description& out, std::string& error)
{
    LineReader reader(out);
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!reader.line(line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

Bytes build(const Description& description)
{
    Bytes bytes = write(description.spec);
    for (const Edit& e : description.edits) {
        switch (e.kind) {
        case Edit::Kind::Truncate:
            // An offset at or past the current size leaves the bytes unchanged; truncate never
            // grows the bundle.
            if (e.offset < bytes.size())
                bytes.resize(e.offset);
            break;
        case Edit::Kind::Flip: {
            // The position comes from the spec's layout, not the edited bytes or forged lengths:
            // flip image 3 with the default "{}" manifest and schema hits 64 + 2 + 2 + 3 = 71. XOR
            // with 0xFF inverts every bit; a position past the current end, as after a truncate,
            // is skipped.
            const size_t at = (e.section < 0 ? 0 : sectionOffset(description.spec, e.section)) + e.offset;
            if (at < bytes.size())
                bytes[at] ^= 0xFF;
            break;
        }
        case Edit::Kind::Append:
            bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
            break;
        }
    }
    return bytes;
}

}  // namespace velmo::bundlewriter
