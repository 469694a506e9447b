/*
 * Tests the types:: constructors and the text notation in detail. It covers how optional folds,
 * how object and structure members are ordered, how functions with and without a rest parameter
 * compare, and that notation and parseType round-trip. A Scope supplies named records and
 * parameter lists for the parser to splice. Malformed catalogue rows throw std::logic_error.
 */
#include "runtime/std/Type.h"
#include "runtime/std/detail/Notation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk::stdlib {
namespace {

std::vector<std::string> memberNames(const Type& type)
{
    std::vector<std::string> names;
    for (const auto& [name, member] : type.fields().members)
        names.push_back(name);
    return names;
}

TEST(TypeTest, OptionalNeverStacksButWrapsEveryOtherType)
{
    const Type optionalNum = types::optional(Primitive::Num);
    // optional applied to an optional returns it unchanged, so the notation stays "num?" and never
    // gains a second "?".
    EXPECT_EQ(types::optional(optionalNum), optionalNum);
    EXPECT_EQ(notation(types::optional(optionalNum)), "num?");

    const Type series = types::series(Primitive::Num);
    EXPECT_EQ(types::optional(series).tag(), TypeTag::Optional);
    EXPECT_EQ(types::optional(series).element(), series);
    EXPECT_EQ(types::optional(types::array(Primitive::Int)).tag(), TypeTag::Optional);
}

TEST(TypeTest, MembersAreOrderedByBytesAndTheLastOfEqualNamesWins)
{
    // Members are stored in byte order, whatever order they were given in, so "Zebra" comes before
    // "apple".
    EXPECT_EQ(memberNames(types::object("o", {{"b", Primitive::Num}, {"a", Primitive::Text}})),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(memberNames(types::structure("s", {{"apple", Primitive::Num}, {"Zebra", Primitive::Num}})),
              (std::vector<std::string>{"Zebra", "apple"}));

    // With a repeated name the last entry wins, leaving one member of type text.
    const Type twice = types::object("o", {{"x", Primitive::Num}, {"x", Primitive::Text}});
    ASSERT_EQ(twice.fields().members.size(), 1u);
    EXPECT_EQ(twice.fields().members.at("x"), Type(Primitive::Text));

    // An empty name and an empty member list are both accepted.
    const Type empty = types::structure("", {});
    EXPECT_EQ(empty.fields().name, "");
    EXPECT_TRUE(empty.fields().members.empty());
}

TEST(TypeTest, ObjectAndStructureWithEqualFieldsDiffer)
{
    const MemberList members{{"a", Primitive::Int}};
    EXPECT_EQ(types::object("r", members), types::object("r", members));
    // Equality takes in both the record kind and the record name, not only the fields.
    EXPECT_NE(types::object("r", members), types::structure("r", members));
    EXPECT_NE(types::object("r", members), types::object("q", members));
}

TEST(TypeTest, FunctionsWithAndWithoutRest)
{
    const Type plain = types::function({}, Primitive::None);
    EXPECT_TRUE(plain.signature().params.empty());
    EXPECT_FALSE(plain.signature().rest.has_value());
    EXPECT_EQ(notation(plain), "fn() -> none");

    const Type rest = types::function_rest({}, Primitive::Any, Primitive::None);
    EXPECT_EQ(*rest.signature().rest, Type(Primitive::Any));
    EXPECT_EQ(notation(rest), "fn(...any) -> none");
    // A rest parameter alone makes two signatures differ, even with the same params and return
    // type.
    EXPECT_NE(plain, rest);
}

TEST(TypeTest, NotationReadsBackToTheSameText)
{
    detail::Scope scope;
    // Position is registered so the parser can resolve it by name; otherwise the third case would
    // be refused as an unknown record.
    scope.type(types::structure("Position", {{"ticket", Primitive::Int}}));
    const char* const cases[] = {
        "fn(a: num, b?: int, named c: text, named d?: bool, ...any) -> num",
        "fn(key: fn(item: any) -> num) -> array<any>",
        "fn(position: Position) -> Position?",
        "series<array<time>>",
        "fn() -> fn() -> none",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Each text is parsed and rendered back, so the notation must be canonical for named,
        // optional, rest and nested function forms.
        EXPECT_EQ(notation(detail::parseType(text, scope)), text);
    }
}

TEST(TypeTest, SplicedParameterListsAreCopiedInPlace)
{
    detail::Scope scope;
    // A "<tail>" reference in a parameter list is replaced in place by the registered list's
    // entries.
    scope.list("tail", detail::parseParams("named x?: int, named y?: num"));
    const auto [name, type] = detail::parseMember("f(a: text, <tail>) -> none", scope);
    EXPECT_EQ(name, "f");
    EXPECT_EQ(notation(type), "fn(a: text, named x?: int, named y?: num) -> none");
}

TEST(TypeTest, MalformedCatalogueRowsAreRefused)
{
    const char* const cases[] = {
        "f(a: num) num",           // no arrow
        "f(a: Unknown) -> none",   // unknown record
        "f(...any, b: num) -> none", // rest not last
        "f(<missing>) -> none",    // unknown list
        "f(a num) -> none",        // no colon
        "x: int trailing",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // These rows are parsed with no scope, and each is refused with logic_error rather than
        // yielding a partial type.
        EXPECT_THROW(detail::parseMember(text), std::logic_error);
    }
}

} // namespace
} // namespace vesk::stdlib
