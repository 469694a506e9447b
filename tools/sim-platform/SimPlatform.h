#pragma once
// The platform simulator: speaks the terminal's HTTP API on 127.0.0.1 with
// fixture data, checks bearer tokens, keeps one account whose state changes
// with orders, serves the quote and bot event streams, records what clients
// send and lets tests inject faults per path.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace velmo::sim {

// What to do instead of (or before) the ordinary reply on one path.
struct Fault {
    int status = 0;                    // HTTP status to answer with; 0 keeps the route's own
    std::optional<std::string> error;  // reply {"ok":false,"error":...}
    bool maintenance = false;          // adds "maintenance":true (with error, if any)
    int delayMs = 0;                   // wait this long before answering
    std::optional<std::string> body;   // raw body, sent as is
    // Cut the connection after this many bytes of the body (of the event
    // stream, for the two stream paths); -1 sends everything.
    long dropAfterBytes = -1;
    // Answer with a redirect (status 302 unless given) to this address.
    std::optional<std::string> location;
    // Handle the request as usual, then send only this many bytes of the
    // reply's status line and headers and cut the connection (an offset at or
    // past the end of the head cuts just before its last byte); -1 sends the
    // whole reply.
    long cutHeadAfterBytes = -1;
    // Handle the request as usual first (the account changes), then answer
    // with the fault: a gateway's page over an order that went through.
    bool afterHandling = false;
    // With an answer of its own (a status, an error or a body): the fault
    // answers before the platform has seen the request, and the platform
    // handles it later: when landLate(path) lets it, or `landAfterMs` after
    // the answer when that is above 0. A gateway that gave up on an order it
    // still passes on.
    bool landsLate = false;
    int landAfterMs = 0;
    // Only requests with this method ("POST") meet the fault; the others on
    // the path (a background reload's GET) are served as usual.
    std::optional<std::string> method;
    // Above 0: only the next `times` requests that meet the fault meet it,
    // then the path answers as usual again (a list that fails once).
    int times = 0;

    static Fault fromJson(const nlohmann::json& j);
    // A gateway's own error page: `status` with an HTML body; the platform
    // never sees the request.
    static Fault gatewayPage(int status);
};

// One request as the simulator received it.
struct RecordedRequest {
    std::string method;
    std::string path;   // percent-decoded, as routed
    std::string target; // the raw request target: path and query as sent
    std::string query;  // the raw query after "?", empty without one
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The raw query split at "&" and "=", still percent-encoded, in order.
    std::vector<std::pair<std::string, std::string>> queryItems() const;
    std::size_t headerCount(const std::string& name) const;
    std::optional<std::string> header(const std::string& name) const;
    // The body read as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
};

class SimPlatform {
public:
    static constexpr const char* kQuoteStream = "/client/stream";
    static constexpr const char* kBotStream = "/client/bots/stream";

    // The fixture folder holds brokers.json, servers.json, account.json and
    // bots.json; empty means the built-in one.
    explicit SimPlatform(std::string fixtureDir = {});
    ~SimPlatform();
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    static std::string defaultFixtureDir();

    // Binds 127.0.0.1 (port 0 picks a free one) and serves on a thread of its own.
    // Returns the bound port, or -1 when binding failed.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;

    void setFault(const std::string& path, Fault fault);
    // Answers with `fault` the requests on `path` whose raw query (after "?",
    // still percent-encoded) `applies` accepts; a fault set with setFault wins.
    void setQueryFault(const std::string& path, std::function<bool(const std::string& query)> applies, Fault fault);
    void clearFault(const std::string& path);
    void clearFaults();
    // Requests on `path` are handled at once (the account changes as the
    // platform would), but their replies wait until releaseReplies(`path`),
    // at most 30 s: a slow reply to a request that has taken effect.
    void holdReplies(const std::string& path);
    // The same for the requests on `path` whose body contains `text` only:
    // one update's slow reply while later ones are answered at once.
    void holdRepliesWithBody(const std::string& path, const std::string& text);
    // Lets every held reply on `path` go.
    void releaseReplies(const std::string& path);
    // How many replies on `path` have been written out whole.
    std::size_t repliesSent(const std::string& path) const;
    // The order of serving. Requests on a queued path are received and
    // counted, then wait unhandled, in the order they came, until the test
    // serves them: a platform that takes its time, and serves a later request
    // (on another path) before an earlier one. With `delayMs` above 0 each one
    // is also served on its own that long after it came; any still waiting
    // after 30 s is served then.
    void queueRequests(const std::string& path, int delayMs = 0);
    // Requests waiting unhandled on `path`.
    std::size_t queuedRequests(const std::string& path) const;
    // Serves the oldest request waiting on `path` and returns once it has been
    // handled (the platform's state changed, its reply on its way; one that
    // lands late, Fault::landsLate: answered); false when none waits.
    bool serveQueued(const std::string& path);
    // Serves every request waiting on `path`, in order, and later ones at once.
    void stopQueueing(const std::string& path);
    // A gateway in front of `path` that drops a request whose client gave up
    // on it (closed its connection) before the platform served it: the
    // platform never sees it. With queueRequests(), a request cut off while it waits.
    void dropAbandoned(const std::string& path);
    // Requests on `path` dropped so.
    std::size_t abandoned(const std::string& path) const;
    // Holds the reply on `path` for `delayMs` when its query item `param`
    // equals `value` (decoded); other requests on the path answer at once.
    void setParamDelay(const std::string& path, const std::string& param, const std::string& value, int delayMs);
    // Serves `bytes` on GET `path` (which must lie under "/assets/") with the
    // given content type and status; other paths there answer 404.
    void setAsset(const std::string& path, std::string contentType, std::string bytes, int status = 200);
    // How long an idle kept-alive connection stays open (5 s unless set).
    void setKeepAliveTimeout(int seconds);
    void addToken(const std::string& token);
    void revokeToken(const std::string& token);

    // The last request received on a (decoded) path such as "/client/state".
    std::optional<RecordedRequest> lastRequest(const std::string& path) const;
    // The last request with this method on the path that a route has read
    // whole (its body too): a read that follows a write never hides it.
    std::optional<RecordedRequest> lastRequest(const std::string& method, const std::string& path) const;
    std::size_t requestCount(const std::string& path) const;
    // Requests with this method on the path (a PATCH among the GETs of one address).
    std::size_t requestCount(const std::string& method, const std::string& path) const;
    void clearRequests();

    // The account the simulator trades on (an AccountState object).
    nlohmann::json accountState() const;
    void setAccountState(nlohmann::json state);

    // Lets the requests on `path` that wait to land (Fault::landsLate)
    // reach the platform now.
    void landLate(const std::string& path);
    // How many requests on `path` have reached the platform late.
    std::size_t landedLate(const std::string& path) const;
    // Opens a position as another client of the account would, a bot above
    // all: `fields` hold at least "symbol", "side" and "volume" and may add
    // "botInstanceId", "magic", "comment" or any other field of a position.
    // Returns its id.
    std::int64_t openPositionAs(nlohmann::json fields);
    // While on, a pending order fills as it is placed (the price is already
    // past it): the account shows a position of its symbol, side, volume,
    // stops and comment at the order's price, and no order.
    void setPendingFillsAtOnce(bool fill);
    // Stops bot instance `id` as another client of the account would (or the
    // platform on its own). False when there is no such instance.
    bool stopBotAs(const std::string& id);

    // Requests in doubt: what the platform does behind a lost reply.
    // While on, a cancel finds its pending order filled: the order becomes a
    // position of its symbol, side, volume, stops and comment at its price,
    // no cancelled order is recorded, and the cancel is answered "Order not
    // found." (a gateway's page over it with Fault::afterHandling).
    void setPendingFillsOnCancel(bool fill);
    // Closes position `id` as the platform does on its own: `reason` "sl" or
    // "tp" (or any close reason: a ladder level's, "stopout", or "manual" for
    // another client's close), a deal in the history and the position gone,
    // or only `volume` of it. False when there is no such position.
    bool closePositionAs(std::int64_t id, const std::string& reason, std::optional<double> volume = {});
    // The platform fills pending order `id` now: a position of its symbol,
    // side, volume, stops and comment at its price, and no order; or, with a
    // `volume` less than the order's, a position of that volume and the order
    // listed with the rest. False when there is no such order.
    bool fillPending(std::int64_t id, std::optional<double> volume = {});
    // What the platform leaves out of every account state it serves: the
    // deals' `openedAt` (off: none carries one), the `orderHistory` (off:
    // no state has one). Both are kept unless switched off.
    void setDealsOpenedAt(bool kept);
    void setOrderHistoryKept(bool kept);

    // The bots the simulator serves: {"bundles", "instances", "schemas" (by bundle id),
    // "limits", "journals" and "stats" (by instance id)}, each item a wire record.
    nlohmann::json bots() const;
    void setBots(nlohmann::json bots);
    // The bytes GET "/client/bots/<id>/bytes" serves for a bundle, as an upload would leave them.
    void setBundleBytes(const std::string& id, std::string bytes);

    // Bars the candles endpoint serves for `symbol` on every timeframe, as
    // given (unsorted or repeated times stay so), less those before `since`.
    // Without them it serves the last 200 bars of the symbol's price series:
    // one series per symbol, a fixed function of time set the first time it
    // is needed so that it passes through the bid then. Every history cuts
    // bars from that one series (so a later request repeats the bars an
    // earlier one had), its forming bar closes at the live bid, and the quote
    // ticker moves the bid along the series.
    void setCandles(const std::string& symbol, nlohmann::json bars);
    // The time the candles endpoint and the quote ticker go by, in ms since
    // the epoch: the system clock unless set (an empty function restores it).
    void setClock(std::function<std::int64_t()> nowMs);

    // Alert notes are served cut to their first `utf16Units` UTF-16 units,
    // every character past ASCII written as \u escapes, as a platform that
    // keeps its texts in UTF-16 cuts them: an emoji across the cut leaves its
    // first half alone ("\ud83d"). 0 (the default) serves them whole.
    void setNoteCut(std::size_t utf16Units);

    // Event streams. Bytes go to every stream open on `path` now.
    void sendStream(const std::string& path, const std::string& bytes);
    void sendEvent(const std::string& path, const std::string& event, const std::string& data);
    // Ends the open streams on `path` normally (the server closes the reply).
    void closeStreams(const std::string& path);
    int openStreams(const std::string& path) const;
    // Moves every quote a little and sends them on the quote stream, every `intervalMs`
    // (0 stops). For trying the terminal; tests send their own events.
    void setQuoteTicker(int intervalMs);

private:
    struct Stream;
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Registers a route that records the request body and applies the path's fault first.
    void on(const std::string& method, const std::string& pattern, Handler handler);
    void routes();
    void accountRoutes();
    void botRoutes();
    void streamRoutes();
    void assetRoutes();
    void applyParamDelay(const httplib::Request& req);
    struct Queue;
    // Waits while `req` is queued; what it returns marks the request handled when it goes.
    std::shared_ptr<void> waitForTurn(const httplib::Request& req);
    void applyHold(const httplib::Request& req);
    void record(const httplib::Request& req);
    // The fault `req` meets: its path's (when the method matches), else the
    // first of its path's query faults that accepts it. Every fault switch reads it here.
    std::optional<Fault> faultFor(const httplib::Request& req) const;
    // Applies a path's fault; true when the fault has answered the request.
    bool applyFault(const httplib::Request& req, httplib::Response& res);
    // Takes one of the path's counted faults (Fault::times) for `req`, which
    // keeps it until what this returns goes.
    std::shared_ptr<void> takeCountedFault(const httplib::Request& req);
    bool faultAfterHandling(const httplib::Request& req) const;
    void applyDrop(const httplib::Request& req, httplib::Response& res);
    void applyNoteCut(httplib::Response& res) const;
    // Applies a path's cut-in-the-head fault; true when it cut the connection.
    bool applyHeadCut(const httplib::Request& req, const httplib::Response& res);
    bool landsLate(const httplib::Request& req) const;
    // Answers with the path's fault, closes the connection, then waits for
    // the landing and handles the request. `turn` (a queued request's) is
    // let go once answered: the queue serves the next meanwhile.
    void answerThenLand(const httplib::Request& req, httplib::Response& res, const Handler& handler,
                        std::shared_ptr<void> turn);
    long dropAfterBytes(const httplib::Request& req) const;
    bool authorized(const httplib::Request& req, httplib::Response& res) const;
    nlohmann::json fixture(const std::string& name) const;
    void serveStream(const httplib::Request& req, httplib::Response& res, std::string first);
    void tickQuotes();
    // The account state as served, less what the platform leaves out; the caller holds the lock.
    nlohmann::json servedState() const;
    std::int64_t clockMs() const;
    // The price of `symbol`'s series at `tMs`; the first call for a symbol
    // fixes its series to pass through `bid` at `fixedAtMs`.
    double seriesPrice(const std::string& symbol, double bid, std::int64_t fixedAtMs, std::int64_t tMs);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::thread m_ticker;
    int m_port = -1;
    std::string m_fixtureDir;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // stop, stream data, ticker changes
    bool m_stopping = false;
    int m_tickMs = 0;
    std::map<std::string, Fault> m_faults;
    // Counted faults taken by the requests being handled.
    std::map<const httplib::Request*, Fault> m_takenFaults;
    struct QueryFault {
        std::function<bool(const std::string&)> applies;
        Fault fault;
    };
    std::multimap<std::string, QueryFault> m_queryFaults;
    struct ParamDelay {
        std::string param;
        std::string value;
        int delayMs = 0;
    };
    std::multimap<std::string, ParamDelay> m_paramDelays;
    struct Asset {
        std::string contentType;
        std::string bytes;
        int status = 200;
    };
    std::map<std::string, Asset> m_assets;
    std::map<std::string, std::shared_ptr<Queue>> m_queues;
    std::set<std::string> m_tokens;
    std::map<std::string, RecordedRequest> m_lastRequests;
    std::map<std::pair<std::string, std::string>, RecordedRequest> m_lastWholeRequests; // by method and path
    std::map<std::string, std::size_t> m_requestCounts;
    std::map<std::string, std::size_t> m_replyCounts;
    std::set<std::string> m_heldPaths;
    std::multimap<std::string, std::string> m_heldBodies; // path -> body text
    std::map<std::pair<std::string, std::string>, std::size_t> m_methodCounts; // by method and path
    std::list<std::shared_ptr<Stream>> m_streams;
    // Requests that wait to land, by path: how many came, and up to which
    // one landLate() has let go.
    std::map<std::string, std::size_t> m_lateWaiting;
    std::map<std::string, std::size_t> m_lateLetGo;
    std::map<std::string, std::size_t> m_lateLanded;
    std::set<std::string> m_dropsAbandoned;
    std::map<std::string, std::size_t> m_abandoned;
    // The request's client has closed its connection.
    bool abandonedByClient(const httplib::Request& req);

    // The simulated account and bots.
    nlohmann::json m_state;
    nlohmann::json m_bots; // {"bundles": [...], "instances": [...]}
    std::map<std::string, nlohmann::json> m_candles;
    std::map<std::string, double> m_seriesBase; // by symbol
    std::function<std::int64_t()> m_clock;
    std::map<std::string, std::string> m_bundleBytes;
    std::int64_t m_nextId = 1000;
    std::size_t m_noteCut = 0; // UTF-16 units; 0 serves notes whole
    bool m_pendingFillsAtOnce = false;
    bool m_pendingFillsOnCancel = false;
    bool m_dealsOpenedAt = true;
    bool m_orderHistoryKept = true;
};

// The envelope every reply of the API is wrapped in.
nlohmann::json envelopeOk(nlohmann::json data);
nlohmann::json envelopeError(const std::string& error, bool maintenance = false);

} // namespace velmo::sim
