#include "runtime/vm/Value.h"

#include "runtime/vm/Numbers.h"
#include "runtime/vm/Operators.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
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
// output is held to the run's text budget as well, and each element is charged to the
// run's clock.
constexpr std::size_t kDisplayDepthLimit = 128;
constexpr std::size_t kDisplayByteLimit = std::size_t{16} << 20;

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
            m_cut = true;
            m_overrun = true;
            m_budget->note(TextBudget::Overrun::Memory);
            return;
        }
        if (!append_charged(m_out, piece)) {
            m_cut = true;
            m_overrun = true;
        }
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
        if (m_budget && !m_budget->charge(1)) {
            m_cut = true;
            m_overrun = true;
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
    if (a.isText() && b.isText()) {
        const std::string& left = a.textValue();
        const std::string& right = b.textValue();
        return &left == &right || (left.size() == right.size() && charge_work(left.size()) && left == right);
    }
    if (a.isColor() && b.isColor())
        return a.colorValue() == b.colorValue();
    return false;
}

// Texts this long or longer are compared once per pair of classes (see Equality);
// shorter ones on every meeting.
constexpr std::size_t kRememberedTextBytes = 64;
// Work a comparison does before it starts again remembering what it compared.
constexpr std::size_t kWorkWithoutRecord = std::size_t{1} << 16;

// Value equality, without native recursion however deep the nesting.
//
// Equality is the largest relation in which every pair of related containers has the
// same shape and related elements: a pair of containers met again while it is being
// compared counts as equal, since any real difference fails the whole comparison anyway.
// So a cycle compares in finite time. To compare in time linear in the values, pairs
// found equal join one class (union-find), and a pair whose two objects are already in
// one compared class is not looked at again, however it is reached: two cycles of p and q
// arrays cost p + q steps, not p × q. Classes are joined only along pairs that must be
// equal for the whole to be, and equality is symmetric and transitive (though not
// reflexive: NaN, maps), so a pair in one class is one that must be equal too. Long texts
// join classes the same way. Values that share little compare first without that record;
// past a bound of work the comparison starts again keeping it. The work is charged to
// the run's clock, and the record of classes to its heap.
class Equality {
public:
    bool equal(const Value& first, const Value& second)
    {
        if (compare(first, second))
            return true;
        if (!m_startAgain)
            return false;
        m_frames.clear();
        m_remember = true;
        m_startAgain = false;
        return compare(first, second);
    }

private:
    // The element pairs of two containers of the same shape still to compare.
    struct Frame {
        const std::vector<Value>* items = nullptr;
        const std::vector<Value>* others = nullptr;
        std::size_t next = 0;
        ValueMap::const_iterator left, right, end;
        bool record = false;
    };

    // An object's place in the union-find forest.
    struct Node {
        std::uint32_t parent;
        std::uint32_t size;
        bool compared;  // its class's containers are being or have been compared
    };

    struct Slot {
        const Object* object = nullptr;
        std::uint32_t node = 0;
    };

    enum class Meeting : std::uint8_t { Known, New, OutOfRoom };

    bool compare(const Value& first, const Value& second)
    {
        if (!visit(first, second))
            return false;
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            const Value* a = nullptr;
            const Value* b = nullptr;
            bool last = false;
            if (frame.record) {
                a = &frame.left->second;
                b = &frame.right->second;
                ++frame.right;
                last = ++frame.left == frame.end;
            } else {
                a = &(*frame.items)[frame.next];
                b = &(*frame.others)[frame.next];
                last = ++frame.next == frame.items->size();
            }
            // A container's last pair replaces it: a chain of them takes no stack.
            if (last)
                m_frames.pop_back();
            if (!visit(*a, *b))
                return false;
        }
        return true;
    }

    // Charges work to the run's clock and, before the record is kept, to the bound on
    // working without it; false when either stops the comparison.
    bool spend(std::size_t work)
    {
        if (!m_remember && (m_spent += work) > kWorkWithoutRecord) {
            m_startAgain = true;
            return false;
        }
        return charge_work(work);
    }

    bool visit(const Value& a, const Value& b)
    {
        if (a.isArray() && b.isArray()) {
            const Array& left = a.arrayValue();
            const Array& right = b.arrayValue();
            if (left.items.size() != right.items.size() || !spend(1 + left.items.size()))
                return false;
            if (left.items.empty())
                return true;
            Frame frame;
            frame.items = &left.items;
            frame.others = &right.items;
            return descend(left, right, frame);
        }
        if (a.isRecord() && b.isRecord()) {
            const Record& left = a.recordValue();
            const Record& right = b.recordValue();
            if (left.fields.size() != right.fields.size() || !spend(1 + left.typeName.size())
                || left.typeName != right.typeName)
                return false;
            // Same size and both sorted: equal key sets means equal keys pairwise.
            for (auto l = left.fields.begin(), r = right.fields.begin(); l != left.fields.end(); ++l, ++r) {
                if (!spend(1 + l->first.size()) || l->first != r->first)
                    return false;
            }
            if (left.fields.empty())
                return true;
            Frame frame;
            frame.left = left.fields.begin();
            frame.right = right.fields.begin();
            frame.end = left.fields.end();
            frame.record = true;
            return descend(left, right, frame);
        }
        if (a.isText() && b.isText())
            return equalTexts(a.textObject(), b.textObject());
        return equalScalars(a, b);
    }

    // Goes on to the elements of two containers of the same shape, unless the record
    // shows the pair compared already.
    bool descend(const Object& left, const Object& right, const Frame& frame)
    {
        if (m_remember) {
            const Meeting meeting = meet(&left, &right);
            if (meeting != Meeting::New)
                return meeting == Meeting::Known;
        }
        return push(frame);
    }

    bool equalTexts(const Text& left, const Text& right)
    {
        const std::string& a = left.str();
        const std::string& b = right.str();
        if (&left == &right)
            return true;
        if (a.size() != b.size())
            return false;
        if (a.size() < kRememberedTextBytes || !m_remember)
            return spend(a.size()) && a == b;
        // Texts are equal to themselves, so one class means equal.
        const std::optional<std::uint32_t> l = node(&left);
        const std::optional<std::uint32_t> r = l ? node(&right) : std::nullopt;
        if (!r)
            return false;
        const std::uint32_t x = root(*l);
        const std::uint32_t y = root(*r);
        if (x == y)
            return true;
        if (!spend(a.size()) || a != b)
            return false;
        unite(x, y);
        return true;
    }

    // Known: the pair's objects are in one class already compared; New: they now are,
    // and the caller compares their elements.
    Meeting meet(const Object* left, const Object* right)
    {
        const std::optional<std::uint32_t> l = node(left);
        const std::optional<std::uint32_t> r = l ? node(right) : std::nullopt;
        if (!r)
            return Meeting::OutOfRoom;
        std::uint32_t x = root(*l);
        const std::uint32_t y = root(*r);
        if (x == y) {
            if (m_nodes[x].compared)
                return Meeting::Known;
        } else {
            x = unite(x, y);
        }
        m_nodes[x].compared = true;
        return Meeting::New;
    }

    std::uint32_t root(std::uint32_t node)
    {
        while (m_nodes[node].parent != node) {
            m_nodes[node].parent = m_nodes[m_nodes[node].parent].parent;  // path halving
            node = m_nodes[node].parent;
        }
        return node;
    }

    // The root of the joined class.
    std::uint32_t unite(std::uint32_t x, std::uint32_t y)
    {
        if (m_nodes[x].size < m_nodes[y].size)
            std::swap(x, y);
        m_nodes[y].parent = x;
        m_nodes[x].size += m_nodes[y].size;
        m_nodes[x].compared = m_nodes[x].compared || m_nodes[y].compared;
        return x;
    }

    // The object's node, added when new; nothing when the record of classes would not
    // fit in the run's heap (the overrun is noted).
    std::optional<std::uint32_t> node(const Object* object)
    {
        if (m_nodes.size() * 2 >= m_slots.size() && !grow())
            return std::nullopt;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(object) & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.object == object)
                return slot.node;
            if (!slot.object) {
                slot.object = object;
                slot.node = static_cast<std::uint32_t>(m_nodes.size());
                m_nodes.push_back(Node{slot.node, 1, false});
                return slot.node;
            }
        }
    }

    static std::size_t hash(const Object* object)
    {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull);
    }

    bool grow()
    {
        const std::size_t slots = m_slots.empty() ? 64 : m_slots.size() * 2;
        if (slots > std::numeric_limits<std::uint32_t>::max() || !fits(slots, slots / 2, m_frames.capacity()))
            return false;
        std::vector<Slot> old(slots);
        old.swap(m_slots);
        m_nodes.reserve(slots / 2);
        const std::size_t mask = slots - 1;
        for (const Slot& slot : old) {
            if (!slot.object)
                continue;
            std::size_t i = hash(slot.object) & mask;
            while (m_slots[i].object)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
        return true;
    }

    bool push(const Frame& frame)
    {
        if (m_frames.size() == m_frames.capacity()
            && !fits(m_slots.size(), m_nodes.capacity(), std::max<std::size_t>(16, m_frames.capacity() * 2)))
            return false;
        m_frames.push_back(frame);
        return true;
    }

    // Whether the record of classes and the frames, at these capacities, fit in the heap.
    static bool fits(std::size_t slots, std::size_t nodes, std::size_t frames)
    {
        return room_for(slots * sizeof(Slot) + nodes * sizeof(Node) + frames * sizeof(Frame));
    }

    std::vector<Frame> m_frames;
    std::vector<Slot> m_slots;
    std::vector<Node> m_nodes;
    bool m_remember = false;
    bool m_startAgain = false;
    std::size_t m_spent = 0;  // work done without the record
};

bool equalValues(const Value& first, const Value& second)
{
    const bool nested = (first.isArray() && second.isArray()) || (first.isRecord() && second.isRecord());
    if (!nested)
        return equalScalars(first, second);
    return Equality().equal(first, second);
}

}  // namespace

std::string_view kind_name(Kind kind)
{
    const auto tag = static_cast<std::size_t>(kind);
    return tag < kKindNames.size() ? kKindNames[tag] : std::string_view("none");
}

std::size_t entry_bytes(const ValueMap& entries)
{
    std::size_t bytes = 0;
    for (const auto& entry : entries)
        bytes += entry.first.size() + kMapEntryBytes;
    return bytes;
}

namespace {

template <class Key>
bool assignMapEntry(Map& map, Key&& key, const Value& value)
{
    const auto at = map.entries.lower_bound(std::string_view(key));
    if (at != map.entries.end() && at->first == key) {
        at->second = value;
        return false;
    }
    const std::size_t bytes = key.size() + kMapEntryBytes;
    map.entries.emplace_hint(at, std::string(std::forward<Key>(key)), value);
    map.account(bytes);
    return true;
}

}  // namespace

bool Map::set(std::string_view key, const Value& value)
{
    return assignMapEntry(*this, key, value);
}

bool Map::set(std::string&& key, const Value& value)
{
    return assignMapEntry(*this, std::move(key), value);
}

bool Map::erase(std::string_view key)
{
    const auto found = entries.find(key);
    if (found == entries.end())
        return false;
    const std::size_t bytes = found->first.size() + kMapEntryBytes;
    // The value may hold the last reference to this map: it goes after the entry is gone.
    const Value value = std::move(found->second);
    entries.erase(found);
    give_back(bytes);
    return true;
}

void Map::clear()
{
    ValueMap gone;
    gone.swap(entries);
    give_back(entry_bytes(gone));
}

// The type name is a script's text like any other: a script may make it as long as its
// heap allows.
Record::Record(std::string typeName, ValueMap fields) : typeName(std::move(typeName)), fields(std::move(fields))
{
    account(this->typeName.size() + entry_bytes(this->fields));
}

Closure::Closure(std::vector<Value> captured, std::vector<UpvalueDescriptor> upvalues, std::uint16_t function)
    : captured(std::move(captured)), upvalues(std::move(upvalues)), function(function)
{
    account(this->captured.capacity() * sizeof(Value) + this->upvalues.capacity() * sizeof(UpvalueDescriptor));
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
    return isText() ? charged_copy(textValue()) : display();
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

TextBudget::Scope::Scope(TextBudget& budget) noexcept
    : m_previous(std::exchange(t_textBudget, &budget)), m_ceiling(budget.heap_ceiling())
{
}

std::size_t TextBudget::free_heap() const
{
    const std::int64_t live = heap::live();
    return live >= m_heapCeiling ? 0 : static_cast<std::size_t>(m_heapCeiling - live);
}

TextBudget::Scope::~Scope()
{
    t_textBudget = m_previous;
}

bool TextBudget::lookAtClock()
{
    m_work = 0;
    if (!out_of_time())
        return true;
    note(Overrun::Time);
    return false;
}

bool room_for(std::size_t bytes)
{
    if (t_textBudget && bytes > t_textBudget->free_heap()) {
        t_textBudget->note(TextBudget::Overrun::Memory);
        return false;
    }
    return true;
}

namespace {

// Whether text being built may grow from `size` by `piece` bytes; when not, notes the
// memory overrun. Text being built is not on the heap's meter until it becomes a value, so
// it is weighed against the run's room before anything is allocated.
bool textFits(std::size_t size, std::size_t piece)
{
    if (t_textBudget && !fitsRoom(size, piece, t_textBudget->room())) {
        t_textBudget->note(TextBudget::Overrun::Memory);
        return false;
    }
    return true;
}

}  // namespace

bool append_charged(std::string& out, std::string_view piece)
{
    if (!textFits(out.size(), piece.size()))
        return false;
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    // Text past a megabyte that outgrows its buffer moves to one twice the size a piece at
    // a time: growing in one go copies megabytes to memory touched for the first time, past
    // any look at the clock. The larger buffer stays within the heap's room.
    constexpr std::size_t kGrownInPieces = std::size_t{1} << 20;
    for (;;) {
        const std::string_view part = piece.substr(0, kPiece);
        if (!charge_work(1 + part.size()))
            return false;
        if (out.capacity() - out.size() < part.size() && out.size() >= kGrownInPieces) {
            const std::size_t room = t_textBudget ? t_textBudget->room() : std::string::npos;
            std::string larger;
            larger.reserve(std::max(std::min(2 * out.capacity(), room), out.size() + part.size()));
            if (!append_charged(larger, out))
                return false;
            out.swap(larger);
        }
        out += part;
        if (part.size() == piece.size())
            return true;
        piece.remove_prefix(part.size());
    }
}

std::string charged_copy(std::string_view bytes)
{
    std::string copy;
    // Cut short only when the run ends with its error.
    if (textFits(0, bytes.size())) {
        copy.reserve(bytes.size());
        append_charged(copy, bytes);
    }
    return copy;
}

Value charged_text(std::string_view bytes)
{
    return Value::text(charged_copy(bytes));
}

}  // namespace vesk::vm
