// Decodes arbitrary JSON as each bot record the platform sends and as the
// configure sheet's schema reply: a decoder may refuse, never crash.
#include "tests/fuzz/DecodeRecord.h"
#include "bots/ui/ConfigureSheet.h"
#include "core/BotRecords.h"

#include "core/detail/Json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using velmo::fuzz::decode;

// The input is parsed once and stops on a discarded value, so only well-formed JSON reaches the
// decoders. The same value then goes to every bot record type and the configure sheet's schema in
// turn. Results are dropped, since the target only needs each decode to return, so one input
// exercises every decoder whether it fits one record's shape or none.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json value = velmo::detail::parseJson(text);
    if (value.is_discarded())
        return 0;
    decode<BotValue>(value);
    decode<BotInputGroup>(value);
    decode<BotOption>(value);
    decode<BotInput>(value);
    decode<BotInstance>(value);
    decode<BotInstanceList>(value);
    decode<BotInstanceDetail>(value);
    decode<BotJournalLine>(value);
    decode<BotJournal>(value);
    decode<BotStatsDay>(value);
    decode<BotStatsTotal>(value);
    decode<BotStats>(value);
    decode<BotPermissions>(value);
    decode<BotBundle>(value);
    decode<BotBundleList>(value);
    decode<BotUpload>(value);
    decode<BotOpenPosition>(value);
    decode<BotRemoval>(value);
    decode<BotRemoved>(value);
    decode<BotStopped>(value);
    decode<BotWebhook>(value);
    decode<BotRuntimeStatus>(value);
    decode<BotLimits>(value);
    decode<ConfigureSheet::BundleSchema>(value);
    return 0;
}
