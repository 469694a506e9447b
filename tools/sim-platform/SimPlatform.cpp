#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <random>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

namespace detail {

std::string lower(std::string s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F. Only single bytes are
    // lowered, so multibyte UTF-8 letters pass unchanged.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string randomHex(std::size_t bytes)
{
    // One engine per thread, seeded once when the thread first calls, so server worker threads
    // never share engine state.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Two hex digits per byte: randomHex(12) returns 24 characters.
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = unsigned(engine() & 0xFF);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    // Wall-clock milliseconds since the epoch. clockMs uses this unless a test has installed its
    // own clock.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<json> objectBody(const httplib::Request& req, httplib::Response& res)
{
    // Parsing without exceptions turns bad text into a discarded value. That value, like arrays or
    // scalars, is not an object and gets the 400 reply.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        reply(res, 400, envelopeError("Expected a JSON object."));
        return std::nullopt;
    }
    return body;
}

std::optional<std::int64_t> idParam(const httplib::Request& req, std::size_t index)
{
    // matches[0] is the whole path, so index 1 needs at least two entries.
    if (req.matches.size() <= index)
        return std::nullopt;
    const std::string text = req.matches[index].str();
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing text and overflow: "42" gives 42, "42x" and "" give nullopt, and from_chars
    // also accepts a leading minus, so "-3" gives -3.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace detail

json envelopeOk(json data) { return json{{"ok", true}, {"data", std::move(data)}}; }

json envelopeError(const std::string& error, bool maintenance)
{
    json body{{"ok", false}, {"error", error}};
    // The "maintenance" key appears only when set, never as false.
    if (maintenance)
        body["maintenance"] = true;
    return body;
}

Fault Fault::fromJson(const json& j)
{
    Fault f;
    // Missing keys keep their defaults. -1 for dropAfterBytes and cutHeadAfterBytes means that
    // behaviour is off, and times 0 leaves the fault in place for every request.
    f.status = j.value("status", 0);
    if (j.contains("error") && j["error"].is_string())
        f.error = j["error"].get<std::string>();
    f.maintenance = j.value("maintenance", false);
    f.delayMs = j.value("delayMs", 0);
    if (j.contains("body") && j["body"].is_string())
        f.body = j["body"].get<std::string>();
    f.dropAfterBytes = j.value("dropAfterBytes", -1L);
    if (j.contains("location") && j["location"].is_string())
        f.location = j["location"].get<std::string>();
    f.cutHeadAfterBytes = j.value("cutHeadAfterBytes", -1L);
    f.afterHandling = j.value("afterHandling", false);
    f.landsLate = j.value("landsLate", false);
    f.landAfterMs = j.value("landAfterMs", 0);
    if (j.contains("method") && j["method"].is_string())
        f.method = j["method"].get<std::string>();
    f.times = j.value("times", 0);
    return f;
}

Fault Fault::gatewayPage(int status)
{
    Fault f;
    // Only status and an HTML body are set. Since the body does not start with "{", applyFault
    // serves it as text/html.
    f.status = status;
    f.body = "<html><head><title>" + std::to_string(status) + " Gateway</title></head><body><h1>"
           + std::to_string(status) + " Gateway</h1><p>The upstream server did not answer in time.</p></body></html>";
    return f;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const
{
    std::vector<std::pair<std::string, std::string>> items;
    // Splits on '&' and then on the first '=', without percent-decoding. "a=1&b&c=x=y" gives
    // (a,1), (b,""), (c,"x=y"), and a trailing '&' adds an empty pair.
    if (query.empty())
        return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = query.find('&', start);
        const std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            items.emplace_back(item, "");
        else
            items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        if (amp == std::string::npos)
            return items;
        start = amp + 1;
    }
}

std::size_t RecordedRequest::headerCount(const std::string& name) const
{
    const std::string key = lower(name);
    // Counts repeated headers under any letter case, so "Accept" and "accept" sent once each give
    // 2.
    return std::size_t(std::count_if(headers.begin(), headers.end(),
                                     [&](const auto& h) { return lower(h.first) == key; }));
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    const std::string key = lower(name);
    // Returns the first header matching regardless of case; later duplicates are ignored.
    for (const auto& [k, v] : headers) {
        if (lower(k) == key)
            return v;
    }
    return std::nullopt;
}

// Invalid or empty bodies come back as a discarded value rather than throwing.
json RecordedRequest::json() const { return json::parse(body, nullptr, false); }

SimPlatform::SimPlatform(std::string fixtureDir)
    : m_server(std::make_unique<httplib::Server>())
    , m_fixtureDir(fixtureDir.empty() ? defaultFixtureDir() : std::move(fixtureDir))
{
    // A missing fixture file yields null json here, so a test directory without these files starts
    // with empty state.
    m_state = fixture("account.json");
    m_bots = fixture("bots.json");
    // Every kept-alive connection and every open stream holds a worker; a whole
    // terminal (several clients, streams and bursts of listings) needs more than
    // the default handful, or its next request waits for a keep-alive to lapse.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Routes are registered last, once the state they serve and the worker pool are in place.
    routes();
}

SimPlatform::~SimPlatform() { stop(); }

std::string SimPlatform::defaultFixtureDir() { return VELMO_SIM_FIXTURES; }

int SimPlatform::start(int port)
{
    // Port 0 lets the OS choose, and the chosen port is returned. A failed bind on a given port
    // yields -1.
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        return m_port = -1;
    // The socket already listens after binding, so clients may connect before the loop runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs; a stop() before
    // that would leave the thread in accept() for good.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The quote ticker starts only after the accept loop runs or the roughly two-second wait gives
    // up.
    m_ticker = std::thread([this] { tickQuotes(); });
    return m_port;
}

void SimPlatform::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // m_stopping is set under the lock before the notify, so every wait predicate checked
        // afterwards sees it and no delayed handler keeps a worker busy.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Stopping the server ends listen_after_bind, which lets the first join return; the ticker is
    // expected to end on its own once m_stopping is set.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_ticker.joinable())
        m_ticker.join();
}

// After a failed start this holds port -1.
std::string SimPlatform::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void SimPlatform::setFault(const std::string& path, Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Replaces any fault already set for the path, including one counted down partway.
    m_faults[path] = std::move(fault);
}

void SimPlatform::clearFault(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_faults.erase(path);
    // Clearing a path also removes every query fault on it.
    m_queryFaults.erase(path);
}

void SimPlatform::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_queryFaults.clear();
}

void SimPlatform::setQueryFault(const std::string& path, std::function<bool(const std::string&)> applies, Fault fault)
{
    std::lock_guard lock(m_mutex);
    // Faults add up per path in insertion order, and faultFor uses the first whose predicate
    // accepts the query. A path fault that matches takes precedence over all of them.
    m_queryFaults.emplace(path, QueryFault{std::move(applies), std::move(fault)});
}

void SimPlatform::setKeepAliveTimeout(int seconds) { m_server->set_keep_alive_timeout(seconds); }

void SimPlatform::addToken(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_tokens.insert(token);
}

void SimPlatform::revokeToken(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_tokens.erase(token);
}

std::optional<RecordedRequest> SimPlatform::lastRequest(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Keyed by path alone, so it returns the latest request of any method. The body is filled in
    // only when a registered route took the request.
    const auto it = m_lastRequests.find(path);
    if (it == m_lastRequests.end())
        return std::nullopt;
    return it->second;
}

std::optional<RecordedRequest> SimPlatform::lastRequest(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Filled only inside routed requests, with the body, so a request no route took never appears
    // here.
    const auto it = m_lastWholeRequests.find({method, path});
    if (it == m_lastWholeRequests.end())
        return std::nullopt;
    return it->second;
}

std::size_t SimPlatform::requestCount(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_requestCounts.find(path);
    return it == m_requestCounts.end() ? 0 : it->second;
}

std::size_t SimPlatform::requestCount(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_methodCounts.find({method, path});
    return it == m_methodCounts.end() ? 0 : it->second;
}

void SimPlatform::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_lastRequests.clear();
    m_lastWholeRequests.clear();
    m_requestCounts.clear();
    m_replyCounts.clear();
    // Counters for abandoned and late-landed requests are kept.
    m_methodCounts.clear();
}

json SimPlatform::accountState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SimPlatform::setCandles(const std::string& symbol, json bars)
{
    std::lock_guard lock(m_mutex);
    m_candles[symbol] = std::move(bars);
}

void SimPlatform::setClock(std::function<std::int64_t()> nowMs)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(nowMs);
}

// Falls back to the wall clock when no test clock is set.
std::int64_t SimPlatform::clockMs() const { return m_clock ? m_clock() : nowMs(); }

void SimPlatform::setAccountState(json state)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

json SimPlatform::fixture(const std::string& name) const
{
    // Returns null json for a missing file and a discarded value for unparsable text.
    std::ifstream in(m_fixtureDir + "/" + name);
    if (!in)
        return json();
    return json::parse(in, nullptr, false);
}

void SimPlatform::record(const httplib::Request& req)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    // The query is kept raw, without the '?'.
    if (const std::size_t q = req.target.find('?'); q != std::string::npos)
        r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        // The server adds these itself; they were not sent.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            r.headers.emplace_back(name, value);
    }
    std::lock_guard lock(m_mutex);
    // Called before the body is read, so body is left empty here and filled by the wrapper in
    // on().
    m_lastRequests[req.path] = std::move(r);
}

void SimPlatform::setParamDelay(const std::string& path, const std::string& param, const std::string& value,
                                int delayMs)
{
    std::lock_guard lock(m_mutex);
    // Several delays may share a path; applyParamDelay waits only for the first whose parameter
    // matches.
    m_paramDelays.emplace(path, ParamDelay{param, value, delayMs});
}

void SimPlatform::applyParamDelay(const httplib::Request& req)
{
    std::unique_lock lock(m_mutex);
    const auto [first, last] = m_paramDelays.equal_range(req.path);
    for (auto it = first; it != last; ++it) {
        const ParamDelay& d = it->second;
        if (req.has_param(d.param) && req.get_param_value(d.param) == d.value) {
            const int ms = d.delayMs;
            // wait_for drops the lock while sleeping, so other requests proceed; stop() ends the
            // wait early.
            m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
            return;
        }
    }
}

void SimPlatform::holdReplies(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Holds every reply on the path; holdRepliesWithBody holds only those whose request body
    // contains a given text.
    m_heldPaths.insert(path);
}

void SimPlatform::holdRepliesWithBody(const std::string& path, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_heldBodies.emplace(path, text);
}

void SimPlatform::releaseReplies(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_heldPaths.erase(path);
        // Both kinds of hold on the path go at once.
        m_heldBodies.erase(path);
    }
    m_wake.notify_all();
}

void SimPlatform::applyHold(const httplib::Request& req)
{
    std::unique_lock lock(m_mutex);
    const auto held = [&] {
        if (m_heldPaths.count(req.path))
            return true;
        const auto [first, last] = m_heldBodies.equal_range(req.path);
        // A held body matches when the request body contains the text anywhere.
        return std::any_of(first, last, [&](const auto& entry) { return req.body.find(entry.second) != std::string::npos; });
    };
    // Runs after the handler, so the route's state change has already happened while its reply
    // waits. After 30 seconds the reply goes out even if still held.
    m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return m_stopping || !held(); });
}

std::size_t SimPlatform::repliesSent(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Counted by the logger, that is, after the reply was written, unlike the request counts taken
    // on arrival.
    const auto it = m_replyCounts.find(path);
    return it == m_replyCounts.end() ? 0 : it->second;
}

void SimPlatform::setAsset(const std::string& path, std::string contentType, std::string bytes, int status)
{
    std::lock_guard lock(m_mutex);
    m_assets[path] = Asset{std::move(contentType), std::move(bytes), status};
}

void SimPlatform::assetRoutes()
{
    // Served through on(), so asset requests are recorded and can take faults, but need no token.
    on("GET", R"(/assets/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto it = m_assets.find(req.path);
        if (it == m_assets.end()) {
            res.status = 404;
            res.set_content("<html><body>Not found</body></html>", "text/html");
            return;
        }
        // The status stored with the asset is served as given, so a test can serve an error page
        // with its bytes.
        res.status = it->second.status;
        res.set_content(it->second.bytes, it->second.contentType);
    });
}

std::optional<Fault> SimPlatform::faultFor(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    // A counted fault taken for this very request object wins, so every later stage of the same
    // request still sees it after it left m_faults.
    if (const auto taken = m_takenFaults.find(&req); taken != m_takenFaults.end())
        return taken->second;
    // A method-bound fault that does not match the method falls through to the query faults.
    if (const auto it = m_faults.find(req.path);
        it != m_faults.end() && (!it->second.method || *it->second.method == req.method))
        return it->second;
    const std::size_t q = req.target.find('?');
    const std::string query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    const auto [first, last] = m_queryFaults.equal_range(req.path);
    // Predicates get the raw query without the '?', or an empty string when there is none.
    const auto match = std::find_if(first, last, [&](const auto& entry) { return entry.second.applies(query); });
    if (match == last)
        return std::nullopt;
    return match->second.fault;
}

std::shared_ptr<void> SimPlatform::takeCountedFault(const httplib::Request& req)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_faults.find(req.path);
    // Only faults with a positive count are counted. A fault with times 0 is never taken here and
    // stays in force for every request.
    if (it == m_faults.end() || it->second.times <= 0 || (it->second.method && *it->second.method != req.method))
        return nullptr;
    m_takenFaults[&req] = it->second;
    // With times 2, the first two requests take the fault and the third finds none.
    if (--it->second.times == 0)
        m_faults.erase(it);
    // The handle owns no object; when the last copy goes at the end of the request, its deleter
    // drops the snapshot for this request.
    return std::shared_ptr<void>(nullptr, [this, at = &req](void*) {
        std::lock_guard lock(m_mutex);
        m_takenFaults.erase(at);
    });
}

bool SimPlatform::faultAfterHandling(const httplib::Request& req) const
{
    const std::optional<Fault> fault = faultFor(req);
    return fault && fault->afterHandling;
}

bool SimPlatform::applyFault(const httplib::Request& req, httplib::Response& res)
{
    // Precedence: redirect, then literal body, then error or maintenance envelope, then a bare
    // status. The delay applies first in every case.
    const std::optional<Fault> found = faultFor(req);
    if (!found)
        return false;
    const Fault& fault = *found;
    if (fault.delayMs > 0) {
        // Wake early when the simulator stops, so shutdown never waits out a delay.
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(fault.delayMs), [this] { return m_stopping; });
    }
    if (fault.location) {
        res.set_redirect(*fault.location, fault.status ? fault.status : 302);
        return true;
    }
    if (fault.body) {
        res.status = fault.status ? fault.status : 200;
        // Bodies starting with "{" are sent as JSON, anything else as HTML.
        res.set_content(*fault.body, fault.body->starts_with("{") ? kJson : "text/html");
        return true;
    }
    if (fault.error || fault.maintenance) {
        // With neither a status nor an error, maintenance alone gives 503; an error alone gives
        // 200 with that error.
        reply(res, fault.status ? fault.status : (fault.maintenance ? 503 : 200),
              envelopeError(fault.error.value_or(""), fault.maintenance));
        if (!fault.error)
            res.set_content(json{{"ok", false}, {"maintenance", true}}.dump(), kJson);
        return true;
    }
    if (fault.status) {
        reply(res, fault.status, envelopeError("Simulated failure."));
        return true;
    }
    return false; // a bare delay or drop: answer normally
}

long SimPlatform::dropAfterBytes(const httplib::Request& req) const
{
    const std::optional<Fault> fault = faultFor(req);
    return fault ? fault->dropAfterBytes : -1;
}

void SimPlatform::applyDrop(const httplib::Request& req, httplib::Response& res)
{
    const long drop = dropAfterBytes(req);
    // An empty body has nothing to cut, so the reply goes out as is.
    if (drop < 0 || res.body.empty())
        return;
    // Announce the whole length, send only the first bytes, then cut the connection.
    auto body = std::make_shared<std::string>(std::move(res.body));
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    // The announced length is the whole body. With a 100-byte body and drop 10, Content-Length is
    // 100 but only 10 bytes follow before returning false aborts the connection. A drop at or past
    // the size sends the whole body, then aborts.
    res.set_content_provider(body->size(), type.empty() ? kJson : type,
                             [body, drop](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t limit = std::min(body->size(), std::size_t(drop));
                                 if (offset < limit)
                                     sink.write(body->data() + offset, limit - offset);
                                 // Returning false on the first call ends the provider after at
                                 // most one write.
                                 return false;
                             });
}

namespace {

// The server's own socket of a request: the one bound to the request's local
// port and connected to its remote port. -1 when none is found.
int connectionSocket(const httplib::Request& req)
{
    const auto portOf = [](const sockaddr_storage& address) {
        if (address.ss_family == AF_INET)
            return int(ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
        if (address.ss_family == AF_INET6)
            return int(ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port));
        return -1;
    };
    rlimit limit{};
    // Scans every descriptor up to the soft limit, capped at 65536, or up to 1024 when the limit
    // is unreadable, and checks each one, once per call.
    const int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? int(std::min<rlim_t>(limit.rlim_cur, 65536)) : 1024;
    for (int fd = 0; fd < highest; ++fd) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        // Both ports must match. A client in the same process holds the mirror pair, with its
        // local port equal to the request's remote port, so only the server's side matches.
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port)
            return fd;
    }
    return -1;
}

// The status line and headers of `res` as the server would write them for a
// body of `bodySize` bytes; `closing` adds "Connection: close".
std::string replyHead(const httplib::Response& res, std::size_t bodySize, bool closing)
{
    const int status = res.status > 0 ? res.status : 200;
    // Only 200 gets "OK"; every other status gets the reason "Reply".
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK\r\n" : " Reply\r\n");
    for (const auto& [name, value] : res.headers) {
        // The routing marker is internal and never goes on the wire.
        if (name != "X-Sim-Routed")
            head += name + ": " + value + "\r\n";
    }
    if (closing)
        head += "Connection: close\r\n";
    // Content-Length comes last, followed by the blank line that ends the head.
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n\r\n";
    return head;
}

// Writes `bytes` on the request's connection and shuts it: the server's own
// reply then fails to write and the connection closes.
bool sendAndCut(const httplib::Request& req, const std::string& bytes)
{
    const int fd = connectionSocket(req);
    if (fd < 0)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE; send loops
        // because it may write only part.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    // True once the socket was found, even if sending stopped early.
    return true;
}

} // namespace

bool SimPlatform::applyHeadCut(const httplib::Request& req, const httplib::Response& res)
{
    const std::optional<Fault> fault = faultFor(req);
    const long cut = fault ? fault->cutHeadAfterBytes : -1;
    if (cut < 0)
        return false;
    const std::string head = replyHead(res, res.body.size(), false);
    // At most one byte short of the full head, so the client never gets a complete head. With a
    // 90-byte head, a cut of 200 sends 89 bytes, and a cut of 0 sends nothing but still shuts the
    // socket.
    return sendAndCut(req, head.substr(0, std::min(std::size_t(cut), head.size() - 1)));
}

bool SimPlatform::landsLate(const httplib::Request& req) const
{
    const std::optional<Fault> fault = faultFor(req);
    return fault && fault->landsLate;
}

void SimPlatform::answerThenLand(const httplib::Request& req, httplib::Response& res, const Handler& handler,
                                 std::shared_ptr<void> turn)
{
    httplib::Response answer;
    // The fault is rendered into a scratch response, so the route's own res stays free for the
    // later handler run.
    if (!applyFault(req, answer)) {
        // Nothing of its own to answer with: the request lands at once.
        handler(req, res);
        return;
    }
    const std::optional<Fault> fault = faultFor(req);
    const int afterMs = fault ? fault->landAfterMs : 0;
    std::size_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        // Tickets count requests waiting on this path: the third to wait gets 3.
        ticket = ++m_lateWaiting[req.path];
    }
    sendAndCut(req, replyHead(answer, answer.body.size(), true) + answer.body);
    // Releasing the turn after the cut lets the next request waiting on the turn go ahead while
    // this one waits to land.
    turn.reset();
    {
        std::unique_lock lock(m_mutex);
        // landLate raises the let-go mark to the waiting count at that moment, releasing every
        // ticket up to it.
        const auto letGo = [&] { return m_stopping || m_lateLetGo[req.path] >= ticket; };
        // Without landAfterMs the request lands on landLate, or after two minutes at the latest.
        m_wake.wait_for(lock, afterMs > 0 ? std::chrono::milliseconds(afterMs) : std::chrono::milliseconds(120'000),
                        letGo);
        // On shutdown the handler never runs and nothing is counted as landed.
        if (m_stopping)
            return;
    }
    // The connection is gone: what the route answers now reaches nobody.
    handler(req, res);
    std::lock_guard lock(m_mutex);
    // Counted only after the handler ran, so landedLate tells a test the state change has
    // happened.
    ++m_lateLanded[req.path];
}

void SimPlatform::dropAbandoned(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Only opted-in paths are checked, since the check scans the process's descriptors.
    m_dropsAbandoned.insert(path);
}

std::size_t SimPlatform::abandoned(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_abandoned.find(path);
    return it == m_abandoned.end() ? 0 : it->second;
}

bool SimPlatform::abandonedByClient(const httplib::Request& req)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_dropsAbandoned.count(req.path))
            return false;
    }
    const int fd = connectionSocket(req);
    char byte = 0;
    // An orderly close reads as end of stream; an open idle connection has nothing to read.
    if (fd >= 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
        return false;
    std::lock_guard lock(m_mutex);
    ++m_abandoned[req.path];
    return true;
}

void SimPlatform::landLate(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        // Requests that arrive after this call get higher tickets and keep waiting for the next
        // landLate.
        m_lateLetGo[path] = m_lateWaiting[path];
    }
    m_wake.notify_all();
}

std::size_t SimPlatform::landedLate(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_lateLanded.find(path);
    return it == m_lateLanded.end() ? 0 : it->second;
}

bool SimPlatform::authorized(const httplib::Request& req, httplib::Response& res) const
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The scheme must be exactly "Bearer " with that case, and the rest must be a token added
    // earlier.
    if (header.starts_with(prefix)) {
        std::lock_guard lock(m_mutex);
        if (m_tokens.count(header.substr(prefix.size())))
            return true;
    }
    // Writes the 401 itself, so callers just return on false.
    reply(res, 401, envelopeError("Unauthorized."));
    return false;
}

void SimPlatform::on(const std::string& method, const std::string& pattern, Handler handler)
{
    auto wrapped = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            // The body is read only after pre-routing recorded the rest; the
            // request counts once it is whole, so a count never runs ahead of
            // the body a test then reads.
            std::lock_guard lock(m_mutex);
            // The entry record() made in pre-routing gets its body here, once the body has been
            // read.
            RecordedRequest& last = m_lastRequests[req.path];
            last.body = req.body;
            m_lastWholeRequests[{req.method, req.path}] = last;
            ++m_requestCounts[req.path];
            ++m_methodCounts[{req.method, req.path}];
        }
        // Marks the reply as the route's own, so the error handler leaves an empty body empty.
        res.set_header("X-Sim-Routed", "1");
        // Taken before any other fault check, so this request keeps its snapshot even if this take
        // used up the last count.
        const std::shared_ptr<void> counted = takeCountedFault(req);
        // Kept alive until the wrapper returns, or handed to answerThenLand, which releases it
        // after the cut.
        std::shared_ptr<void> turn = waitForTurn(req);
        // An abandoned request skips its handler, so the route changes no state.
        if (abandonedByClient(req))
            return;
        applyParamDelay(req);
        const bool late = faultAfterHandling(req);
        // A fault applied after handling turns off the late landing and the early answer; the
        // handler runs and its reply is then replaced.
        if (!late && landsLate(req))
            return answerThenLand(req, res, handler, std::move(turn));
        if (!late && applyFault(req, res))
            return;
        handler(req, res);
        if (late && applyFault(req, res))
            return;
        // After the handler and any late fault: note cuts, holds, head cuts and drops act on the
        // final body, and a head cut ends the request before any drop.
        applyNoteCut(res);
        applyHold(req);
        if (applyHeadCut(req, res))
            return;
        applyDrop(req, res);
    };
    httplib::Server& s = *m_server;
    // Any other method string registers nothing.
    if (method == "GET")
        s.Get(pattern, wrapped);
    else if (method == "POST")
        s.Post(pattern, wrapped);
    else if (method == "PUT")
        s.Put(pattern, wrapped);
    else if (method == "PATCH")
        s.Patch(pattern, wrapped);
    else if (method == "DELETE")
        s.Delete(pattern, wrapped);
}

void SimPlatform::routes()
{
    httplib::Server& s = *m_server;

    // The logger runs once a reply has been written out.
    s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
        std::lock_guard lock(m_mutex);
        ++m_replyCounts[req.path];
    });

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        if (!req.path.starts_with("/_sim/"))
            record(req);
        // Unhandled lets routing go on to the registered routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Control endpoints, for tests that run the simulator as a separate process.
    s.Post("/_sim/faults", [this](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("path") || !body["path"].is_string())
            return reply(res, 400, envelopeError("Expected {\"path\": ...}."));
        setFault(body["path"].get<std::string>(), Fault::fromJson(body));
        reply(res, 200, envelopeOk(true));
    });
    s.Delete("/_sim/faults", [this](const httplib::Request&, httplib::Response& res) {
        clearFaults();
        reply(res, 200, envelopeOk(true));
    });
    s.Post("/_sim/tokens", [this](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
            return reply(res, 400, envelopeError("Expected {\"token\": ...}."));
        addToken(body["token"].get<std::string>());
        reply(res, 200, envelopeOk(true));
    });

    // Streams first: their paths lie under "/client/bots/" too.
    streamRoutes();
    accountRoutes();
    botRoutes();
    assetRoutes();

    // Runs only for error replies. A routed reply keeps its own body, even an empty one.
    s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.has_header("X-Sim-Routed"))
            return;
        // No route took it: it counts here.
        if (!req.path.starts_with("/_sim/")) {
            std::lock_guard lock(m_mutex);
            ++m_requestCounts[req.path];
            ++m_methodCounts[{req.method, req.path}];
        }
        // Keeps the status, such as 404, and gives it the JSON error envelope the routes use.
        if (res.body.empty())
            reply(res, res.status, envelopeError("Not found."));
    });
}

} // namespace velmo::sim
