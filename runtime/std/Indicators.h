#pragma once

#include "runtime/std/Registry.h"

#include <cstdint>
#include <span>
#include <string_view>

// The Indicators group: functions registered from two descriptor tables (the
// indicators, then the series functions), then `custom`.
namespace vesk::stdlib::indicators {

// The type and optionality of one (always positional) parameter.
enum ParamCode : std::uint8_t {
    kSeriesNum = 0,
    kInt = 1,
    kNum = 2,
    kText = 3,
    kOptInt = 4,
    kOptNum = 5,
    kOptText = 6,
    kSeriesBool = 7,
    // Any other code: a required `any`.
};

enum ResultCode : std::uint8_t {
    kSeries = 0,
    kMacd = 1,
    kBands = 2,
    kStoch = 3,
    kAdx = 4,
    kIchimoku = 5,
    kAlligator = 6,
    kGator = 7,
    kEnvelopes = 8,
    kFractals = 9,
    kRvi = 10,
    kLinreg = 11,
    kSeriesOfBool = 12,
    kSeriesOfInt = 13,
    // Any other code: `series<num>`.
};

struct DescriptorParam {
    std::string_view name; // empty ends the list
    std::uint8_t code = 0;
};

struct Descriptor {
    std::string_view name;
    DescriptorParam params[4];
    std::uint8_t result = kSeries;
    std::string_view doc;
};

std::span<const Descriptor> indicatorTable();
std::span<const Descriptor> seriesFunctionTable();

// Registers one row as a function without a rest type, with the row's doc and no example.
void registerRow(registry::Builder& builder, const Descriptor& row);

// Both tables in order, then `custom`, in the builder's context.
void define(registry::Builder& builder);

} // namespace vesk::stdlib::indicators
