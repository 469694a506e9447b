// sim-platform [--port N] [--fixtures DIR] [--token TOKEN]... [--quotes-ms N]
// Serves the platform API on 127.0.0.1 until interrupted. Any login with a
// non-empty password signs in; quotes move every N ms (default 500, 0 = still).
#include "tools/sim-platform/SimPlatform.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string fixtures;
    std::vector<std::string> tokens;
    int quotesMs = 500;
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
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--fixtures DIR] [--token TOKEN]... [--quotes-ms N]\n", argv[0]);
            return 2;
        }
    }

    velmo::sim::SimPlatform sim(fixtures);
    for (const std::string& token : tokens)
        sim.addToken(token);
    if (sim.start(port) < 0) {
        std::fprintf(stderr, "sim-platform: cannot bind 127.0.0.1:%d\n", port);
        return 1;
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
