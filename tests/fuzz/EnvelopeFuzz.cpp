// Reply bodies under the API client's mapping and the transport's decoder:
// every input ends in a value or an APIError, never another exception or a crash.
#include "core/AccountState.h"
#include "core/BotRequests.h"
#include "core/Envelope.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"

#include <array>
#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

using Map = void (*)(const HttpReply&);

template <class T>
void client(const HttpReply& reply)
{
    try {
        (void)mapClientReply<T>(reply);
    } catch (const APIError&) {
    }
}

template <class T>
void transport(const HttpReply& reply)
{
    try {
        (void)mapTransportReply<T>(reply);
    } catch (const APIError&) {
    }
}

// Each mapping parses the whole body: one of them per input keeps an
// execution to one parse, and the fuzzer steers the choice like any byte.
constexpr std::array<Map, 25> kMaps{
    client<AccountState>,          client<VoidPayload>,        client<bool>,
    client<std::vector<Candle>>,   transport<nlohmann::json>,  transport<BotRemoved>,
    transport<BotUpload>,          transport<BotBundleList>,   transport<BotInstanceDetail>,
    transport<BotRemoval>,         transport<BotStats>,        transport<BotInstanceList>,
    transport<BotInstance>,        transport<BotJournal>,      transport<BotLimits>,
    transport<BotRuntimeStatus>,   transport<BotStopped>,      transport<BotWebhook>,
    transport<BotBundle>,          client<ClientSettings>,     client<std::vector<ServerInfo>>,
    client<DemoCreateResponse>,    client<LoginResponse>,      client<BrokersResponse>,
    client<Alert>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks the mapping, the next two the status (or none);
    // the rest is the body.
    const Map map = kMaps[data[0] % kMaps.size()];
    const int code = (data[1] << 8 | data[2]) % 700;
    const HttpReply reply{code == 0 ? std::nullopt : std::optional<int>(code),
                          QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3))};
    map(reply);
    return 0;
}
