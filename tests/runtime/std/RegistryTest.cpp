/*
 * Tests Registry and Builder. add stores entries in globals and method stores them in methods
 * under a type key, and each entry records the builder's group, kinds, permission and purity.
 * Registering a name again replaces the earlier entry and records the name once in duplicates.
 * Both maps iterate in byte order.
 */
#include "runtime/std/Registry.h"

#include <gtest/gtest.h>

namespace vesk::stdlib::registry {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    Registry registry;
    // The fixture builder allows all program kinds under group "Test", with no permission and pure
    // entries; add and method return the builder, so calls can chain.
    Builder builder{kAllKinds, "Test", registry, Permission::None, true};
};

TEST_F(RegistryTest, LaterGlobalReplacesEarlierAndIsRecordedOnce)
{
    builder.add("x", Primitive::Num, {"first"}).add("x", Primitive::Text, {"second"});

    ASSERT_EQ(registry.globals.size(), 1u);
    EXPECT_EQ(registry.globals.at("x").type, Type(Primitive::Text));
    EXPECT_EQ(registry.globals.at("x").doc, "second");
    EXPECT_EQ(registry.duplicates, std::vector<std::string>{"x"});
}

TEST_F(RegistryTest, MethodsAreKeyedByTypeKeyAndName)
{
    builder.method("text", "len", Primitive::Int, {"a"}).method("text", "len", Primitive::Num, {"b"});
    // A repeated method is recorded as "key#name", and the later registration wins.
    EXPECT_EQ(registry.duplicates, std::vector<std::string>{"text#len"});
    EXPECT_EQ(registry.methods.at("text").at("len").type, Type(Primitive::Num));

    builder.method("array", "len", Primitive::Int, {"c"});
    // The same method name under another key, and a global with that name, are separate entries
    // and add no duplicate.
    builder.add("len", Primitive::Bool, {"d"});
    EXPECT_EQ(registry.duplicates.size(), 1u);
    EXPECT_EQ(registry.methods.at("array").at("len").doc, "c");
    EXPECT_EQ(registry.methods.at("text").size(), 1u);
    EXPECT_EQ(registry.globals.at("len").type, Type(Primitive::Bool));
}

TEST_F(RegistryTest, EntryCarriesTheBuilderContext)
{
    // Changing the builder's fields before add changes what the new entry records.
    builder.permission = Permission::Ai;
    builder.pure = false;
    builder.add("ask", Primitive::Text, {"Asks.", "ask()"});
    // This builder gets only kinds, group and registry. The entry ends up with an empty example
    // when only a doc is given, permission value 255, and the single Bot kind from kLiveBotOnly.
    Builder{kLiveBotOnly, "Other", registry}.add("quiet", Primitive::None, {"Quiet."});

    const Entry& ask = registry.globals.at("ask");
    EXPECT_EQ(ask.group, "Test");
    EXPECT_EQ(ask.permission, Permission::Ai);
    EXPECT_FALSE(ask.pure);
    EXPECT_EQ(ask.example, "ask()");

    const Entry& quiet = registry.globals.at("quiet");
    EXPECT_EQ(quiet.example, "");
    EXPECT_EQ(static_cast<int>(quiet.permission), 255);
    ASSERT_EQ(quiet.kinds.size(), 1u);
    EXPECT_EQ(quiet.kinds[0], ProgramKind::Bot);
}

TEST_F(RegistryTest, IterationFollowsByteOrder)
{
    for (const char* name : {"account", "PI", "MN1", "M1"})
        builder.add(name, Primitive::Num, {""});
    for (const char* key : {"text", "array"})
        for (const char* name : {"trim", "Len", "len"})
            builder.method(key, name, Primitive::Int, {""});

    std::vector<std::string> globals;
    for (const auto& [name, entry] : registry.globals)
        globals.push_back(name);
    // Byte order puts uppercase before lowercase and "M1" before "MN1".
    EXPECT_EQ(globals, (std::vector<std::string>{"M1", "MN1", "PI", "account"}));

    std::vector<std::string> methods;
    for (const auto& [key, byName] : registry.methods)
        for (const auto& [name, entry] : byName)
            methods.push_back(std::string(key) + "#" + name);
    EXPECT_EQ(methods, (std::vector<std::string>{"array#Len", "array#len", "array#trim", "text#Len", "text#len",
                                                 "text#trim"}));
}

} // namespace
} // namespace vesk::stdlib::registry
