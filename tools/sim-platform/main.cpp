// sim-platform [--port N] [--fixtures DIR] [--token TOKEN]... [--quotes-ms N] [--symbols N]
//              [--bundle ID=FILE]... [--bots-late MS] [--bots-gateway MS] [--bots-stops-lost]
// Serves the platform API on 127.0.0.1 until interrupted. Any login with a
// non-empty password signs in; quotes move every N ms (default 500, 0 = still).
// --symbols pads the fixture's instruments with made-up ones up to N, all
// quoted (for measuring the terminal under a wide quote stream).
// --bundle serves FILE's bytes as the bundle ID the fixture lists (so an
// indicator of the account can be put on a chart in a real window).
// --bots-late serves each start and stop of the fixture's bots MS after it came
// (a platform that answers late, and a stop pressed meanwhile before the start).
// --bots-gateway answers each start and stop of the fixture's bots with a
// gateway's 504 page and passes it on to the platform MS later (a reply lost
// on the way over a request that still goes through).
// --bots-stops-lost answers each stop of the fixture's bots with a gateway's
// 504 page and never passes it on (a stop that never reaches the platform).
#include "tools/sim-platform/SimPlatform.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void padSymbols(velmo::sim::SimPlatform& sim, int count)
{
    nlohmann::json state = sim.accountState();
    nlohmann::json& symbols = state["symbols"];
    nlohmann::json& quotes = state["quotes"];
    for (int n = 1; static_cast<int>(symbols.size()) < count; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "SYN%03d", n);
        const double bid = 10.0 + n;
        symbols.push_back({{"sym", name}, {"name", std::string("Synthetic ") + name}, {"digits", 3},
                           {"group", "Synthetic"}, {"contract", 100}, {"minLot", 0.01}, {"maxLot", 100},
                           {"lotStep", 0.01}, {"open", true}});
        quotes[name] = {{"bid", bid}, {"ask", bid + 0.002}, {"observed", true}};
    }
    sim.setAccountState(std::move(state));
}
// Reads a bundle file of at most 16 MiB; nullopt when it cannot.
std::optional<std::string> readBundle(const std::string& path)
{
    constexpr std::streamoff kMaxBytes = 16 << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 0 || in.tellg() > kMaxBytes)
        return std::nullopt;
    in.seekg(0);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof())
        return std::nullopt;
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string fixtures;
    std::vector<std::string> tokens;
    int quotesMs = 500;
    int symbols = 0;
    std::vector<std::pair<std::string, std::string>> bundles;
    int botsLateMs = 0;
    int botsGatewayMs = 0;
    bool botsStopsLost = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--fixtures" && hasValue) {
            fixtures = argv[++i];
        } else if (arg == "--token" && hasValue) {
            tokens.emplace_back(argv[++i]);
        } else if (arg == "--quotes-ms" && hasValue) {
            quotesMs = std::atoi(argv[++i]);
        } else if (arg == "--symbols" && hasValue) {
            symbols = std::atoi(argv[++i]);
        } else if (arg == "--bundle" && hasValue && std::strchr(argv[i + 1], '=')) {
            const std::string value = argv[++i];
            const std::size_t eq = value.find('=');
            bundles.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (arg == "--bots-late" && hasValue) {
            botsLateMs = std::atoi(argv[++i]);
        } else if (arg == "--bots-gateway" && hasValue) {
            botsGatewayMs = std::atoi(argv[++i]);
        } else if (arg == "--bots-stops-lost") {
            botsStopsLost = true;
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--fixtures DIR] [--token TOKEN]... [--quotes-ms N] [--symbols N] [--bundle ID=FILE]... [--bots-late MS] [--bots-gateway MS] [--bots-stops-lost]\n", argv[0]);
            return 2;
        }
    }

    velmo::sim::SimPlatform sim(fixtures);
    for (const std::string& token : tokens)
        sim.addToken(token);
    for (const auto& [id, path] : bundles) {
        std::optional<std::string> bytes = readBundle(path);
        if (!bytes) {
            std::fprintf(stderr, "sim-platform: cannot read the bundle %s\n", path.c_str());
            return 1;
        }
        sim.setBundleBytes(id, std::move(*bytes));
    }
    if (sim.start(port) < 0) {
        std::fprintf(stderr, "sim-platform: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    padSymbols(sim, symbols);
    if (botsLateMs > 0) {
        for (const nlohmann::json& instance : sim.bots().value("instances", nlohmann::json::array())) {
            for (const char* action : {"/start", "/stop"})
                sim.queueRequests("/client/bot-instances/" + instance.value("id", "") + action, botsLateMs);
        }
    }
    if (botsGatewayMs > 0) {
        velmo::sim::Fault gateway = velmo::sim::Fault::gatewayPage(504);
        gateway.landsLate = true;
        gateway.landAfterMs = botsGatewayMs;
        for (const nlohmann::json& instance : sim.bots().value("instances", nlohmann::json::array())) {
            for (const char* action : {"/start", "/stop"})
                sim.setFault("/client/bot-instances/" + instance.value("id", "") + action, gateway);
        }
    }
    if (botsStopsLost) {
        for (const nlohmann::json& instance : sim.bots().value("instances", nlohmann::json::array()))
            sim.setFault("/client/bot-instances/" + instance.value("id", "") + "/stop",
                         velmo::sim::Fault::gatewayPage(504));
    }
    sim.setQuoteTicker(quotesMs);
    std::printf("sim-platform listening on %s (port %d)\n", sim.baseUrl().c_str(), sim.port());
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        pause();
    sim.stop();
    return 0;
}
