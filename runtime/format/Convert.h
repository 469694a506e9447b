#pragma once

#include "runtime/json/Json.h"
#include "runtime/vm/Value.h"

#include <string_view>

namespace vesk::format::convert {

// An input value sent by the terminal, as a script value, typed by the input's declared
// type name ("int", "num", "lots", "price", "time", "duration", "color", "source"); other
// combinations go through decode(). Unlike the schema's defaults, the type is not applied
// inside arrays or objects.
vm::Value input_value(const json::Json& json, std::string_view type);

// The general JSON-to-script-value conversion; callers start at depth 0. From depth 13 on
// everything is none. {"ok": bool, "reason": any} is a status; other objects are records
// named by their "__type" string, else "Record".
vm::Value decode(const json::Json& json, int depth);

}  // namespace vesk::format::convert
