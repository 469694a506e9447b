/*
 * Checks how FlexibleDate turns a JSON value into seconds since the epoch. Numbers, numeric
 * strings and internet date-time strings each map to one instant, and anything unreadable maps to
 * 0. The row table drives fromJson through nlohmann's parse. Separate cases pin the fraction flag
 * of parseInternetDateTime and fromNumber on non-finite input.
 */
#include "core/FlexibleDate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using velmo::FlexibleDate;

TEST(FlexibleDateTest, EveryFormReadsToItsInstant)
{
    constexpr double instant = 1700000000; // 2023-11-14T22:13:20Z
    struct Row {
        const char* json;
        double seconds;
    };
    // A non-negative number of 1000000000000 or more is read as milliseconds, so it becomes
    // 1000000000. 999999999999 and every negative number stay seconds. Digits past nanoseconds are
    // cut, so ".123456789123" adds 0.123456789. An offset is subtracted, so 00:13:20+02:00 is
    // 22:13:20Z.
    const Row rows[] = {
        {"1700000000", instant},
        {"1700000000000", instant},
        {"1700000000.5", instant + 0.5},
        {"\"1700000000000\"", instant},
        {"\"1700000000\"", instant},
        {"\"1.7e9\"", instant},
        {"\"+1700000000\"", instant},
        {"\"0x10\"", 16},
        {"\"2023-11-14T22:13:20Z\"", instant},
        {"\"2023-11-14T22:13:20.250Z\"", instant + 0.25},
        {"\"2023-11-14T22:13:20.123456789123Z\"", instant + 0.123456789},
        {"\"2023-11-15T00:13:20+02:00\"", instant},
        {"\"2023-11-14T21:13:20.5-01:00\"", instant + 0.5},
        {"\"1969-12-31T23:59:59Z\"", -1},
        {"\"2024-02-29T00:00:00Z\"", 1709164800},
        {"999999999999", 999999999999},   // still seconds
        {"1000000000000", 1000000000},     // 2001-09-09T01:46:40Z, the first millisecond count
        {"-1700000000000", -1700000000000}, // negative numbers are seconds
        // Unreadable values are the epoch.
        {"\"2023-11-14 22:13:20\"", 0},
        {"\"2023-11-14\"", 0},
        {"\"2023-11-14T22:13:20\"", 0},
        {"\"2023-11-14T22:13:20.Z\"", 0},
        {"\"2023-02-29T00:00:00Z\"", 0},
        {"\"2023-11-14T24:00:00Z\"", 0},
        {"\"2023-11-14t22:13:20z\"", 0},
        {"\"2023-11-14T22:13:20Z \"", 0},
        {"\" 1700000000\"", 0},
        {"\"1700000000a\"", 0},
        {"\"\"", 0},
        {"\"+-5\"", 0},
        {"\"inf\"", 0},
        {"\"nan\"", 0},
        {"\"1e999\"", 0},
        {"true", 0},
        {"{}", 0},
        {"[]", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // EXPECT_DOUBLE_EQ allows four ULPs, so the fractional rows compare despite binary
        // rounding.
        EXPECT_DOUBLE_EQ(FlexibleDate::fromJson(json::parse(row.json)).date, row.seconds);
    }
}

TEST(FlexibleDateTest, FractionIsRequiredByOneParserAndRefusedByTheOther)
{
    // The flag demands a fractional second when true and refuses one when false, so no text passes
    // both ways.
    EXPECT_TRUE(FlexibleDate::parseInternetDateTime("2023-11-14T22:13:20.1Z", true));
    EXPECT_FALSE(FlexibleDate::parseInternetDateTime("2023-11-14T22:13:20.1Z", false));
    EXPECT_TRUE(FlexibleDate::parseInternetDateTime("2023-11-14T22:13:20Z", false));
    EXPECT_FALSE(FlexibleDate::parseInternetDateTime("2023-11-14T22:13:20Z", true));
}

TEST(FlexibleDateTest, NonFiniteNumbersReadAsTheEpoch)
{
    // Infinity and NaN give the epoch rather than a non-finite date.
    EXPECT_EQ(FlexibleDate::fromNumber(std::numeric_limits<double>::infinity()).date, 0);
    EXPECT_EQ(FlexibleDate::fromNumber(std::nan("")).date, 0);
}
