#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::stdlib {

enum class TypeTag : std::uint8_t {
    Primitive = 0,
    Series = 1,
    Array = 2,
    Map = 3,
    Optional = 4,
    Structure = 5,
    Object = 6,
    Enum = 7,
    Function = 8,
};

enum class Primitive : std::uint8_t {
    None = 0,
    Bool = 1,
    Int = 2,
    Num = 3,
    Text = 4,
    Time = 5,
    Duration = 6,
    Price = 7,
    Lots = 8,
    Color = 9,
    Status = 10,
    Any = 11,
};

// The language's name of a primitive kind ("none", "num", ...).
std::string_view primitiveName(Primitive kind);
// The kind named so, or nothing.
std::optional<Primitive> primitiveNamed(std::string_view name);

struct Fields;
struct Signature;
struct EnumInfo;

// A static type of the catalogue.
//
//   [tag:1][kind:1][pad][shared part: 16]
//
// A primitive owns nothing. Every compound variant points to one immutable,
// shared part (element type, Fields, Signature, ...), so copying a Type never
// copies the part: it adds one atomic share. Parts are never changed, so two
// types sharing a part stay independent values.
class Type {
public:
    // Primitives are written directly, so `Type t = Primitive::Num;` reads naturally.
    Type(Primitive kind = Primitive::None) noexcept : m_kind(kind) {}

    TypeTag tag() const noexcept { return m_tag; }
    bool isPrimitive() const noexcept { return m_tag == TypeTag::Primitive; }
    bool is(Primitive kind) const noexcept { return isPrimitive() && m_kind == kind; }
    bool isFunction() const noexcept { return m_tag == TypeTag::Function; }
    // Structure or object: a name and named members.
    bool hasFields() const noexcept { return m_tag == TypeTag::Structure || m_tag == TypeTag::Object; }

    // Each accessor below requires the matching tag.
    Primitive primitive() const noexcept;
    const Type& element() const noexcept;     // Series, Array, Optional
    const Type& mapKey() const noexcept;      // Map
    const Type& mapValue() const noexcept;    // Map
    const Fields& fields() const noexcept;    // Structure, Object
    const EnumInfo& enumInfo() const noexcept;
    const Signature& signature() const noexcept;

    // Builds a compound type over an already shared part; the part's dynamic
    // type must be the one the tag names (see the accessors).
    static Type compound(TypeTag tag, std::shared_ptr<const void> part) noexcept;

    friend bool operator==(const Type& a, const Type& b) noexcept;

private:
    TypeTag m_tag = TypeTag::Primitive;
    Primitive m_kind = Primitive::None;
    std::shared_ptr<const void> m_part;
};

struct Parameter {
    std::string name;
    Type type;
    bool optional = false;
    bool named = false;

    friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct Signature {
    std::vector<Parameter> params;
    Type ret;
    // When present, any number of further arguments of this type follow params.
    std::optional<Type> rest;

    friend bool operator==(const Signature&, const Signature&) = default;
};

// Members are kept in byte order of their names; the order they were given in is not kept.
struct Fields {
    std::string name;
    std::map<std::string, Type, std::less<>> members;

    friend bool operator==(const Fields&, const Fields&) = default;
};

struct EnumInfo {
    std::string name;
    std::vector<std::string> cases;

    friend bool operator==(const EnumInfo&, const EnumInfo&) = default;
};

struct MapPart {
    Type key;
    Type value;

    friend bool operator==(const MapPart&, const MapPart&) = default;
};

// The type written in the catalogue's notation: `num`, `series<num>`, `T?`,
// a record's name, `fn(a: num, b?: int, named c: text, ...any) -> R`.
std::string notation(const Type& type);

using MemberList = std::vector<std::pair<std::string, Type>>;

// Constructors through which the catalogue builds its types.
namespace types {

Parameter p(std::string_view name, Type type);
Parameter opt(std::string_view name, Type type);
Parameter named(std::string_view name, Type type);
Parameter named_opt(std::string_view name, Type type);

Type series(Type element);
Type array(Type element);
// Never stacks: an optional type is returned unchanged.
Type optional(Type inner);

// Members sorted by name in byte order; of equal names the one given last wins.
std::shared_ptr<const Fields> fields(std::string_view name, const MemberList& members);
Type object(std::string_view name, const MemberList& members);
Type structure(std::string_view name, const MemberList& members);

Type function(std::vector<Parameter> params, Type ret);
Type function_rest(std::vector<Parameter> params, Type rest, Type ret);

} // namespace types

} // namespace vesk::stdlib
