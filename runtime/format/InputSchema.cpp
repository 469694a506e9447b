/*
 * Builds an InputSchema from the bundle's schema JSON without ever failing. Groups and inputs come
 * from their arrays, and each field is read by the JsonFields helpers, which fall back to defaults
 * for missing or mistyped keys. Each input's "default" is typed by value_from_json using that
 * input's type. colour_from_text turns hex colour text into 0xRRGGBBAA.
 */
#include "runtime/format/InputSchema.h"

#include "runtime/format/detail/JsonFields.h"
#include "runtime/vm/Numbers.h"

namespace vesk::format::schema {

using namespace detail;
using json::Json;

namespace {

InputGroup readGroup(const Json& json)
{
    InputGroup g;
    // A non-object element still gives a default entry, so each array element yields exactly one
    // group; options and inputs work the same way.
    if (!json.isObject())
        return g;
    g.id = textField(json, "id");
    g.label = textField(json, "label");
    g.hint = optionalText(json, "hint");
    g.advanced = boolField(json, "advanced");
    return g;
}

InputOption readOption(const Json& json)
{
    InputOption o;
    if (!json.isObject())
        return o;
    o.value = textField(json, "value");
    o.label = textField(json, "label");
    return o;
}

InputDef readInput(const Json& json)
{
    InputDef d;
    if (!json.isObject())
        return d;
    d.name = textField(json, "name");
    // A missing or non-text type reads as "text".
    d.type = textField(json, "type", "text");
    d.label = optionalText(json, "label");
    d.hint = optionalText(json, "hint");
    d.group = optionalText(json, "group");
    d.unit = optionalText(json, "unit");
    d.dependsOn = optionalText(json, "dependsOn");
    if (const Json* options = json.get("options"); options && options->isArray()) {
        for (const Json& option : options->asArray())
            d.options.push_back(readOption(option));
    }
    d.min = optionalNumber(json, "min");
    d.max = optionalNumber(json, "max");
    d.step = optionalNumber(json, "step");
    d.required = boolField(json, "required");
    d.advanced = boolField(json, "advanced");
    // The type is read first because the conversion of the default depends on it.
    if (const Json* value = json.get("default"))
        d.defaultValue = value_from_json(*value, d.type);
    return d;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a hex digit.
    return -1;
}

}  // namespace

InputSchema from_json(const Json& json)
{
    InputSchema s;
    if (!json.isObject())
        return s;
    if (const Json* groups = json.get("groups"); groups && groups->isArray()) {
        for (const Json& group : groups->asArray())
            s.groups.push_back(readGroup(group));
    }
    if (const Json* inputs = json.get("inputs"); inputs && inputs->isArray()) {
        for (const Json& input : inputs->asArray())
            s.inputs.push_back(readInput(input));
    }
    return s;
}

InputValue value_from_json(const Json& json, std::string_view type)
{
    InputValue v;
    switch (json.kind()) {
    case Json::Kind::Bool:
        v.kind = InputValue::Kind::Bool, v.boolean = json.asBool();
        break;
    case Json::Kind::Int:
        // Only num, lots and price turn an integer into a double. Other types keep Int, so a
        // "text" input with default 5 stays an integer.
        if (type == "num" || type == "lots" || type == "price")
            v.kind = InputValue::Kind::Num, v.number = static_cast<double>(json.asInt());
        else if (type == "time")
            v.kind = InputValue::Kind::Time, v.integer = json.asInt();
        else if (type == "duration")
            v.kind = InputValue::Kind::Duration, v.number = static_cast<double>(json.asInt());
        else
            v.kind = InputValue::Kind::Int, v.integer = json.asInt();
        break;
    case Json::Kind::Num:
        // A number for any type other than int, time or duration stays Num, including for "lots"
        // and "price".
        if (type == "int")
            v.kind = InputValue::Kind::Int, v.integer = vm::saturating_int(json.asNum());
        else if (type == "time")
            v.kind = InputValue::Kind::Time, v.integer = vm::saturating_int(json.asNum());
        else if (type == "duration")
            v.kind = InputValue::Kind::Duration, v.number = json.asNum();
        else
            v.kind = InputValue::Kind::Num, v.number = json.asNum();
        break;
    case Json::Kind::Str:
        if (type == "color")
            v.kind = InputValue::Kind::Color, v.color = colour_from_text(json.asStr());
        else
            v.kind = InputValue::Kind::Text, v.text = json.asStr();
        break;
    case Json::Kind::Array:
        // Each element is converted with the same type, unlike convert::input_value, which does
        // not apply the type inside arrays.
        v.kind = InputValue::Kind::List;
        for (const Json& element : json.asArray())
            v.list.push_back(value_from_json(element, type));
        break;
    // Null and objects leave the value as Kind::None.
    case Json::Kind::Null:
    case Json::Kind::Object:
        break;
    }
    return v;
}

uint32_t colour_from_text(std::string_view text)
{
    constexpr uint32_t kOpaqueBlack = 0x000000FF;
    // Every leading '#' is skipped; text made only of '#' leaves rest empty and gives black.
    const size_t hashes = text.find_first_not_of('#');
    const std::string_view rest = hashes == std::string_view::npos ? std::string_view{} : text.substr(hashes);
    std::string_view digits = rest;
    // One '+' is allowed after the hashes.
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return kOpaqueBlack;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = hexValue(c);
        if (digit < 0)
            return kOpaqueBlack;
        value = value * 16 + static_cast<uint64_t>(digit);
        // More than eight significant hex digits gives black, e.g. "1ffffffff".
        if (value > 0xFFFFFFFF)
            return kOpaqueBlack;
    }
    const auto number = static_cast<uint32_t>(value);
    // The length counts rest, including any '+'. Seven or more characters are taken as RRGGBBAA as
    // they stand, and shorter text is RRGGBB with alpha FF: "#ff8800" gives 0xFF8800FF and
    // "ff8800cc" gives 0xFF8800CC.
    return rest.size() >= 7 ? number : (number << 8) | 0xFF;
}

}  // namespace vesk::format::schema
