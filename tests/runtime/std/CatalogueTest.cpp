/*
 * Pins the built-in catalogue. The host table dump must match a checked-in golden file, and the
 * table must be one shared instance even when several threads ask for it first. builtins() must
 * return an equal registry on each call and register no name twice. Further cases fix each group's
 * program kinds, permission and purity, how indicator rows turn descriptor codes into types, and
 * that each result-object type gets its own field storage per function. VESK_HOSTS_GOLDEN names
 * the golden file's path.
 */
#include "runtime/std/Builtins.h"
#include "runtime/std/HostTable.h"
#include "runtime/std/Indicators.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace vesk::stdlib {
namespace {

using registry::Entry;
using registry::Permission;
using registry::ProgramKind;

std::string readFile(const char* path)
{
    // If the file cannot be opened, nothing is copied and an empty string comes back, which the
    // caller rejects before comparing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bundles address host functions by position: any change here moves rows.
// Regenerate with `vesk-hosts > tests/runtime/std/hosts.golden` only for a
// deliberate change of the catalogue.
TEST(CatalogueTest, HostTableMatchesTheReviewedGolden)
{
    std::ostringstream dump;
    hosts::writeRows(dump, hosts::table());
    const std::string golden = readFile(VESK_HOSTS_GOLDEN);
    // An empty golden means the file was missing or blank; failing here names the path instead of
    // showing a whole-table diff.
    ASSERT_FALSE(golden.empty()) << VESK_HOSTS_GOLDEN;
    EXPECT_EQ(dump.str(), golden);
}

TEST(CatalogueTest, TableIsBuiltOnceAndSharedAcrossThreads)
{
    // Each thread writes only its own slot, and joining before the reads makes those writes
    // visible to this thread.
    const hosts::HostTable* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &hosts::table(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* table : seen)
        EXPECT_EQ(table, &hosts::table());
}

TEST(CatalogueTest, NoNameIsRegisteredTwice)
{
    // builtins collects in duplicates any name registered more than once, so an empty list means
    // every registration was unique.
    EXPECT_EQ(builtins().duplicates, std::vector<std::string>{});
}

bool sameEntry(const Entry& a, const Entry& b)
{
    // Compares each listed Entry field; kinds is compared element by element with std::equal.
    return a.name == b.name && a.type == b.type && a.doc == b.doc && a.example == b.example && a.group == b.group &&
           std::equal(a.kinds.begin(), a.kinds.end(), b.kinds.begin(), b.kinds.end()) &&
           a.permission == b.permission && a.pure == b.pure;
}

TEST(CatalogueTest, AssemblyIsAPureFunctionOfFixedData)
{
    // Building twice and comparing every entry checks that assembly reads no state that changes
    // between calls.
    const registry::Registry first = builtins();
    const registry::Registry second = builtins();
    ASSERT_EQ(first.globals.size(), second.globals.size());
    for (const auto& [name, entry] : first.globals) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(second.globals.contains(name));
        EXPECT_TRUE(sameEntry(entry, second.globals.at(name)));
    }
    ASSERT_EQ(first.methods.size(), second.methods.size());
    for (const auto& [key, methods] : first.methods) {
        for (const auto& [name, entry] : methods) {
            SCOPED_TRACE(std::string(key) + "#" + name);
            // at throws if the second build lacks the key or name, and that throw fails the test.
            EXPECT_TRUE(sameEntry(entry, second.methods.at(key).at(name)));
        }
    }
}

// The golden fixes names and types; this fixes the context each group registers with.
TEST(CatalogueTest, EntriesCarryTheirGroupsContext)
{
    // The one-letter aliases for the program kinds keep the case table narrow.
    constexpr auto B = ProgramKind::Bot;
    constexpr auto I = ProgramKind::Indicator;
    constexpr auto T = ProgramKind::Backtest;
    struct Case {
        const char* name;
        const char* group;
        std::vector<ProgramKind> kinds;
        Permission permission;
        bool pure;
    };
    // Kinds are listed in the order the entry stores them. Cases such as clearError and log, with
    // no permission but not pure, show that purity and permission are set independently.
    const Case cases[] = {
        {"close", "Price data", {B, I, T}, Permission::None, true},
        {"series", "Price data", {B, I, T}, Permission::None, true},
        {"account", "Account", {B, I, T}, Permission::None, true},
        {"clock", "Time", {B, I, T}, Permission::None, true},
        {"src_ohlc4", "General", {B, I, T}, Permission::None, true},
        {"rgba", "General", {B, I, T}, Permission::None, true},
        {"clearError", "General", {B, I, T}, Permission::None, false},
        {"fractals", "Indicators", {B, I, T}, Permission::None, true},
        {"custom", "Indicators", {B, I, T}, Permission::None, true},
        {"trade", "Trading", {B, T}, Permission::Trade, false},
        {"history", "Trading", {B, T}, Permission::None, true},
        {"http", "Network", {B, T}, Permission::Network, false},
        {"webhook", "Network", {B, T}, Permission::Network, false},
        {"ai", "Network", {B, T}, Permission::Ai, false},
        {"bot", "Storage", {B, T}, Permission::None, false},
        {"log", "System", {B, I, T}, Permission::None, false},
        {"alert", "System", {B, I, T}, Permission::None, false},
        {"runtime", "System", {B, I, T}, Permission::None, true},
        {"notify", "System", {B}, Permission::Notify, false},
        {"email", "System", {B}, Permission::Email, false},
        {"sound", "Chart", {I, T}, Permission::None, false},
        {"tester", "System", {T}, Permission::None, true},
        {"isFinite", "Maths", {B, I, T}, Permission::None, true},
        {"seed", "Maths", {B, I, T}, Permission::None, false},
        {"text", "Text", {B, I, T}, Permission::None, true},
        {"draw", "Chart", {I, T}, Permission::None, false},
        {"at", "Chart", {I, T}, Permission::None, false},
        {"dashDot", "Chart", {B, I, T}, Permission::None, true},
        {"separate", "Chart", {B, I, T}, Permission::None, true},
    };
    const registry::Registry registry = builtins();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(registry.globals.contains(c.name));
        const Entry& entry = registry.globals.at(c.name);
        EXPECT_EQ(entry.group, c.group);
        EXPECT_EQ(std::vector<ProgramKind>(entry.kinds.begin(), entry.kinds.end()), c.kinds);
        EXPECT_EQ(entry.permission, c.permission);
        EXPECT_EQ(entry.pure, c.pure);
        // In this set only "ai" has an example; every other case expects an empty example.
        EXPECT_EQ(entry.example.empty(), c.name != std::string_view("ai"));
    }
    // Methods also record the group they were registered under.
    EXPECT_EQ(registry.methods.at("time").at("format").group, "Time");
    EXPECT_EQ(registry.methods.at("array").at("push").group, "Collections");
}

TEST(CatalogueTest, DescriptorCodesBeyondTheTablesStillMapToTypes)
{
    registry::Registry registry;
    // The builder takes the allowed kinds, group, target registry, permission and purity, and
    // registerRow adds a global through it.
    registry::Builder builder{registry::kAllKinds, "Indicators", registry, Permission::None, true};
    // The expected notations below fix what these codes become, including any for two parameters
    // of flags and an optional second parameter in counts.
    indicators::registerRow(builder, {"flags", {{"a", 7}, {"b", 8}, {"c", 200}}, 12, ""});
    indicators::registerRow(builder, {"counts", {{"n", 3}, {"m", 6}}, 13, ""});
    indicators::registerRow(builder, {"other", {}, 14, ""});

    EXPECT_EQ(notation(registry.globals.at("flags").type), "fn(a: series<bool>, b: any, c: any) -> series<bool>");
    EXPECT_EQ(notation(registry.globals.at("counts").type), "fn(n: text, m?: text) -> series<int>");
    EXPECT_EQ(notation(registry.globals.at("other").type), "fn() -> series<num>");
}

TEST(CatalogueTest, ResultObjectsAreBuiltPerFunction)
{
    const registry::Registry registry = builtins();
    // adx and adxWilder return equal types whose field storage lives at different addresses, so
    // each function builds its own result object.
    const Type& adx = registry.globals.at("adx").type.signature().ret;
    const Type& wilder = registry.globals.at("adxWilder").type.signature().ret;
    EXPECT_EQ(adx, wilder);
    EXPECT_NE(&adx.fields(), &wilder.fields());
    EXPECT_EQ(notation(adx), "AdxResult");
}

} // namespace
} // namespace vesk::stdlib
