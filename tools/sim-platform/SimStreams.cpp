// The two server-sent event streams: quotes and bot events.
#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

#include <chrono>
#include <cmath>
#include <random>

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

// There is one of these per open event-stream reply. A dropAfter of -1 means the connection is
// never cut; sent and dropAfter are touched only by the reply's content provider, the rest under
// m_mutex.
struct SimPlatform::Stream {
    std::string path;
    std::string pending;   // bytes waiting to be written
    bool closed = false;   // end the reply normally once pending is written
    long dropAfter = -1;   // cut the connection after this many bytes
    long sent = 0;
};

namespace {

// One server-sent event, ended by a blank line: eventText("quotes", "{}") gives "event:
// quotes\ndata: {}\n\n".
std::string eventText(const std::string& event, const std::string& data)
{
    return "event: " + event + "\ndata: " + data + "\n\n";
}

} // namespace

void SimPlatform::streamRoutes()
{
    // Each route snapshots its state under the lock, then hands the stream that snapshot as its
    // first event, so a client starts from the whole current state.
    on("GET", kQuoteStream, [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res))
            return;
        std::string quotes;
        {
            std::lock_guard lock(m_mutex);
            quotes = m_state.value("quotes", json::object()).dump();
        }
        serveStream(req, res, eventText("quotes", quotes));
    });
    on("GET", kBotStream, [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res))
            return;
        std::string state;
        {
            std::lock_guard lock(m_mutex);
            state = json{{"instances", m_bots.value("instances", json::array())}}.dump();
        }
        serveStream(req, res, eventText("state", state));
    });
}

void SimPlatform::serveStream(const httplib::Request& req, httplib::Response& res, std::string first)
{
    // The stream is registered before the reply starts, so sends from here on reach it; the
    // release callback below takes it off the list again.
    auto stream = std::make_shared<Stream>();
    stream->path = req.path;
    stream->pending = std::move(first);
    stream->dropAfter = dropAfterBytes(req);
    {
        std::lock_guard lock(m_mutex);
        m_streams.push_back(stream);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
            std::string out;
            bool end = false;
            {
                std::unique_lock lock(m_mutex);
                // Each provider call waits at most one second for bytes, a close or shutdown. On a
                // timeout pending is empty, so replacing out with the ":\n" comment below loses
                // nothing.
                const bool woke = m_wake.wait_for(lock, std::chrono::seconds(1), [&] {
                    return m_stopping || stream->closed || !stream->pending.empty();
                });
                out.swap(stream->pending);
                end = m_stopping || stream->closed;
                // A comment now and then finds a client that went away.
                if (!woke)
                    out = ":\n";
            }
            // The cut counts every byte, heartbeats included: with dropAfter 100, sent 90 and 30
            // bytes ready, only 10 are written, and returning false ends the connection mid-event.
            if (stream->dropAfter >= 0 && stream->sent + long(out.size()) >= stream->dropAfter) {
                sink.write(out.data(), std::size_t(stream->dropAfter - stream->sent));
                return false;
            }
            if (!out.empty()) {
                if (!sink.write(out.data(), out.size()))
                    return false;
                stream->sent += long(out.size());
            }
            // The bytes taken along with the close are written first, so a closed stream still
            // delivers what was sent before closeStreams.
            if (end)
                sink.done();
            return true;
        },
        [this, stream](bool) {
            std::lock_guard lock(m_mutex);
            // Once the reply is over, the stream leaves the list and sendStream stops piling bytes
            // onto it.
            m_streams.remove(stream);
        });
}

// The bytes go out as they are, not framed as an event; closed streams take nothing more, and the
// notify wakes every waiting provider.
void SimPlatform::sendStream(const std::string& path, const std::string& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto& stream : m_streams) {
            if (stream->path == path && !stream->closed)
                stream->pending += bytes;
        }
    }
    m_wake.notify_all();
}

void SimPlatform::sendEvent(const std::string& path, const std::string& event, const std::string& data)
{
    sendStream(path, eventText(event, data));
}

void SimPlatform::closeStreams(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        // Closed streams stay listed until their reply ends, but openStreams and sendStream skip
        // them.
        for (const auto& stream : m_streams) {
            if (stream->path == path)
                stream->closed = true;
        }
    }
    m_wake.notify_all();
}

int SimPlatform::openStreams(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& stream : m_streams)
        count += stream->path == path && !stream->closed;
    return count;
}

void SimPlatform::setQuoteTicker(int intervalMs)
{
    {
        std::lock_guard lock(m_mutex);
        // A negative interval is held as 0, which stops the ticker; the notify wakes tickQuotes
        // out of its idle wait.
        m_tickMs = std::max(intervalMs, 0);
    }
    m_wake.notify_all();
}

void SimPlatform::tickQuotes()
{
    std::mt19937 engine{std::random_device{}()};
    std::normal_distribution<double> step(0.0, 1.0);
    std::map<std::string, double> offsets; // each bid's relative distance from its series
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tickMs <= 0) {
            m_wake.wait(lock, [this] { return m_stopping || m_tickMs > 0; });
            continue;
        }
        // A changed interval takes effect from the next wait; only stopping ends this one early.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs), [this] { return m_stopping; });
        if (m_stopping || !m_state.contains("quotes"))
            continue;
        json& quotes = m_state["quotes"];
        const std::int64_t now = clockMs();
        for (auto& item : quotes.items()) {
            json& quote = item.value();
            const double bid = quote.value("bid", 0.0);
            const double spread = quote.value("ask", bid) - bid;
            // Noise that fades keeps the bid near its series, which the histories are cut from.
            double& offset = offsets[item.key()];
            // Each tick keeps 0.8 of the offset and adds noise with a deviation of 0.0001, so an
            // offset of 0.001 with no noise becomes 0.0008. A symbol seen for the first time
            // starts at 0.
            offset = 0.8 * offset + 0.0001 * step(engine);
            const double moved = seriesPrice(item.key(), bid, now, now) * (1.0 + offset);
            quote["bid"] = moved;
            // The spread is kept: a bid of 1.1000 and an ask of 1.1002, with the bid moved to
            // 1.1005, give an ask of 1.1007.
            quote["ask"] = moved + spread;
        }
        // The bytes are appended here as sendStream would, but inline, because this loop already
        // holds m_mutex.
        const std::string bytes = eventText("quotes", quotes.dump());
        for (const auto& stream : m_streams) {
            if (stream->path == kQuoteStream && !stream->closed)
                stream->pending += bytes;
        }
        m_wake.notify_all();
    }
}

} // namespace velmo::sim
