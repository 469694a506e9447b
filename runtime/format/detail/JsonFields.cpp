/*
 * Helpers that look up one member of a JSON object and return it only when it has the expected
 * kind, falling back otherwise. The numeric readers accept both integer and floating JSON values
 * and convert between the two.
 */
#include "runtime/format/detail/JsonFields.h"

#include "runtime/vm/Numbers.h"

namespace vesk::format::detail {

using json::Json;

std::string textField(const Json& object, std::string_view key, std::string fallback)
{
    const Json* member = object.get(key);
    // A member of any other kind, such as the number 5 under a text key, gives the fallback.
    return member && member->isStr() ? member->asStr() : fallback;
}

std::optional<std::string> optionalText(const Json& object, std::string_view key)
{
    const Json* member = object.get(key);
    if (member && member->isStr())
        return member->asStr();
    return std::nullopt;
}

bool boolField(const Json& object, std::string_view key, bool fallback)
{
    const Json* member = object.get(key);
    return member && member->isBool() ? member->asBool() : fallback;
}

int64_t integerField(const Json& object, std::string_view key, int64_t fallback)
{
    const Json* member = object.get(key);
    // Integers are checked first so that values too large for a double's precision stay exact.
    if (member && member->isInt())
        return member->asInt();
    if (member && member->isNum())
        return vm::saturating_int(member->asNum());
    return fallback;
}

std::optional<double> optionalNumber(const Json& object, std::string_view key)
{
    const Json* member = object.get(key);
    // Integers are widened to double, so very large ones lose their low digits.
    if (member && member->isInt())
        return static_cast<double>(member->asInt());
    if (member && member->isNum())
        return member->asNum();
    return std::nullopt;
}

std::vector<std::string> listField(const Json& object, std::string_view key)
{
    const Json* member = object.get(key);
    // str_list turns a single string into a one-element list and skips non-string array elements.
    // A member of any other kind gives an empty list, the same as a missing one.
    return member ? member->str_list() : std::vector<std::string>{};
}

}  // namespace vesk::format::detail
