// Decodes arbitrary JSON as each wire record: a decoder may refuse, never
// crash. The terminal's JSON reader on the way: what it hands the parser is
// valid UTF-8 with nothing left to repair, every string it reads is valid
// UTF-8, and a text the strict parser takes reads as that parser reads it.
#include "tests/fuzz/DecodeRecord.h"
#include "core/AccountState.h"
#include "core/FlexibleDate.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"

#include "core/detail/Json.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using velmo::fuzz::decode;

namespace {

// Qt's decoder stands in for an independent judge: it turns every ill-formed
// sequence into U+FFFD, so only valid UTF-8 comes back unchanged.
bool validUtf8(std::string_view bytes)
{
    const QByteArray original(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(original).toUtf8() == original;
}

void checkReader(std::string_view text, const nlohmann::json& value)
{
    if (const std::optional<std::string> repaired = velmo::detail::repairedJsonText(text)) {
        if (!validUtf8(*repaired) || velmo::detail::repairedJsonText(*repaired))
            std::abort();
    }
    if (value.is_discarded())
        return;
    try {
        (void)value.dump(); // throws on a string that is not valid UTF-8
    } catch (const nlohmann::json::type_error&) {
        std::abort();
    }
    const nlohmann::json strict = nlohmann::json::parse(text, nullptr, false);
    if (!strict.is_discarded() && strict != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool fractional : {false, true})
        (void)velmo::FlexibleDate::parseInternetDateTime(text, fractional);

    const nlohmann::json value = velmo::detail::parseJson(text);
    checkReader(text, value);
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
