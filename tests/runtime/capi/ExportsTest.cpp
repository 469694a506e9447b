/*
 * Checks the built shared library's public surface: one test reads its dynamic symbol table
 * through nm and requires exactly the seven vesk functions, and the other pins the size, alignment
 * and field offsets of VeskSymbolSpec.
 */
#include "runtime/capi/vesk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(SharedLibrary, ExportsExactlyTheVeskFunctions)
{
    // With -D and --defined-only, nm lists only dynamic symbols the library itself defines, so
    // functions it imports are left out.
    const std::string command = std::string("nm -D --defined-only '") + VESK_LIBRARY_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        listing += buffer;
    // A nonzero exit from nm fails here, showing whatever it printed.
    ASSERT_EQ(pclose(pipe), 0) << listing;

    // Lines read "address type name".
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields is skipped.
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    const std::set<std::string> expected = {"vesk_chart_calculate", "vesk_chart_close", "vesk_chart_describe",
                                            "vesk_chart_inputs", "vesk_chart_open", "vesk_chart_stop",
                                            "vesk_string_free"};
    // An extra export fails this as surely as a missing one.
    EXPECT_EQ(names, expected) << listing;
}

TEST(SharedLibrary, SymbolRecordLayout)
{
    // Eight fields at eight-byte steps from 0 to 56; the 16 bytes after volumeStep are not checked
    // field by field.
    static_assert(sizeof(VeskSymbolSpec) == 80);
    static_assert(alignof(VeskSymbolSpec) == 8);
    EXPECT_EQ(offsetof(VeskSymbolSpec, name), 0u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, digits), 8u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, tickSize), 16u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, tickValue), 24u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, contractSize), 32u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, volumeMin), 40u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, volumeMax), 48u);
    EXPECT_EQ(offsetof(VeskSymbolSpec, volumeStep), 56u);
}

}  // namespace
