#pragma once

#include "runtime/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::format {

// A typed input value: an input's declared default. Only the payload field of its kind is
// meaningful.
struct InputValue {
    enum class Kind : uint8_t { None, Bool, Int, Num, Text, Color, Time, Duration, List };
    Kind kind = Kind::None;
    bool boolean = false;
    int64_t integer = 0;  // Int; Time in milliseconds
    double number = 0;    // Num; Duration in milliseconds
    uint32_t color = 0;   // 0xRRGGBBAA
    std::string text{};
    std::vector<InputValue> list{};

    friend bool operator==(const InputValue&, const InputValue&) = default;
};

struct InputOption {
    std::string value;
    std::string label;
    friend bool operator==(const InputOption&, const InputOption&) = default;
};

struct InputGroup {
    std::string id;
    std::string label;
    std::optional<std::string> hint;
    bool advanced = false;
    friend bool operator==(const InputGroup&, const InputGroup&) = default;
};

struct InputDef {
    std::string name;
    std::string type = "text";
    std::optional<std::string> label;
    std::optional<std::string> hint;
    std::optional<std::string> group;  // an InputGroup id
    std::optional<std::string> unit;
    std::optional<std::string> dependsOn;
    std::vector<InputOption> options;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    bool required = false;
    bool advanced = false;
    InputValue defaultValue;  // the JSON key "default", converted with this input's type
    friend bool operator==(const InputDef&, const InputDef&) = default;
};

struct InputSchema {
    std::vector<InputGroup> groups;
    std::vector<InputDef> inputs;
    friend bool operator==(const InputSchema&, const InputSchema&) = default;
};

namespace schema {

// Never fails: missing keys and values of other kinds read as defaults.
InputSchema from_json(const json::Json& json);

// An input's default, typed by the input's declared type name.
InputValue value_from_json(const json::Json& json, std::string_view type);

// "#RRGGBBAA", "RRGGBB" (opaque) and the like, any number of leading '#'; unreadable text
// gives opaque black.
uint32_t colour_from_text(std::string_view text);

}  // namespace schema
}  // namespace vesk::format
