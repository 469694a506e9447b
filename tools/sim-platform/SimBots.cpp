// The bots API: bundles, instances, journals, statistics and webhooks.
#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

json* findById(json& list, const std::string& id)
{
    for (json& item : list) {
        if (item.value("id", "") == id)
            return &item;
    }
    return nullptr;
}

std::size_t removeById(json& list, const std::string& id)
{
    const std::size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json& item) { return item.value("id", "") == id; }),
               list.end());
    return before - list.size();
}

std::size_t limitParam(const Request& req, std::size_t fallback)
{
    try {
        return req.has_param("limit") ? std::size_t(std::max(0L, std::stol(req.get_param_value("limit")))) : fallback;
    } catch (...) {
        return fallback;
    }
}

// Items whose name holds the "q" parameter (without regard to case), at most "limit".
json listPage(const json& items, const Request& req, const std::string& kind = {})
{
    const std::string query = lower(req.get_param_value("q"));
    const std::size_t limit = limitParam(req, 100);
    json page = json::array();
    std::int64_t total = 0;
    for (const json& item : items) {
        if (lower(item.value("name", "")).find(query) == std::string::npos)
            continue;
        if (!kind.empty() && item.value("kind", "") != kind)
            continue;
        ++total;
        if (page.size() < limit)
            page.push_back(item);
    }
    return json{{"items", page}, {"total", total}};
}

json instanceDetail(const json& instance, const json& schemas)
{
    json detail = instance;
    const std::string botId = instance.value("botId", "");
    detail["groups"] = json::array(
        {json{{"name", "Inputs"}, {"inputs", schemas.contains(botId) ? schemas[botId].value("inputs", json::array()) : json::array()}}});
    return detail;
}

} // namespace

void SimPlatform::botRoutes()
{
    on("GET", "/client/bots", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        reply(res, 200, envelopeOk(listPage(m_bots["bundles"], req, req.get_param_value("kind"))));
    });

    on("POST", "/client/bots", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        if (req.body.empty())
            return reply(res, 200, envelopeError("The bundle is empty."));
        std::lock_guard lock(m_mutex);
        const std::string id = "bnd-" + std::to_string(++m_nextId);
        m_bundleBytes[id] = req.body;
        m_bots["bundles"].push_back(json{{"id", id},
                                         {"name", "Uploaded bundle " + std::to_string(m_nextId)},
                                         {"kind", "bot"},
                                         {"version", "1.0.0"},
                                         {"size", req.body.size()}});
        reply(res, 200, envelopeOk(json{{"id", id}, {"replaced", false}, {"previousVersion", nullptr}}));
    });

    on("GET", "/client/bots/limits", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        std::int64_t running = 0;
        for (const json& instance : m_bots["instances"])
            running += instance.value("status", "") == "running";
        reply(res, 200, envelopeOk(json{{"maxBots", 5}, {"running", running}, {"runtime", "ok"}}));
    });

    on("POST", "/client/bots/stop-all", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        std::int64_t stopped = 0;
        for (json& instance : m_bots["instances"]) {
            if (instance.value("status", "") == "running") {
                instance["status"] = "stopped";
                ++stopped;
            }
        }
        reply(res, 200, envelopeOk(json{{"stopped", stopped}}));
    });

    on("GET", R"(/client/bots/([^/]+)/bytes)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        const auto it = m_bundleBytes.find(req.matches[1].str());
        if (it == m_bundleBytes.end())
            return reply(res, 404, envelopeError("Bundle not found."));
        res.set_content(it->second, "application/octet-stream");
    });

    on("GET", R"(/client/bots/([^/]+)/removal)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["bundles"], id))
            return reply(res, 404, envelopeError("Bundle not found."));
        json stops = json::array();
        for (const json& instance : m_bots["instances"]) {
            if (instance.value("botId", "") == id)
                stops.push_back(instance);
        }
        reply(res, 200, envelopeOk(json{{"instances", stops}, {"openPositions", 0}}));
    });

    on("GET", R"(/client/bots/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        const json& schemas = m_bots["schemas"];
        if (!findById(m_bots["bundles"], id))
            return reply(res, 404, envelopeError("Bundle not found."));
        reply(res, 200, envelopeOk(schemas.contains(id) ? schemas[id] : json{{"inputs", json::array()}}));
    });

    on("DELETE", R"(/client/bots/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        const std::size_t removed = removeById(m_bots["bundles"], id);
        m_bundleBytes.erase(id);
        if (!removed)
            return reply(res, 404, envelopeError("Bundle not found."));
        reply(res, 200, envelopeOk(json{{"removed", removed}}));
    });

    on("GET", "/client/bot-instances", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        reply(res, 200, envelopeOk(listPage(m_bots["instances"], req)));
    });

    on("POST", "/client/bot-instances", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto body = objectBody(req, res);
        if (!body)
            return;
        for (const char* key : {"botId", "name", "symbol", "timeframe"}) {
            if (!body->contains(key) || !(*body)[key].is_string())
                return reply(res, 200, envelopeError(std::string("Missing ") + key + "."));
        }
        std::lock_guard lock(m_mutex);
        json instance{{"id", "inst-" + std::to_string(++m_nextId)},
                      {"botId", (*body)["botId"]},
                      {"name", (*body)["name"]},
                      {"symbol", (*body)["symbol"]},
                      {"timeframe", (*body)["timeframe"]},
                      {"status", "stopped"},
                      {"inputs", body->value("inputs", json::object())}};
        m_bots["instances"].push_back(instance);
        reply(res, 200, envelopeOk(std::move(instance)));
    });

    on("GET", R"(/client/bot-instances/([^/]+)/journal)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["instances"], req.matches[1].str()))
            return reply(res, 404, envelopeError("Bot not found."));
        json entries = json::array({json{{"id", 1}, {"level", "info"}, {"message", "Started."}, {"at", nowMs()}}});
        reply(res, 200, envelopeOk(json{{"items", entries}, {"cursor", nullptr}}));
    });

    on("GET", R"(/client/bot-instances/([^/]+)/stats)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["instances"], req.matches[1].str()))
            return reply(res, 404, envelopeError("Bot not found."));
        reply(res, 200, envelopeOk(json{{"trades", 12}, {"wins", 7}, {"pnl", 154.2}, {"maxDrawdown", 41.0}}));
    });

    for (const char* action : {"start", "stop"}) {
        const std::string status = std::string(action) == "start" ? "running" : "stopped";
        on("POST", std::string(R"(/client/bot-instances/([^/]+)/)") + action,
           [this, status](const Request& req, Response& res) {
               if (!authorized(req, res))
                   return;
               std::lock_guard lock(m_mutex);
               json* instance = findById(m_bots["instances"], req.matches[1].str());
               if (!instance)
                   return reply(res, 404, envelopeError("Bot not found."));
               (*instance)["status"] = status;
               reply(res, 200, envelopeOk(*instance));
           });
    }

    on("POST", R"(/client/bot-instances/([^/]+)/webhook)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["instances"], id))
            return reply(res, 404, envelopeError("Bot not found."));
        reply(res, 200, envelopeOk(json{{"path", "/hooks/" + id + "/" + randomHex(12)}}));
    });

    on("GET", R"(/client/bot-instances/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        const json* instance = findById(m_bots["instances"], req.matches[1].str());
        if (!instance)
            return reply(res, 404, envelopeError("Bot not found."));
        reply(res, 200, envelopeOk(instanceDetail(*instance, m_bots["schemas"])));
    });

    on("PATCH", R"(/client/bot-instances/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto body = objectBody(req, res);
        if (!body)
            return;
        std::lock_guard lock(m_mutex);
        json* instance = findById(m_bots["instances"], req.matches[1].str());
        if (!instance)
            return reply(res, 404, envelopeError("Bot not found."));
        for (const char* key : {"name", "symbol", "timeframe", "inputs"}) {
            if (body->contains(key))
                (*instance)[key] = (*body)[key];
        }
        reply(res, 200, envelopeOk(instanceDetail(*instance, m_bots["schemas"])));
    });

    on("DELETE", R"(/client/bot-instances/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        const std::size_t removed = removeById(m_bots["instances"], req.matches[1].str());
        if (!removed)
            return reply(res, 404, envelopeError("Bot not found."));
        reply(res, 200, envelopeOk(json{{"removed", removed}}));
    });
}

} // namespace velmo::sim
