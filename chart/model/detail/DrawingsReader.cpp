/*
 * Reads the two stored maps, symbol to drawing list and tool key to style, straight from
 * nlohmann's SAX events without building a tree. Reader keeps a stack of frames, one per open
 * container, each holding its context, the field of the last key and a bitmask of fields read.
 * Start events push frames, key picks the field, scalars are checked and stored into the drawing,
 * point or style being built, and end events check the mask and hand the finished record to its
 * parent. A value under an unknown key is skipped whole. A known key with the wrong type, a
 * missing required field or a parse error makes a callback return false, and the whole read then
 * gives none.
 */
#include "chart/model/detail/DrawingsReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string_view>
#include <vector>

namespace velmo::chart::detail {

namespace {

using Json = nlohmann::json;

// Where a value lands. A record's fields are numbered; `unknown` is a key
// the reader does not know, whose value is skipped whole.
enum class Context { root, drawingList, drawing, points, point, style, skip };
// Field index meaning the key is not one of the current record's; fieldOf returns it, and every
// Frame starts with it.
constexpr int unknown = -1;

// Each enum's order matches its key list in fieldOf, and a field's value is also its bit in
// Frame::seen; for example, fPoints is 2 and sets bit 0b100.
enum DrawingField { fId, fTool, fPoints, fStyle, fText };
enum PointField { fT, fPrice };
enum StyleField { fColor, fLineWidth, fDashed, fOpacity, fFillColor, fFillOpacity, fFontSize };

// Bits a record must have set before its closing brace: all five drawing fields, both point fields
// and style bits 0 to 5, while fFontSize is bit 6, outside the mask.
constexpr unsigned kDrawingRequired = 0b11111;
constexpr unsigned kPointRequired = 0b11;
constexpr unsigned kStyleRequired = 0b111111; // fontSize is optional

// Returns the key's position in the list for its context; for example, "price" in a point gives 1
// (fPrice). Any other context, or a key not listed, gives unknown.
int fieldOf(Context context, std::string_view key)
{
    auto find = [&](std::initializer_list<std::string_view> names) {
        int index = 0;
        for (std::string_view name : names) {
            if (name == key)
                return index;
            ++index;
        }
        return unknown;
    };
    switch (context) {
    case Context::drawing: return find({"id", "tool", "points", "style", "text"});
    case Context::point: return find({"t", "price"});
    case Context::style:
        return find({"colorHex", "lineWidth", "dashed", "opacity", "fillColorHex", "fillOpacity", "fontSize"});
    default: return unknown;
    }
}

// One JSON scalar as the parser delivers it.
struct Scalar {
    enum class Kind { null, boolean, integer, unsignedInteger, floating, string } kind = Kind::null;
    bool flag = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double floating = 0;
    // Points into the parser's own string, valid only during one callback, so drawingField
    // converts it at once.
    const std::string* text = nullptr;

    // Signed, unsigned and float values all become a double; booleans, strings, null and
    // non-finite values give none.
    std::optional<double> finiteNumber() const
    {
        double d;
        switch (kind) {
        case Kind::integer: d = double(integer); break;
        case Kind::unsignedInteger: d = double(unsignedInteger); break;
        case Kind::floating: d = floating; break;
        default: return std::nullopt;
        }
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    // Accepts a whole number from 0 to 4294967295 of any numeric kind: 5.0 gives 5, while 5.5, -1
    // and 4294967296 give none.
    std::optional<std::uint32_t> colour() const
    {
        switch (kind) {
        case Kind::integer:
            return integer >= 0 && integer <= 0xFFFFFFFFll ? std::optional(std::uint32_t(integer)) : std::nullopt;
        case Kind::unsignedInteger:
            return unsignedInteger <= 0xFFFFFFFFull ? std::optional(std::uint32_t(unsignedInteger)) : std::nullopt;
        case Kind::floating:
            if (floating >= 0 && floating <= 4294967295.0 && std::trunc(floating) == floating)
                return std::uint32_t(floating);
            return std::nullopt;
        default: return std::nullopt;
        }
    }
};

// Handler for Json::sax_parse, where any callback returning false stops the parse. drawingsMap
// chooses whether root values must be drawing lists or style objects.
class Reader {
public:
    explicit Reader(bool drawingsMap) : m_drawingsMap(drawingsMap) {}

    DrawingsBySymbol drawings;
    StylesByTool styles;

    // --- the parser's interface ---
    bool null() { return value({Scalar::Kind::null}); }
    bool boolean(bool b) { return value({.kind = Scalar::Kind::boolean, .flag = b}); }
    bool number_integer(Json::number_integer_t n) { return value({.kind = Scalar::Kind::integer, .integer = n}); }
    bool number_unsigned(Json::number_unsigned_t n)
    {
        return value({.kind = Scalar::Kind::unsignedInteger, .unsignedInteger = n});
    }
    bool number_float(Json::number_float_t d, const Json::string_t&)
    {
        return value({.kind = Scalar::Kind::floating, .floating = d});
    }
    bool string(Json::string_t& s) { return value({.kind = Scalar::Kind::string, .text = &s}); }
    bool binary(Json::binary_t&) { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // At the root the key names a symbol or tool and is kept for the record that follows. Inside a
    // record it selects the field that the next value or container fills. Under skip it is
    // ignored.
    bool key(Json::string_t& k)
    {
        Frame& top = m_stack.back();
        if (top.context == Context::root)
            m_rootKey = QString::fromUtf8(k.data(), qsizetype(k.size()));
        else if (top.context != Context::skip)
            top.field = fieldOf(top.context, k);
        return true;
    }

    // The first object pushes the root frame. Below it, objects are accepted only where the format
    // has one: a drawing in a list, a style under a drawing's style key or directly under a root
    // key in style mode, or a point in a points array; any other object is skipped under an
    // unknown key or fails.
    bool start_object(std::size_t)
    {
        if (m_stack.empty())
            return push(Context::root);
        Frame& top = m_stack.back();
        switch (top.context) {
        case Context::root:
            if (m_drawingsMap)
                return false;
            m_style = {};
            return push(Context::style);
        case Context::drawingList:
            m_drawing = {};
            return push(Context::drawing);
        case Context::drawing:
            if (top.field == fStyle) {
                m_style = {};
                return push(Context::style);
            }
            return skipOrFail(top);
        case Context::points:
            m_point = {};
            return push(Context::point);
        case Context::point:
        case Context::style: return skipOrFail(top);
        // Nested containers inside a skipped value only deepen the count, so the matching end
        // event finds the same skip frame.
        case Context::skip: ++top.depth; return true;
        }
        return false;
    }

    bool start_array(std::size_t)
    {
        // A top-level array is rejected, since both maps are objects.
        if (m_stack.empty())
            return false;
        Frame& top = m_stack.back();
        switch (top.context) {
        case Context::root:
            if (!m_drawingsMap)
                return false;
            // A repeated symbol: the later list wins, as in a document tree.
            m_list = &drawings[m_rootKey];
            m_list->clear();
            return push(Context::drawingList);
        case Context::drawing:
            if (top.field == fPoints) {
                m_drawing.points.clear();
                return push(Context::points);
            }
            return skipOrFail(top);
        case Context::point:
        case Context::style: return skipOrFail(top);
        case Context::skip: ++top.depth; return true;
        // An array nested straight in a drawing list or a points array fails.
        default: return false;
        }
    }

    bool end_object()
    {
        // Copied, not referenced, because pop_back destroys the frame that the checks below read.
        Frame frame = m_stack.back();
        if (frame.context == Context::skip)
            return endSkip();
        m_stack.pop_back();
        switch (frame.context) {
        case Context::root: return true;
        case Context::drawing:
            // A drawing missing any of its five keys, such as one without text, fails the whole
            // read rather than being dropped.
            if ((frame.seen & kDrawingRequired) != kDrawingRequired)
                return false;
            m_list->push_back(std::move(m_drawing));
            return true;
        case Context::point:
            if ((frame.seen & kPointRequired) != kPointRequired)
                return false;
            m_drawing.points.push_back(m_point);
            return true;
        case Context::style:
            if ((frame.seen & kStyleRequired) != kStyleRequired)
                return false;
            // After the pop the top is the parent. A root parent means style mode, so the style is
            // stored under the root key. Otherwise it becomes the drawing's style, whose seen bit
            // is set here because an object never passes through value().
            if (m_stack.back().context == Context::root) {
                styles.insert(m_rootKey, m_style);
            } else {
                m_drawing.style = m_style;
                m_stack.back().seen |= 1u << fStyle;
            }
            return true;
        default: return false;
        }
    }

    bool end_array()
    {
        Frame frame = m_stack.back();
        if (frame.context == Context::skip)
            return endSkip();
        m_stack.pop_back();
        // The points bit is set only when the array closes, so an empty array still counts as
        // given.
        if (frame.context == Context::points)
            m_stack.back().seen |= 1u << fPoints;
        // Only points arrays and drawing lists push array frames besides skip.
        return frame.context == Context::points || frame.context == Context::drawingList;
    }

private:
    struct Frame {
        Context context;
        int field = unknown;
        unsigned seen = 0;
        int depth = 0; // open containers of a skipped value
    };

    bool push(Context context)
    {
        m_stack.push_back({context});
        return true;
    }

    // A container under a key this reader does not know is skipped whole;
    // under a known key it has the wrong type.
    bool skipOrFail(const Frame& top)
    {
        if (top.field != unknown)
            return false;
        // depth starts at 1 for the container just opened; endSkip pops the frame when the
        // matching end brings depth back to 0.
        m_stack.push_back({.context = Context::skip, .depth = 1});
        return true;
    }

    bool endSkip()
    {
        if (--m_stack.back().depth == 0)
            m_stack.pop_back();
        return true;
    }

    // Routes a scalar to the record being built, while scalars at the root, in a drawing list or
    // in a points array fail. A field's seen bit is set only once its value is accepted, and a
    // repeated key overwrites the earlier value.
    bool value(const Scalar& v)
    {
        if (m_stack.empty())
            return false;
        Frame& top = m_stack.back();
        bool ok = false;
        switch (top.context) {
        case Context::skip: return true;
        case Context::drawing: ok = drawingField(top.field, v); break;
        case Context::point: ok = pointField(top.field, v); break;
        case Context::style: ok = styleField(top.field, v); break;
        default: return false;
        }
        if (ok && top.field != unknown)
            top.seen |= 1u << top.field;
        return ok;
    }

    bool drawingField(int field, const Scalar& v)
    {
        if (field == unknown)
            return true;
        // Every scalar drawing field is a string, so any other kind fails here, and a string under
        // points or style fails at default.
        if (v.kind != Scalar::Kind::string)
            return false;
        const QString text = QString::fromUtf8(v.text->data(), qsizetype(v.text->size()));
        switch (field) {
        case fId:
            if (const auto id = uuidFromText(text)) {
                m_drawing.id = *id;
                return true;
            }
            return false;
        case fTool:
            if (const auto tool = drawToolFromRaw(text)) {
                m_drawing.tool = *tool;
                return true;
            }
            return false;
        case fText: m_drawing.text = text; return true;
        default: return false;
        }
    }

    bool pointField(int field, const Scalar& v)
    {
        if (field == unknown)
            return true;
        // Both t and price need a finite number; an integer such as 3 is stored as 3.0.
        const auto number = v.finiteNumber();
        if (!number)
            return false;
        (field == fT ? m_point.t : m_point.price) = *number;
        return true;
    }

    bool styleField(int field, const Scalar& v)
    {
        switch (field) {
        case unknown: return true;
        case fColor:
        case fFillColor: {
            const auto colour = v.colour();
            if (!colour)
                return false;
            (field == fColor ? m_style.colorHex : m_style.fillColorHex) = *colour;
            return true;
        }
        case fDashed:
            if (v.kind != Scalar::Kind::boolean)
                return false;
            m_style.dashed = v.flag;
            return true;
        case fFontSize:
            // fontSize alone may be null, which clears it and still counts as given. A value that
            // is not a finite number leaves it empty and fails.
            if (v.kind == Scalar::Kind::null) {
                m_style.fontSize.reset();
                return true;
            }
            m_style.fontSize = v.finiteNumber();
            return m_style.fontSize.has_value();
        // The remaining fields are lineWidth, opacity and fillOpacity, each a finite number.
        default: {
            const auto number = v.finiteNumber();
            if (!number)
                return false;
            (field == fLineWidth ? m_style.lineWidth : field == fOpacity ? m_style.opacity : m_style.fillOpacity) =
                *number;
            return true;
        }
        }
    }

    const bool m_drawingsMap;
    std::vector<Frame> m_stack;
    QString m_rootKey;
    std::vector<Drawing>* m_list = nullptr;
    // Points and styles nest only inside a drawing, and drawings only in a list, so one buffer of
    // each kind suffices; each is reset when its object opens.
    Drawing m_drawing;
    DataPoint m_point;
    DrawStyle m_style;
};

bool parse(const QByteArray& data, Reader& reader)
{
    // strict is true, so text after the top-level value is an error. The result is false on a
    // parse error or when any callback returns false.
    return Json::sax_parse(data.begin(), data.end(), &reader, nlohmann::detail::input_format_t::json, true);
}

} // namespace

// Either every drawing is read or the result is none; an empty top-level object gives an empty
// map.
std::optional<DrawingsBySymbol> readDrawings(const QByteArray& data)
{
    Reader reader(true);
    if (!parse(data, reader))
        return std::nullopt;
    return std::move(reader.drawings);
}

std::optional<StylesByTool> readStyles(const QByteArray& data)
{
    Reader reader(false);
    if (!parse(data, reader))
        return std::nullopt;
    return std::move(reader.styles);
}

} // namespace velmo::chart::detail
