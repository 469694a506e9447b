// Decodes arbitrary JSON as each wire record: a decoder may refuse, never crash.
#include "tests/fuzz/DecodeRecord.h"
#include "core/AccountState.h"
#include "core/FlexibleDate.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"

#include "core/detail/Json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using velmo::fuzz::decode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool fractional : {false, true})
        (void)velmo::FlexibleDate::parseInternetDateTime(text, fractional);

    const nlohmann::json value = velmo::detail::parseJson(text);
    if (value.is_discarded())
        return 0;
    decode<velmo::AccountState>(value);
    decode<velmo::Session>(value);
    decode<velmo::LoginResponse>(value);
    decode<velmo::BrokersResponse>(value);
    decode<velmo::Candle>(value);
    decode<velmo::Alert>(value);
    decode<velmo::FlexibleDate>(value);
    decode<velmo::TpLevel>(value);
    decode<velmo::ClientSettings>(value);
    decode<velmo::ServerInfo>(value);
    decode<velmo::DemoCreateResponse>(value);
    return 0;
}
