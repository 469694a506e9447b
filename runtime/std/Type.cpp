/*
 * Primitive types carry only a kind, while each compound type holds a type-erased shared part that
 * the tag-checked accessors cast back through partOf. Equality compares tags first, then either
 * kinds or parts, trying a pointer shortcut before a deep member-wise comparison. notation renders
 * a type recursively in the catalogue's text form. The types namespace builds the compound values,
 * sorting record members and collapsing nested optionals.
 */
#include "runtime/std/Type.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace vesk::stdlib {

namespace {

// Indexed by the Primitive enumerator's value, so this order must match the enum; primitiveName
// and primitiveNamed both rely on it.
constexpr std::array<std::string_view, 12> kPrimitiveNames = {
    "none", "bool", "int", "num", "text", "time", "duration", "price", "lots", "color", "status", "any",
};

// No check is made here: only the tag tells which type the part holds, so the caller must pick
// Part to match it.
template <typename Part>
const Part& partOf(const std::shared_ptr<const void>& part) noexcept
{
    return *static_cast<const Part*>(part.get());
}

// Each parameter is written as an optional "named " prefix, the name, "?" if optional, then ":
// type", joined by ", ", with the rest type last as "...T"; an optional num a plus a rest of any
// gives "a?: num, ...any".
void appendParameters(std::string& out, const Signature& sig)
{
    bool first = true;
    for (const Parameter& param : sig.params) {
        if (!first)
            out += ", ";
        first = false;
        if (param.named)
            out += "named ";
        out += param.name;
        if (param.optional)
            out += '?';
        out += ": ";
        out += notation(param.type);
    }
    if (sig.rest) {
        if (!first)
            out += ", ";
        out += "...";
        out += notation(*sig.rest);
    }
}

} // namespace

std::string_view primitiveName(Primitive kind)
{
    const auto index = static_cast<std::size_t>(kind);
    // A value past the table yields "?" instead of indexing out of range.
    return index < kPrimitiveNames.size() ? kPrimitiveNames[index] : std::string_view("?");
}

std::optional<Primitive> primitiveNamed(std::string_view name)
{
    const auto found = std::find(kPrimitiveNames.begin(), kPrimitiveNames.end(), name);
    if (found == kPrimitiveNames.end())
        return std::nullopt;
    // The distance into the table is the enumerator's value: "num" sits at position 3 and gives
    // Primitive::Num.
    return static_cast<Primitive>(found - kPrimitiveNames.begin());
}

Primitive Type::primitive() const noexcept
{
    // The accessors check their tag only through assert, so calling one on a type of another tag
    // is a precondition violation.
    assert(m_tag == TypeTag::Primitive);
    return m_kind;
}

const Type& Type::element() const noexcept
{
    assert(m_tag == TypeTag::Series || m_tag == TypeTag::Array || m_tag == TypeTag::Optional);
    return partOf<Type>(m_part);
}

const Type& Type::mapKey() const noexcept
{
    assert(m_tag == TypeTag::Map);
    return partOf<MapPart>(m_part).key;
}

const Type& Type::mapValue() const noexcept
{
    assert(m_tag == TypeTag::Map);
    return partOf<MapPart>(m_part).value;
}

const Fields& Type::fields() const noexcept
{
    assert(hasFields());
    return partOf<Fields>(m_part);
}

const EnumInfo& Type::enumInfo() const noexcept
{
    assert(m_tag == TypeTag::Enum);
    return partOf<EnumInfo>(m_part);
}

const Signature& Type::signature() const noexcept
{
    assert(m_tag == TypeTag::Function);
    return partOf<Signature>(m_part);
}

Type Type::compound(TypeTag tag, std::shared_ptr<const void> part) noexcept
{
    // m_kind stays None for every compound type, which is fine because equality never compares it
    // for them.
    assert(tag != TypeTag::Primitive && part);
    Type type;
    type.m_tag = tag;
    type.m_part = std::move(part);
    return type;
}

bool operator==(const Type& a, const Type& b) noexcept
{
    if (a.m_tag != b.m_tag)
        return false;
    if (a.m_tag == TypeTag::Primitive)
        return a.m_kind == b.m_kind;
    // Types sharing one part are equal without a walk; otherwise the parts are compared
    // structurally, so two separately built series<num> still compare equal.
    if (a.m_part == b.m_part)
        return true;
    switch (a.m_tag) {
    case TypeTag::Series:
    case TypeTag::Array:
    case TypeTag::Optional:
        return a.element() == b.element();
    case TypeTag::Map:
        // MapPart's defaulted == compares key, then value, recursing back into this operator.
        return partOf<MapPart>(a.m_part) == partOf<MapPart>(b.m_part);
    case TypeTag::Structure:
    case TypeTag::Object:
        return a.fields() == b.fields();
    case TypeTag::Enum:
        return a.enumInfo() == b.enumInfo();
    case TypeTag::Function:
        return a.signature() == b.signature();
    case TypeTag::Primitive:
        break;
    }
    return false;
}

std::string notation(const Type& type)
{
    switch (type.tag()) {
    case TypeTag::Primitive:
        return std::string(primitiveName(type.primitive()));
    case TypeTag::Series:
        return "series<" + notation(type.element()) + ">";
    case TypeTag::Array:
        return "array<" + notation(type.element()) + ">";
    case TypeTag::Map:
        return "map<" + notation(type.mapKey()) + ", " + notation(type.mapValue()) + ">";
    case TypeTag::Optional:
        // Optionals are written postfix, so an optional series of num prints as "series<num>?".
        return notation(type.element()) + "?";
    case TypeTag::Structure:
    case TypeTag::Object:
        // Records print as their name alone, not their members.
        return type.fields().name;
    case TypeTag::Enum:
        return type.enumInfo().name;
    case TypeTag::Function: {
        std::string out = "fn(";
        appendParameters(out, type.signature());
        out += ") -> ";
        out += notation(type.signature().ret);
        return out;
    }
    }
    // Reached only for a tag value outside the enumerators.
    return "?";
}

namespace types {

namespace {

Parameter parameter(std::string_view name, Type type, bool optional, bool named)
{
    return Parameter{std::string(name), std::move(type), optional, named};
}

Type over(TypeTag tag, Type inner)
{
    return Type::compound(tag, std::make_shared<const Type>(std::move(inner)));
}

Type withSignature(Signature sig)
{
    return Type::compound(TypeTag::Function, std::make_shared<const Signature>(std::move(sig)));
}

} // namespace

Parameter p(std::string_view name, Type type) { return parameter(name, std::move(type), false, false); }
Parameter opt(std::string_view name, Type type) { return parameter(name, std::move(type), true, false); }
Parameter named(std::string_view name, Type type) { return parameter(name, std::move(type), false, true); }
Parameter named_opt(std::string_view name, Type type) { return parameter(name, std::move(type), true, true); }

Type series(Type element) { return over(TypeTag::Series, std::move(element)); }
Type array(Type element) { return over(TypeTag::Array, std::move(element)); }

Type optional(Type inner)
{
    // Collapses optional-of-optional: optional(optional(num)) returns the inner value itself,
    // sharing its part.
    if (inner.tag() == TypeTag::Optional)
        return inner;
    return over(TypeTag::Optional, std::move(inner));
}

std::shared_ptr<const Fields> fields(std::string_view name, const MemberList& members)
{
    // The input is copied so the caller's list stays untouched; stable_sort keeps equal names in
    // input order, so [(b,int),(a,num),(b,text)] ends as a: num, b: text.
    MemberList sorted = members;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto built = std::make_shared<Fields>();
    built->name = std::string(name);
    // Within a run of equal names the last pair wins, so assign rather than emplace.
    for (auto& [memberName, memberType] : sorted)
        built->members.insert_or_assign(std::move(memberName), std::move(memberType));
    return built;
}

Type object(std::string_view name, const MemberList& members)
{
    return Type::compound(TypeTag::Object, fields(name, members));
}

Type structure(std::string_view name, const MemberList& members)
{
    return Type::compound(TypeTag::Structure, fields(name, members));
}

Type function(std::vector<Parameter> params, Type ret)
{
    return withSignature(Signature{std::move(params), std::move(ret), std::nullopt});
}

Type function_rest(std::vector<Parameter> params, Type rest, Type ret)
{
    return withSignature(Signature{std::move(params), std::move(ret), std::move(rest)});
}

} // namespace types

} // namespace vesk::stdlib
