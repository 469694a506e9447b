#include "runtime/vm/Value.h"

#include "runtime/vm/Numbers.h"
#include "runtime/vm/Operators.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

namespace vesk::vm {
namespace {

constexpr std::array<std::string_view, 16> kKindNames = {
    "none", "bool", "int", "num", "text", "time", "duration", "color",
    "series", "array", "map", "record", "function", "function", "range", "status",
};

// A self-containing or absurdly deep container displays its inner part as an
// ellipsis; output past the byte limit is cut at an element boundary, so shared
// substructure repeated exponentially often cannot exhaust memory. Within a run the
// output is held to the run's text budget as well, and the clock is looked at every
// so many elements.
constexpr std::size_t kDisplayDepthLimit = 128;
constexpr std::size_t kDisplayByteLimit = std::size_t{16} << 20;
constexpr std::size_t kDisplayElementsPerClockLook = std::size_t{1} << 12;

thread_local TextBudget* t_textBudget = nullptr;

// Whether `size` bytes and then `piece` fit within `room`.
bool fitsRoom(std::size_t size, std::size_t piece, std::size_t room)
{
    return piece <= room && size <= room - piece;
}

class DisplayWriter {
public:
    explicit DisplayWriter(std::string& out)
        : m_out(out), m_budget(t_textBudget), m_room(m_budget ? m_budget->room() : std::string::npos)
    {
    }

    // False when the run's budget stopped the output.
    bool write(const Value& value)
    {
        writeValue(value);
        return !m_overrun;
    }

private:
    void writeValue(const Value& value)
    {
        if (m_cut)
            return;
        switch (value.kind()) {
        case Kind::Array:
            writeArray(value.arrayValue());
            return;
        case Kind::Map:
            writeEntries(&value.mapValue(), value.mapValue().entries, "[", "]");
            return;
        case Kind::Record: {
            const Record& record = value.recordValue();
            writeEntries(&record, record.fields, record.typeName + "(", ")");
            return;
        }
        default:
            writeScalar(value);
        }
    }

    // Every byte goes through here: nothing is appended past the run's room.
    void put(std::string_view piece)
    {
        if (m_cut)
            return;
        if (!fitsRoom(m_out.size(), piece.size(), m_room)) {
            stop(TextBudget::Overrun::Memory);
            return;
        }
        m_out += piece;
    }

    void stop(TextBudget::Overrun overrun)
    {
        m_cut = true;
        m_overrun = true;
        m_budget->note(overrun);
    }

    // True when the container may be entered; otherwise its place shows "...".
    bool enter(const Object* container, std::string_view open, std::string_view close)
    {
        const bool cyclic = std::find(m_path.begin(), m_path.end(), container) != m_path.end();
        if (cyclic || m_path.size() >= kDisplayDepthLimit) {
            put(open);
            put("...");
            put(close);
            return false;
        }
        m_path.push_back(container);
        put(open);
        return true;
    }

    void leave(std::string_view close)
    {
        m_path.pop_back();
        put(close);
    }

    // Called before each element: false once the output is over its limit or the run's
    // time is up.
    bool room()
    {
        if (m_cut)
            return false;
        if (m_budget && ++m_elements % kDisplayElementsPerClockLook == 0 && m_budget->out_of_time()) {
            stop(TextBudget::Overrun::Time);
            return false;
        }
        if (m_out.size() <= kDisplayByteLimit)
            return true;
        put("...");
        m_cut = true;
        return false;
    }

    void writeArray(const Array& array)
    {
        if (!enter(&array, "[", "]"))
            return;
        bool first = true;
        for (const Value& item : array.items) {
            if (!room())
                break;
            if (!first)
                put(", ");
            first = false;
            writeValue(item);
        }
        leave("]");
    }

    void writeEntries(const Object* container, const ValueMap& entries, const std::string& open,
                      std::string_view close)
    {
        if (!enter(container, open, close))
            return;
        bool first = true;
        for (const auto& [key, item] : entries) {
            if (!room())
                break;
            if (!first)
                put(", ");
            first = false;
            put(key);
            put(": ");
            writeValue(item);
        }
        leave(close);
    }

    void writeNumber(double number, std::string_view unit)
    {
        std::string digits;
        append_number(digits, number);
        digits += unit;
        put(digits);
    }

    void writeScalar(const Value& value)
    {
        std::array<char, 32> digits{};
        switch (value.kind()) {
        case Kind::None:
            put("none");
            return;
        case Kind::Bool:
            put(value.boolValue() ? "true" : "false");
            return;
        case Kind::Int:
        case Kind::Time: {
            const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value.intValue()).ptr;
            put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
            return;
        }
        case Kind::Num:
            writeNumber(value.numValue(), "");
            return;
        case Kind::Duration:
            writeNumber(value.numValue(), "ms");
            return;
        case Kind::Text:
            put(value.textValue());
            return;
        case Kind::Color: {
            digits[0] = '#';
            auto end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), value.colorValue(), 16).ptr;
            const auto length = static_cast<std::size_t>(end - digits.data() - 1);
            std::string colour(9 - length, '0');
            colour[0] = '#';
            colour.append(digits.data() + 1, end);
            put(colour);
            return;
        }
        case Kind::Series:
            put("<series>");
            return;
        case Kind::Closure:
        case Kind::Native:
            put("<function>");
            return;
        case Kind::Range: {
            const Range range = value.rangeValue();
            put(std::to_string(range.start) + (range.inclusive ? "..=" : "..") + std::to_string(range.end));
            return;
        }
        case Kind::Status:
            if (value.statusOk()) {
                put("ok");
            } else {
                put("failed: ");
                put(value.statusReason());
            }
            return;
        case Kind::Array:
        case Kind::Map:
        case Kind::Record:
            return;  // handled by writeValue()
        }
    }

    std::string& m_out;
    TextBudget* m_budget;
    std::size_t m_room;
    std::vector<const Object*> m_path;
    std::size_t m_elements = 0;
    bool m_cut = false;
    bool m_overrun = false;
};

bool equalScalars(const Value& a, const Value& b)
{
    if (a.isNone() || b.isNone())
        return a.isNone() && b.isNone();
    if (a.isBool() && b.isBool())
        return a.boolValue() == b.boolValue();
    if (a.isNumeric() && b.isNumeric())
        return number_of(a) == number_of(b);  // NaN never equals
    if (a.isText() && b.isText())
        return a.textValue() == b.textValue();
    if (a.isColor() && b.isColor())
        return a.colorValue() == b.colorValue();
    return false;
}

// Equality is a pure conjunction over element pairs, so it can be checked from a
// work list in any order: no native recursion, however deep the nesting. A pair of
// containers is expanded once; meeting it again (a cycle, or shared substructure)
// counts as equal, since any real difference fails the whole comparison anyway.
bool equalValues(const Value& first, const Value& second)
{
    const bool nested = (first.isArray() && second.isArray()) || (first.isRecord() && second.isRecord());
    if (!nested)
        return equalScalars(first, second);
    std::vector<std::pair<const Value*, const Value*>> work{{&first, &second}};
    std::set<std::pair<const Object*, const Object*>> expanded;
    while (!work.empty()) {
        const auto [a, b] = work.back();
        work.pop_back();
        if (a->isArray() && b->isArray()) {
            const auto& left = a->arrayValue().items;
            const auto& right = b->arrayValue().items;
            if (left.size() != right.size())
                return false;
            if (!expanded.emplace(&a->arrayValue(), &b->arrayValue()).second)
                continue;
            for (std::size_t i = 0; i < left.size(); ++i)
                work.emplace_back(&left[i], &right[i]);
        } else if (a->isRecord() && b->isRecord()) {
            const Record& left = a->recordValue();
            const Record& right = b->recordValue();
            if (left.typeName != right.typeName || left.fields.size() != right.fields.size())
                return false;
            if (!expanded.emplace(&left, &right).second)
                continue;
            for (auto l = left.fields.begin(), r = right.fields.begin(); l != left.fields.end(); ++l, ++r) {
                // Same size and both sorted: equal key sets means equal keys pairwise.
                if (l->first != r->first)
                    return false;
                work.emplace_back(&l->second, &r->second);
            }
        } else if (!equalScalars(*a, *b)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view kind_name(Kind kind)
{
    const auto tag = static_cast<std::size_t>(kind);
    return tag < kKindNames.size() ? kKindNames[tag] : std::string_view("none");
}

Record::Record(std::string typeName, ValueMap fields) : typeName(std::move(typeName)), fields(std::move(fields)) {}

Closure::Closure(std::vector<Value> captured, std::vector<UpvalueDescriptor> upvalues, std::uint16_t function)
    : captured(std::move(captured)), upvalues(std::move(upvalues)), function(function)
{
}

Ref<Array> shared(std::vector<Value> items)
{
    return makeRef<Array>(std::move(items));
}

Value Value::text(std::string bytes)
{
    return Value(Kind::Text, new Text(std::move(bytes)));
}

Value Value::text(Ref<Text> text)
{
    return Value(Kind::Text, text.get());
}

Value Value::time(std::int64_t milliseconds)
{
    Value value = integer(milliseconds);
    value.m_kind = Kind::Time;
    return value;
}

Value Value::duration(double milliseconds)
{
    Value value = number(milliseconds);
    value.m_kind = Kind::Duration;
    return value;
}

Value Value::color(std::uint32_t rgba)
{
    Value value;
    value.m_kind = Kind::Color;
    value.m_word.rgba = rgba;
    return value;
}

Value Value::series(Ref<Series> series)
{
    return Value(Kind::Series, series.get());
}

Value Value::array(Ref<Array> array)
{
    return Value(Kind::Array, array.get());
}

Value Value::map(Ref<Map> map)
{
    return Value(Kind::Map, map.get());
}

Value Value::map(ValueMap entries)
{
    return map(makeRef<Map>(std::move(entries)));
}

Value Value::record(Ref<Record> record)
{
    return Value(Kind::Record, record.get());
}

Value Value::closure(Ref<Closure> closure)
{
    return Value(Kind::Closure, closure.get());
}

Value Value::native(std::uint16_t index)
{
    Value value;
    value.m_kind = Kind::Native;
    value.m_word.native = index;
    return value;
}

Value Value::range(std::int64_t start, std::int64_t end, bool inclusive)
{
    Value value = integer(start);
    value.m_kind = Kind::Range;
    value.m_end = end;
    value.m_flag = inclusive ? 1 : 0;
    return value;
}

Value Value::status(bool ok, std::string reason)
{
    Value value(Kind::Status, ok ? nullptr : new Text(std::move(reason)));
    value.m_flag = ok ? 1 : 0;
    return value;
}

std::string_view Value::statusReason() const
{
    return m_word.object ? std::string_view(object<Text>().str()) : std::string_view();
}

bool Value::equals(const Value& other) const
{
    return equalValues(*this, other);
}

bool Value::truthy() const
{
    switch (m_kind) {
    case Kind::None:
        return false;
    case Kind::Bool:
        return m_word.flag;
    case Kind::Int:
        return m_word.integer != 0;
    case Kind::Num:
        return m_word.real != 0.0 && !std::isnan(m_word.real);
    case Kind::Text:
        return !textValue().empty();
    case Kind::Array:
        return !arrayValue().items.empty();
    case Kind::Map:
        return !mapValue().entries.empty();
    case Kind::Status:
        return statusOk();
    default:
        return true;
    }
}

std::optional<std::int64_t> Value::as_int() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_word.flag ? 1 : 0;
    case Kind::Int:
    case Kind::Time:
        return m_word.integer;
    case Kind::Num:
    case Kind::Duration:
        return saturating_int(m_word.real);
    default:
        return std::nullopt;
    }
}

std::string Value::as_text() const
{
    return isText() ? textValue() : display();
}

std::string Value::display() const
{
    std::string out;
    appendDisplay(out);
    return out;
}

bool Value::appendDisplay(std::string& out) const
{
    return DisplayWriter(out).write(*this);
}

TextBudget* TextBudget::current() noexcept
{
    return t_textBudget;
}

TextBudget::Scope::Scope(TextBudget& budget) noexcept : m_previous(std::exchange(t_textBudget, &budget)) {}

TextBudget::Scope::~Scope()
{
    t_textBudget = m_previous;
}

bool append_within_budget(std::string& out, std::string_view piece)
{
    if (t_textBudget && !fitsRoom(out.size(), piece.size(), t_textBudget->room())) {
        t_textBudget->note(TextBudget::Overrun::Memory);
        return false;
    }
    out += piece;
    return true;
}

}  // namespace vesk::vm
