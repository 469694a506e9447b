#pragma once
// The platform simulator: speaks the terminal's HTTP API on 127.0.0.1 with
// fixture data, checks bearer tokens and lets tests inject faults per path.
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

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

    static Fault fromJson(const nlohmann::json& j);
};

class SimPlatform {
public:
    // The fixture folder holds brokers.json and servers.json; empty means the built-in one.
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
    void clearFaults();
    void addToken(const std::string& token);
    void revokeToken(const std::string& token);

private:
    void routes();
    // Applies a path's fault; true when the fault has answered the request.
    bool applyFault(const httplib::Request& req, httplib::Response& res);
    bool authorized(const httplib::Request& req, httplib::Response& res) const;
    nlohmann::json fixture(const std::string& name) const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    std::string m_fixtureDir;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<std::string, Fault> m_faults;
    std::set<std::string> m_tokens;
};

// The envelope every reply of the API is wrapped in.
nlohmann::json envelopeOk(nlohmann::json data);
nlohmann::json envelopeError(const std::string& error, bool maintenance = false);

} // namespace velmo::sim
