#pragma once

#include "runtime/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::format::detail {

// Lenient member readers: a missing member or one of another JSON kind gives the fallback.
std::string textField(const json::Json& object, std::string_view key, std::string fallback = {});
std::optional<std::string> optionalText(const json::Json& object, std::string_view key);
bool boolField(const json::Json& object, std::string_view key, bool fallback = false);
// An integer, or a number truncated toward zero.
int64_t integerField(const json::Json& object, std::string_view key, int64_t fallback);
std::optional<double> optionalNumber(const json::Json& object, std::string_view key);
std::vector<std::string> listField(const json::Json& object, std::string_view key);

}  // namespace vesk::format::detail
