#pragma once

#include "runtime/vm/Object.h"
#include "runtime/vm/Series.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::vm {

// Kind tags are fixed: instructions, operators and messages refer to them by number.
enum class Kind : std::uint8_t {
    None = 0,
    Bool = 1,
    Int = 2,
    Num = 3,
    Text = 4,
    Time = 5,       // milliseconds since 1970-01-01 00:00 UTC
    Duration = 6,   // milliseconds, fractional
    Color = 7,      // 0xRRGGBBAA
    Series = 8,
    Array = 9,
    Map = 10,
    Record = 11,
    Closure = 12,
    Native = 13,    // index into the host-function table
    Range = 14,
    Status = 15,
};

// The word messages use for a kind: "none", "int", ..., "function" for both callables.
std::string_view kind_name(Kind kind);

class Value;

// What the run on this thread may still take: bytes its heap can hold, and its clock,
// looked at within every operation whose work grows with its input (see charge_work). A
// run installs its own for as long as it runs, and with it the ceiling on its heap (see
// heap::Ceiling), so that every charge past it is noted here. Text that would pass either
// limit is cut short and the overrun noted, for the run to end with its memory or time
// error. With none installed only the display's own bounds apply.
class TextBudget {
public:
    enum class Overrun : std::uint8_t { None, Memory, Time };

    // Work between looks at the clock and the stop flag, in units of about a byte
    // compared or copied, or an element visited: well under a millisecond.
    static constexpr std::size_t kWorkPerClockLook = std::size_t{1} << 16;

    // What one text may still take: the heap's remaining bytes, within the cap on a
    // single allocation.
    virtual std::size_t room() const = 0;
    virtual bool out_of_time() = 0;

    // The most heap::live() may reach in the run; none until set.
    std::int64_t heap_ceiling() const { return m_heapCeiling; }
    void set_heap_ceiling(std::int64_t bytes) { m_heapCeiling = bytes; }
    // The heap's remaining bytes under the ceiling, for working storage beside it.
    std::size_t free_heap() const;

    // Counts work done for the run; every kWorkPerClockLook units looks at the clock and
    // the stop flag. False once the run's time is up (the overrun is noted): the
    // operation then gives up at once, its result dropped for the run's error.
    bool charge(std::size_t work)
    {
        if (m_overrun == Overrun::Time)
            return false;
        m_work += work;
        return m_work < kWorkPerClockLook || lookAtClock();
    }

    // The first overrun since the last take(), which clears it.
    Overrun overrun() const { return m_overrun; }
    Overrun take() { return std::exchange(m_overrun, Overrun::None); }
    void note(Overrun overrun)
    {
        if (m_overrun == Overrun::None)
            m_overrun = overrun;
    }

    // The budget of the run on this thread, or null.
    static TextBudget* current() noexcept;

    // Installs a budget for its lifetime; the one before it comes back after.
    class Scope {
    public:
        explicit Scope(TextBudget& budget) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TextBudget* m_previous;
        heap::Ceiling m_ceiling;
    };

protected:
    ~TextBudget() = default;

private:
    bool lookAtClock();

    Overrun m_overrun = Overrun::None;
    std::size_t m_work = 0;
    std::int64_t m_heapCeiling = std::numeric_limits<std::int64_t>::max();
};

// TextBudget::charge of the run on this thread; true when none is installed. Every
// operation whose work grows with its input calls it as it goes, so that a stop or the
// run's time limit ends the run within it, not only between instructions.
inline bool charge_work(std::size_t work)
{
    TextBudget* budget = TextBudget::current();
    return !budget || budget->charge(work);
}

// Work counted locally and charged to the run a chunk at a time, for loops whose steps
// are too small to charge one by one; what is left is charged when it goes.
class WorkMeter {
public:
    WorkMeter() = default;
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;
    ~WorkMeter() { flush(); }

    // False once the run's time is up.
    bool add(std::size_t work)
    {
        m_pending += work;
        return m_pending < TextBudget::kWorkPerClockLook || flush();
    }
    bool flush() { return charge_work(std::exchange(m_pending, 0)); }

private:
    std::size_t m_pending = 0;
};

// The one way text for a script is built: appends piece unless the whole would pass the
// run's room (then notes the memory overrun and appends nothing), a quarter megabyte at a
// time, each charged to the run's clock: copying tens of megabytes into memory touched for
// the first time takes long enough to need looks at the clock on the way. False, with
// the piece cut short, once the run's time or heap ran out.
bool append_charged(std::string& out, std::string_view piece);

// A copy of the bytes, made as append_charged makes it; empty when the run's heap has no
// room for it (the overrun noted).
std::string charged_copy(std::string_view bytes);
// A text value of charged_copy(bytes).
Value charged_text(std::string_view bytes);

// Whether working storage of `bytes` beside the heap (a sort's scratch, a comparison's
// record of pairs) fits in what the run's heap has left; when not, notes the memory
// overrun and returns false. True when no budget is installed.
bool room_for(std::size_t bytes);

// Immutable UTF-8 text.
class Text final : public Object {
public:
    explicit Text(std::string bytes) : m_bytes(std::move(bytes)) { account(m_bytes.size()); }
    const std::string& str() const { return m_bytes; }

private:
    const std::string m_bytes;
};

// Map keys compare as byte strings (std::string's ordering is unsigned bytewise).
using ValueMap = std::map<std::string, Value, std::less<>>;

class Array;
class Map;
class Record;
class Closure;
struct Range;

// Layout (24 bytes on 64-bit targets):
//
//   byte 0      kind tag
//   byte 1      flag: a range's inclusive bit, a status's ok bit
//   bytes 8-15  first word: bool, int, double, colour, native index, range start,
//               or the one shared object of a heap kind (null for an ok status)
//   bytes 16-23 second word: range end only
//
// Scalars live unboxed; every heap kind is one counted pointer, so copying any
// value costs at most one increment. The range is what needs the second word.
class Value {
public:
    Value() noexcept { m_word.integer = 0; }
    Value(const Value& other) noexcept : m_kind(other.m_kind), m_flag(other.m_flag), m_word(other.m_word), m_end(other.m_end)
    {
        if (Object* object = heapObject())
            object->retain();
    }
    Value(Value&& other) noexcept : m_kind(other.m_kind), m_flag(other.m_flag), m_word(other.m_word), m_end(other.m_end)
    {
        other.m_kind = Kind::None;
    }
    // Retain before release, so assigning a value to itself (or to a part of itself) is safe.
    Value& operator=(const Value& other) noexcept
    {
        if (Object* object = other.heapObject())
            object->retain();
        Object* old = heapObject();
        m_kind = other.m_kind;
        m_flag = other.m_flag;
        m_word = other.m_word;
        m_end = other.m_end;
        if (old)
            old->release();
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            Object* old = heapObject();
            m_kind = other.m_kind;
            m_flag = other.m_flag;
            m_word = other.m_word;
            m_end = other.m_end;
            other.m_kind = Kind::None;
            if (old)
                old->release();
        }
        return *this;
    }
    ~Value()
    {
        if (Object* object = heapObject())
            object->release();
    }

    static Value none() { return Value(); }
    static Value boolean(bool flag);
    static Value integer(std::int64_t value);
    static Value number(double value);
    static Value text(std::string bytes);
    static Value text(Ref<Text> text);
    static Value time(std::int64_t milliseconds);
    static Value duration(double milliseconds);
    static Value color(std::uint32_t rgba);
    static Value series(Ref<Series> series);
    static Value array(Ref<Array> array);
    static Value array(std::vector<Value> items);
    static Value array(std::initializer_list<Value> items);
    static Value map(Ref<Map> map);
    static Value map(ValueMap entries);
    static Value record(Ref<Record> record);
    static Value closure(Ref<Closure> closure);
    static Value native(std::uint16_t index);
    static Value range(std::int64_t start, std::int64_t end, bool inclusive);
    static Value status(bool ok, std::string reason = {});

    Kind kind() const { return m_kind; }
    std::string_view kindName() const { return kind_name(m_kind); }
    bool is(Kind kind) const { return m_kind == kind; }
    bool isNone() const { return m_kind == Kind::None; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isInt() const { return m_kind == Kind::Int; }
    bool isNum() const { return m_kind == Kind::Num; }
    bool isText() const { return m_kind == Kind::Text; }
    bool isTime() const { return m_kind == Kind::Time; }
    bool isDuration() const { return m_kind == Kind::Duration; }
    bool isColor() const { return m_kind == Kind::Color; }
    bool isSeries() const { return m_kind == Kind::Series; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isMap() const { return m_kind == Kind::Map; }
    bool isRecord() const { return m_kind == Kind::Record; }
    bool isClosure() const { return m_kind == Kind::Closure; }
    bool isNative() const { return m_kind == Kind::Native; }
    bool isRange() const { return m_kind == Kind::Range; }
    bool isStatus() const { return m_kind == Kind::Status; }
    // A kind that holds a counted object (text, series, array, map, record, closure, status).
    bool isShared() const { return isHeapKind(m_kind); }
    // bool, int, num, time or duration: the kinds that read as numbers.
    bool isNumeric() const
    {
        return m_kind == Kind::Bool || m_kind == Kind::Int || m_kind == Kind::Num || m_kind == Kind::Time
            || m_kind == Kind::Duration;
    }

    // Unchecked payload accessors: only after the matching is…() test.
    bool boolValue() const { return m_word.flag; }
    std::int64_t intValue() const { return m_word.integer; }  // int and time
    double numValue() const { return m_word.real; }           // num and duration
    std::uint32_t colorValue() const { return m_word.rgba; }
    std::uint16_t nativeIndex() const { return m_word.native; }
    Range rangeValue() const;
    bool statusOk() const { return m_flag != 0; }
    std::string_view statusReason() const;
    const std::string& textValue() const { return object<Text>().str(); }
    Ref<Text> textRef() const { return Ref<Text>(&object<Text>()); }
    const Text& textObject() const { return object<Text>(); }
    Series& seriesValue() const { return object<Series>(); }
    Ref<Series> seriesRef() const { return Ref<Series>(&object<Series>()); }
    Array& arrayValue() const;
    Ref<Array> arrayRef() const;
    Map& mapValue() const;
    Ref<Map> mapRef() const;
    const Record& recordValue() const;
    const Closure& closureValue() const;

    // Value equality: numeric kinds compare as doubles across kinds, texts by bytes,
    // arrays and records element-wise; maps, series, functions, ranges and statuses
    // never equal anything, not even themselves.
    bool equals(const Value& other) const;
    bool truthy() const;
    // bool, int, time, num and duration (truncated, saturating); nothing for other kinds.
    std::optional<std::int64_t> as_int() const;
    // A text's own string, otherwise the display text.
    std::string as_text() const;
    std::string display() const;
    // Appends the display text (a text's own bytes) to text being built, within the run's
    // text budget; false when that budget stopped it.
    bool appendDisplay(std::string& out) const;

    void swap(Value& other) noexcept
    {
        std::swap(m_kind, other.m_kind);
        std::swap(m_flag, other.m_flag);
        std::swap(m_word, other.m_word);
        std::swap(m_end, other.m_end);
    }

private:
    union Word {
        bool flag;
        std::int64_t integer;
        double real;
        std::uint32_t rgba;
        std::uint16_t native;
        Object* object;
    };

    Value(Kind kind, Object* object) noexcept : m_kind(kind)
    {
        m_word.object = object;
        if (object)
            object->retain();
    }

    // One bit test: this runs on every copy and destruction of a value.
    static bool isHeapKind(Kind kind)
    {
        constexpr unsigned kHeapKinds = 1u << static_cast<unsigned>(Kind::Text) | 1u << static_cast<unsigned>(Kind::Series)
            | 1u << static_cast<unsigned>(Kind::Array) | 1u << static_cast<unsigned>(Kind::Map)
            | 1u << static_cast<unsigned>(Kind::Record) | 1u << static_cast<unsigned>(Kind::Closure)
            | 1u << static_cast<unsigned>(Kind::Status);
        return (kHeapKinds >> (static_cast<unsigned>(kind) & 31u)) & 1u;
    }
    Object* heapObject() const noexcept { return isHeapKind(m_kind) ? m_word.object : nullptr; }
    template <class T>
    T& object() const
    {
        return *static_cast<T*>(m_word.object);
    }

    Kind m_kind = Kind::None;
    std::uint8_t m_flag = 0;
    Word m_word;
    std::int64_t m_end = 0;
};

static_assert(sizeof(Value) == 24, "a value is a tag and two words");

// Mutable through every copy of the value that holds it: aliasing is part of the language.
class Array final : public Container {
public:
    Array() = default;
    explicit Array(std::vector<Value> items);
    std::vector<Value> items;

private:
    void dropContents() noexcept override { std::vector<Value>().swap(items); }
};

// What one map or record entry costs the heap budget beyond its key's bytes: the tree
// node holding the key and value, with the allocator's own header.
inline constexpr std::size_t kMapEntryBytes = 96;

// What the entries cost the heap budget.
std::size_t entry_bytes(const ValueMap& entries);

// The entries are on the heap's meter from the map's making: read them directly, but
// add and remove them through set, erase and clear, which charge and give back.
class Map final : public Container {
public:
    Map() = default;
    explicit Map(ValueMap entries);
    ValueMap entries;

    // True when the key is new. The key is copied only then: assigning to a field that
    // exists allocates nothing.
    bool set(std::string_view key, const Value& value);
    // As above, the key moved in when it is new.
    bool set(std::string&& key, const Value& value);
    // True when there was such a key.
    bool erase(std::string_view key);
    void clear();

private:
    void dropContents() noexcept override { ValueMap().swap(entries); }
};

// Immutable after creation. Errors caught by scripts are records named "Error".
class Record final : public Object {
public:
    Record(std::string typeName, ValueMap fields);
    const std::string typeName;
    const ValueMap fields;
};

// Where a closure's captured value came from when it was made.
struct UpvalueDescriptor {
    std::uint16_t index = 0;
    bool local = false;
};

class Closure final : public Object {
public:
    Closure(std::vector<Value> captured, std::vector<UpvalueDescriptor> upvalues,
            std::uint16_t function);
    const std::vector<Value> captured;
    const std::vector<UpvalueDescriptor> upvalues;
    const std::uint16_t function;  // index into the image's functions
};

struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool inclusive = false;
};

// A new shared array cell holding the given elements.
Ref<Array> shared(std::vector<Value> items);

// A copy of the values from first to last (random access), made a chunk at a time with
// each charged to the run's clock (see append_charged); nothing once the run's time ran
// out or when its heap has no room for it.
template <class Iterator>
std::optional<std::vector<Value>> copy_charged(Iterator first, Iterator last)
{
    constexpr auto kChunk = static_cast<std::ptrdiff_t>(TextBudget::kWorkPerClockLook);
    std::vector<Value> out;
    if (!room_for(static_cast<std::size_t>(last - first) * sizeof(Value)))
        return std::nullopt;
    out.reserve(static_cast<std::size_t>(last - first));
    while (first != last) {
        const std::ptrdiff_t count = std::min(last - first, kChunk);
        out.insert(out.end(), first, first + count);
        first += count;
        if (!charge_work(static_cast<std::size_t>(count)))
            return std::nullopt;
    }
    return out;
}

inline Array::Array(std::vector<Value> items) : items(std::move(items))
{
    account(this->items.capacity() * sizeof(Value));
}
inline Map::Map(ValueMap entries) : entries(std::move(entries))
{
    account(entry_bytes(this->entries));
}

inline Value Value::array(std::vector<Value> items)
{
    return array(shared(std::move(items)));
}
inline Value Value::array(std::initializer_list<Value> items)
{
    return array(std::vector<Value>(items));
}
inline Value Value::boolean(bool flag)
{
    Value value;
    value.m_kind = Kind::Bool;
    value.m_word.flag = flag;
    return value;
}
inline Value Value::integer(std::int64_t integer)
{
    Value value;
    value.m_kind = Kind::Int;
    value.m_word.integer = integer;
    return value;
}
inline Value Value::number(double real)
{
    Value value;
    value.m_kind = Kind::Num;
    value.m_word.real = real;
    return value;
}
inline Range Value::rangeValue() const
{
    return {m_word.integer, m_end, m_flag != 0};
}
inline Array& Value::arrayValue() const
{
    return object<Array>();
}
inline Ref<Array> Value::arrayRef() const
{
    return Ref<Array>(&object<Array>());
}
inline Map& Value::mapValue() const
{
    return object<Map>();
}
inline Ref<Map> Value::mapRef() const
{
    return Ref<Map>(&object<Map>());
}
inline const Record& Value::recordValue() const
{
    return object<Record>();
}
inline const Closure& Value::closureValue() const
{
    return object<Closure>();
}

}  // namespace vesk::vm
