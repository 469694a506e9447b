/*
 * Turns JSON into script values. input_value applies an input's declared type to a top-level
 * integer, number or string. Every other case goes to decode, which maps JSON kinds directly and
 * recurses into arrays and objects down to a fixed depth. decode also recognises status objects
 * and typed records.
 */
#include "runtime/format/Convert.h"

#include "runtime/format/InputSchema.h"
#include "runtime/vm/Numbers.h"

namespace vesk::format::convert {

using json::Json;
using vm::Value;

namespace {

// The top value is at depth 0, so levels 0 to 12 are kept and anything nested deeper becomes none.
constexpr int kMaxDecodeDepth = 13;

// The reason may be of any kind; only exactly these two keys, with a boolean "ok", make a status.
bool isStatusObject(const Json::Object& members)
{
    // Members are sorted by key, so "ok" comes before "reason".
    return members.size() == 2 && members[0].key == "ok" && members[0].value.isBool()
           && members[1].key == "reason";
}

}  // namespace

Value input_value(const Json& json, std::string_view type)
{
    if (json.isInt()) {
        if (type == "num" || type == "lots" || type == "price")
            return Value::number(static_cast<double>(json.asInt()));
        if (type == "time")
            return Value::time(json.asInt());
        if (type == "duration")
            return Value::duration(static_cast<double>(json.asInt()));
    } else if (json.isNum()) {
        // A JSON number given for an int or time input is converted through vm::saturating_int,
        // not by a plain cast.
        if (type == "int")
            return Value::integer(vm::saturating_int(json.asNum()));
        if (type == "time")
            return Value::time(vm::saturating_int(json.asNum()));
        if (type == "duration")
            return Value::duration(json.asNum());
    } else if (json.isStr()) {
        if (type == "color")
            return Value::color(schema::colour_from_text(json.asStr()));
        if (type == "source") {
            // An unknown source name falls back to the close series.
            const auto kind = vm::series_kind_from_name(json.asStr()).value_or(vm::SeriesKind::Close);
            return Value::series(vm::Series::source(kind));
        }
    }
    // Every case not matched above goes through the general conversion, e.g. an integer for an
    // "int" input, a boolean, or a string for a "text" input.
    return decode(json, 0);
}

Value decode(const Json& json, int depth)
{
    if (depth >= kMaxDecodeDepth)
        return Value::none();
    switch (json.kind()) {
    case Json::Kind::Null:
        return Value::none();
    case Json::Kind::Bool:
        return Value::boolean(json.asBool());
    case Json::Kind::Int:
        return Value::integer(json.asInt());
    case Json::Kind::Num:
        return Value::number(json.asNum());
    case Json::Kind::Str:
        return Value::text(json.asStr());
    case Json::Kind::Array: {
        std::vector<Value> items;
        items.reserve(json.asArray().size());
        for (const Json& element : json.asArray())
            items.push_back(decode(element, depth + 1));
        return Value::array(std::move(items));
    }
    case Json::Kind::Object:
        break;
    }
    const Json::Object& members = json.asObject();
    if (isStatusObject(members)) {
        const Json& reason = members[1].value;
        // A reason that is not a string becomes empty text.
        return Value::status(members[0].value.asBool(), reason.isStr() ? reason.asStr() : std::string());
    }
    std::string typeName = "Record";
    vm::ValueMap fields;
    for (const Json::Member& member : members) {
        // "__type" is never kept as a field. A non-string value is skipped, and the name stays
        // "Record".
        if (member.key == "__type") {
            if (member.value.isStr())
                typeName = member.value.asStr();
            continue;
        }
        fields.emplace(member.key, decode(member.value, depth + 1));
    }
    return Value::record(vm::makeRef<vm::Record>(std::move(typeName), std::move(fields)));
}

}  // namespace vesk::format::convert
