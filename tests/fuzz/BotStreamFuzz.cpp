// The bot event stream as the store reads it: arbitrary bytes through the
// line parser, each event into the store with an instance selected. Events
// never crash the store, and its journal stays within its cap.
#include "bots/BotsStore.h"
#include "core/StreamLineParser.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

velmo::BotsStore* g_store = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // No transport: the store's requests return at once, its events still apply.
    g_store = new velmo::BotsStore(&app);
    g_store->select(QStringLiteral("inst-1"));
    // The journal starts full of lines with every text set: a line an input
    // adds then drops one at least as big, so an input frees as much as it
    // takes. libFuzzer runs its whole-heap leak check after an input that
    // does not, which would cost far more than the input.
    const std::string line = R"({"instanceId":"inst-1","at":"2026-12-01T09:00:00Z","level":"info","message":")"
        + std::string(64, 'x') + R"("})";
    for (std::size_t i = 0; i < velmo::BotsStore::kJournalCap; ++i)
        g_store->handle("journal", line);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size; the rest is the stream.
    const std::size_t step = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    velmo::StreamLineParser parser;
    std::vector<velmo::StreamEvent> events;
    bool ok = true;
    for (std::size_t offset = 0; offset < bytes.size() && ok; offset += step)
        ok = parser.feed(bytes.substr(offset, step), events);
    if (ok)
        parser.finish(events);
    for (const velmo::StreamEvent& event : events)
        g_store->handle(event.event, event.data);
    if (g_store->journal().size() > velmo::BotsStore::kJournalCap)
        std::abort();
    return 0;
}
