#pragma once
// Shared pieces of the record decoder tables: a decoder as a value, and the
// values of another JSON kind that must not decode in a member's place.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velmo::test {

// Decodes `value` as T, discarding the result; throws DecodingError on failure.
using DecodeFn = std::function<void(const nlohmann::json&)>;

template <class T>
DecodeFn decoderOf()
{
    return [](const nlohmann::json& j) { (void)T::fromJson(j); };
}

inline bool containsKey(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Values of another JSON kind than `value`; none may decode in its place.
inline std::vector<nlohmann::json> mismatchesFor(const nlohmann::json& value)
{
    if (value.is_boolean())
        return {1, 0, "true"};
    if (value.is_number())
        return {"1", true};
    if (value.is_string())
        return {1, false, nlohmann::json::array()};
    return {"x", 1, value.is_array() ? nlohmann::json::object() : nlohmann::json::array()};
}

} // namespace velmo::test
