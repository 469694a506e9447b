#pragma once
// Decodes one wire record from a fuzzed value; a refusal is the expected
// outcome for most inputs, anything else reaches the fuzzer.
#include "core/DecodingError.h"

#include <nlohmann/json.hpp>

namespace velmo::fuzz {

template <typename Record>
void decode(const nlohmann::json& value)
{
    try {
        (void)Record::fromJson(value);
    } catch (const velmo::DecodingError&) {
    }
}

} // namespace velmo::fuzz
