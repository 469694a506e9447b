#include "tools/sim-platform/SimPlatform.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace velmo::sim {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json";

void reply(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content(body.dump(), kJson);
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

json envelopeOk(json data) { return json{{"ok", true}, {"data", std::move(data)}}; }

json envelopeError(const std::string& error, bool maintenance)
{
    json body{{"ok", false}, {"error", error}};
    if (maintenance)
        body["maintenance"] = true;
    return body;
}

Fault Fault::fromJson(const json& j)
{
    Fault f;
    f.status = j.value("status", 0);
    if (j.contains("error") && j["error"].is_string())
        f.error = j["error"].get<std::string>();
    f.maintenance = j.value("maintenance", false);
    f.delayMs = j.value("delayMs", 0);
    if (j.contains("body") && j["body"].is_string())
        f.body = j["body"].get<std::string>();
    return f;
}

SimPlatform::SimPlatform(std::string fixtureDir)
    : m_server(std::make_unique<httplib::Server>())
    , m_fixtureDir(fixtureDir.empty() ? defaultFixtureDir() : std::move(fixtureDir))
{
    routes();
}

SimPlatform::~SimPlatform() { stop(); }

std::string SimPlatform::defaultFixtureDir() { return VELMO_SIM_FIXTURES; }

int SimPlatform::start(int port)
{
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        return m_port = -1;
    // The socket already listens after binding, so clients may connect before the loop runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return m_port;
}

void SimPlatform::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string SimPlatform::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void SimPlatform::setFault(const std::string& path, Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[path] = std::move(fault);
}

void SimPlatform::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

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

json SimPlatform::fixture(const std::string& name) const
{
    std::ifstream in(m_fixtureDir + "/" + name);
    if (!in)
        return json();
    return json::parse(in, nullptr, false);
}

bool SimPlatform::applyFault(const httplib::Request& req, httplib::Response& res)
{
    Fault fault;
    {
        std::unique_lock lock(m_mutex);
        const auto it = m_faults.find(req.path);
        if (it == m_faults.end())
            return false;
        fault = it->second;
        if (fault.delayMs > 0) {
            // Wake early when the simulator stops, so shutdown never waits out a delay.
            m_stopped.wait_for(lock, std::chrono::milliseconds(fault.delayMs), [this] { return m_stopping; });
        }
    }
    if (fault.body) {
        res.status = fault.status ? fault.status : 200;
        res.set_content(*fault.body, fault.body->starts_with("{") ? kJson : "text/html");
        return true;
    }
    if (fault.error || fault.maintenance) {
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
    return false; // a bare delay: answer normally afterwards
}

bool SimPlatform::authorized(const httplib::Request& req, httplib::Response& res) const
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.starts_with(prefix)) {
        std::lock_guard lock(m_mutex);
        if (m_tokens.count(header.substr(prefix.size())))
            return true;
    }
    reply(res, 401, envelopeError("Unauthorized."));
    return false;
}

void SimPlatform::routes()
{
    httplib::Server& s = *m_server;

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/_sim/"))
            return httplib::Server::HandlerResponse::Unhandled;
        return applyFault(req, res) ? httplib::Server::HandlerResponse::Handled
                                    : httplib::Server::HandlerResponse::Unhandled;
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

    s.Get("/client/brokers", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string query = lower(req.get_param_value("q"));
        std::size_t limit = 20;
        if (req.has_param("limit")) {
            try {
                limit = std::size_t(std::max(0L, std::stol(req.get_param_value("limit"))));
            } catch (...) {
                return reply(res, 400, envelopeError("Invalid limit."));
            }
        }
        json items = json::array();
        std::int64_t total = 0;
        for (const json& broker : fixture("brokers.json")) {
            if (lower(broker.value("name", "")).find(query) == std::string::npos)
                continue;
            ++total;
            if (items.size() < limit)
                items.push_back(broker);
        }
        reply(res, 200, envelopeOk(json{{"items", items}, {"total", total}}));
    });

    s.Get("/client/servers", [this](const httplib::Request& req, httplib::Response& res) {
        const json servers = fixture("servers.json");
        const std::string broker = req.get_param_value("broker");
        const auto it = servers.is_object() ? servers.find(broker) : servers.end();
        reply(res, 200, envelopeOk(it != servers.end() ? *it : json::array()));
    });

    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            reply(res, res.status, envelopeError("Not found."));
    });
}

} // namespace velmo::sim
