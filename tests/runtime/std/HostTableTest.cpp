/*
 * Tests hosts::build, which turns a Registry into a HostTable: a vector of rows in fns plus a
 * by_name lookup. Object-typed globals add one row per member, and methods appear as "key#name"
 * rows. Rows are sorted by bytes, and each row's index equals its position. Arity comes from
 * function signatures, and among equal names only the first row collected is kept.
 */
#include "runtime/std/HostTable.h"

#include "runtime/std/detail/Notation.h"

#include <gtest/gtest.h>

namespace vesk::stdlib::hosts {
namespace {

using registry::Builder;
using registry::Permission;
using registry::Registry;

std::vector<std::string> names(const HostTable& table)
{
    std::vector<std::string> out;
    for (const HostFn& fn : table.fns)
        out.push_back(fn.name);
    return out;
}

TEST(HostTableTest, ObjectGlobalsExpandOneLevelInMemberOrder)
{
    Registry registry;
    Builder builder{registry::kAllKinds, "Test", registry, Permission::None, true};
    // Inner is nested inside acct to show that expansion stops after one level: "acct.inner" gets
    // a row but "acct.inner.deep" does not.
    const Type inner = types::object("Inner", {{"deep", Primitive::Int}});
    builder.add("acct", types::object("acct", {{"zeta", Primitive::Num}, {"alpha", Primitive::Num}, {"inner", inner}}),
                {""});
    // A structure global gets no member rows, unlike an object global.
    builder.add("rec", types::structure("rec", {{"field", Primitive::Int}}), {""});
    builder.add("make", types::function({}, inner), {""});

    const HostTable table = build(std::move(registry));
    EXPECT_EQ(names(table), (std::vector<std::string>{"acct", "acct.alpha", "acct.inner", "acct.zeta", "make", "rec"}));
    EXPECT_EQ(table.by_name.at("acct").type.tag(), TypeTag::Object);
    // The row for a function global stores the function's return type, not the function type.
    EXPECT_EQ(table.by_name.at("make").type, inner);
}

TEST(HostTableTest, RowsSortByBytesWithMethodsBeforeMembers)
{
    Registry registry;
    Builder builder{registry::kAllKinds, "Test", registry, Permission::None, true};
    for (const char* name : {"M2", "M10", "M1", "abs", "Zed", "textual"})
        builder.add(name, Primitive::Text, {""});
    builder.add("text", types::object("text", {{"upper", types::function({}, Primitive::Text)}}), {""});
    builder.method("text", "len", Primitive::Int, {""});
    builder.method("array", "len", Primitive::Int, {""});

    const HostTable table = build(std::move(registry));
    // In byte order "M10" comes before "M2" and uppercase comes before lowercase. A prefix sorts
    // first, and "#" sorts before ".", so the order runs text, text#len, text.upper.
    EXPECT_EQ(names(table), (std::vector<std::string>{"M1", "M10", "M2", "Zed", "abs", "array#len", "text", "text#len",
                                                      "text.upper", "textual"}));
    // index must equal the row's position both in fns and through by_name, because bundles address
    // rows by position.
    for (std::size_t i = 0; i < table.fns.size(); ++i) {
        EXPECT_EQ(table.fns[i].index, i);
        EXPECT_EQ(table.by_name.at(table.fns[i].name).index, i);
    }
}

TEST(HostTableTest, OfEqualNamesTheFirstCollectedRowStays)
{
    Registry registry;
    Builder builder{registry::kAllKinds, "Test", registry, Permission::None, true};
    // The object's member row "x.y" is collected right after "x", before the global "x.y".
    builder.add("x.y", Primitive::Text, {""});
    // The member row "x.y" has type Int, and the global named "x.y" with type Text collides with
    // it.
    builder.add("x", types::object("x", {{"y", Primitive::Int}}), {""});
    // A later registration of a global replaces the earlier one before the table sees it.
    builder.add("z", Primitive::Num, {""}).add("z", Primitive::Bool, {""});

    const HostTable table = build(std::move(registry));
    EXPECT_EQ(names(table), (std::vector<std::string>{"x", "x.y", "z"}));
    EXPECT_EQ(table.by_name.at("x.y").type, Type(Primitive::Int));
    // fns[2] is z, and only the later Bool registration reaches the table.
    EXPECT_EQ(table.fns[2].type, Type(Primitive::Bool));
}

TEST(HostTableTest, ArityComesFromFunctionSignaturesOnly)
{
    struct Case {
        const char* notation;
        const char* type;
        int minArgs;
        int maxArgs;
        bool rest;
    };
    // Non-function types have zero arity. min_args stops at the first optional parameter, so a
    // required parameter after an optional one is not counted. Named parameters count like
    // positional ones, and a rest parameter sets has_rest without raising max_args.
    const Case cases[] = {
        {"num", "num", 0, 0, false},
        {"series<num>", "series<num>", 0, 0, false},
        {"fn(...any) -> none", "none", 0, 0, true},
        {"fn(value: num, digits?: int) -> text", "text", 1, 2, false},
        {"fn(a: num, b?: num, c: num) -> num", "num", 1, 3, false},
        {"fn(a: num, named b: num, named c?: num) -> num", "num", 2, 3, false},
        {"fn(bundle: text, ...num) -> int", "int", 1, 1, true},
        {"fn() -> array<text>?", "array<text>?", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        Registry registry;
        Builder{registry::kAllKinds, "Test", registry}.add("f", detail::parseType(c.notation), {""});
        const HostTable table = build(std::move(registry));
        ASSERT_EQ(table.fns.size(), 1u);
        const HostFn& fn = table.fns[0];
        EXPECT_EQ(notation(fn.type), c.type);
        EXPECT_EQ(fn.min_args, c.minArgs);
        EXPECT_EQ(fn.max_args, c.maxArgs);
        EXPECT_EQ(fn.has_rest, c.rest);
    }
}

TEST(HostTableTest, EmptyRegistryGivesEmptyTable)
{
    const HostTable table = build(Registry{});
    EXPECT_TRUE(table.fns.empty());
    // find returns null for a name not in the table.
    EXPECT_EQ(table.find("anything"), nullptr);
}

} // namespace
} // namespace vesk::stdlib::hosts
