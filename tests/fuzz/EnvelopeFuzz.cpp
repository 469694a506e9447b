// Reply bodies under the API client's mapping and the transport's decoder:
// every input ends in a value or an APIError, never another exception or a crash.
#include "core/AccountState.h"
#include "core/BotRequests.h"
#include "core/Envelope.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"

#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

template <class Map>
void mapped(Map map, const HttpReply& reply)
{
    try {
        (void)map(reply);
    } catch (const APIError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes choose the status (or none); the rest is the body.
    const int code = (data[0] << 8 | data[1]) % 700;
    const HttpReply reply{code == 0 ? std::nullopt : std::optional<int>(code),
                          QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2))};

    mapped([](const HttpReply& r) { return mapClientReply<AccountState>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<VoidPayload>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<bool>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<std::vector<Candle>>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<nlohmann::json>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotRemoved>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotUpload>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotBundleList>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotInstanceDetail>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotRemoval>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotStats>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotInstanceList>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotInstance>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotJournal>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotLimits>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotRuntimeStatus>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotStopped>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotWebhook>(r); }, reply);
    mapped([](const HttpReply& r) { return mapTransportReply<BotBundle>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<ClientSettings>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<std::vector<ServerInfo>>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<DemoCreateResponse>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<LoginResponse>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<BrokersResponse>(r); }, reply);
    mapped([](const HttpReply& r) { return mapClientReply<Alert>(r); }, reply);
    return 0;
}
