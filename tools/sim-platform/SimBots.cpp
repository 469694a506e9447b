// The bots API: bundles, instances, journals, statistics and webhooks.
#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// Returns a pointer to the first element whose "id" equals id, or null. Elements without an "id"
// compare as an empty id. The pointer points into list itself, so callers use it only while they
// hold m_mutex and before anything is pushed to or erased from that list.
json* findById(json& list, const std::string& id)
{
    for (json& item : list) {
        if (item.value("id", "") == id)
            return &item;
    }
    return nullptr;
}

// Erases every element with the matching "id", not just the first, and returns how many went. Zero
// means none matched, which the DELETE routes turn into a 404.
std::size_t removeById(json& list, const std::string& id)
{
    const std::size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json& item) { return item.value("id", "") == id; }),
               list.end());
    return before - list.size();
}

// Reads "limit" as a whole number. "20" gives 20 and "-5" is clamped to 0 by the max. Text that
// stol cannot parse, such as "abc", throws and falls back. stol also accepts a numeric prefix, so
// "12abc" gives 12.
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
    // An absent "q" lowers to an empty query, which find locates at 0 in every name, so every item
    // passes the name filter.
    const std::string query = lower(req.get_param_value("q"));
    const std::size_t limit = limitParam(req, 100);
    json page = json::array();
    // total counts every match, not just those on the page. With 5 matching items and limit 2, the
    // reply holds 2 items and total 5.
    std::int64_t total = 0;
    for (const json& item : items) {
        if (lower(item.value("name", "")).find(query) == std::string::npos)
            continue;
        // kind filters only when given, so the instance listing, which passes none, matches on
        // name alone.
        if (!kind.empty() && item.value("kind", "") != kind)
            continue;
        ++total;
        if (page.size() < limit)
            page.push_back(item);
    }
    return json{{"items", page}, {"total", total}};
}

// A bundle's input schema, empty when the bundle declares none.
json schemaOf(const json& bots, const std::string& botId)
{
    // find is used rather than operator[], so looking up a missing "schemas" never adds a key to
    // bots.
    const auto schemas = bots.find("schemas");
    if (schemas != bots.end() && schemas->contains(botId))
        return (*schemas)[botId];
    return json{{"groups", json::array()}, {"inputs", json::array()}};
}

// A BotInstanceDetail: the listed instance with its schema, the instance's own values filled in.
json instanceDetail(const json& instance, const json& bots)
{
    // Only the listed keys are copied, and only those the instance holds, so absent ones stay out
    // of the reply rather than appearing as null.
    const json schema = schemaOf(bots, instance.value("botId", ""));
    json detail;
    for (const char* key : {"id", "name", "botName", "symbol", "timeframe", "magic", "enabled", "state", "running",
                            "lastError"}) {
        if (instance.contains(key))
            detail[key] = instance[key];
    }
    detail["groups"] = schema.value("groups", json::array());
    json inputs = schema.value("inputs", json::array());
    const json values = instance.value("inputs", json::object());
    // Each schema input gets a "value" only when the instance stores one under the same name.
    // Stored values with no matching schema input are left out of the detail.
    for (json& input : inputs) {
        const std::string name = input.value("name", "");
        if (values.contains(name))
            input["value"] = values[name];
    }
    detail["inputs"] = std::move(inputs);
    return detail;
}

std::int64_t runningCount(const json& instances)
{
    std::int64_t running = 0;
    // A bool added to an integer counts as 0 or 1, so this is the number of instances whose
    // "running" is true. A missing flag counts as stopped.
    for (const json& instance : instances)
        running += instance.value("running", false);
    return running;
}

void setRunning(json& instance, bool running)
{
    instance["running"] = running;
    instance["state"] = running ? "running" : "stopped";
    // Only starting stamps startedAt; stopping leaves the last start time in place.
    if (running)
        instance["startedAt"] = "2026-12-12T12:00:00Z";
}

// An uploaded body "bundle:<bundleId>:<version>[:<name>]" names what it declares;
// any other body is a new bundle of its own: an indicator when it starts with
// the indicator bundle's magic, else a bot.
json uploadedBundle(const std::string& id, const std::string& body, std::int64_t serial)
{
    // Defaults used when the body declares nothing. serial keeps uploads apart: serial 7 gives a
    // bundle id ending in "upload7" and the name "Uploaded bundle 7".
    std::string bundleId = "com.example.upload" + std::to_string(serial);
    std::string version = "1.0.0";
    std::string name = "Uploaded bundle " + std::to_string(serial);
    if (body.rfind("bundle:", 0) == 0) {
        std::vector<std::string> parts;
        std::size_t from = 7;
        for (std::size_t at; (at = body.find(':', from)) != std::string::npos; from = at + 1)
            parts.push_back(body.substr(from, at - from));
        parts.push_back(body.substr(from));
        // With a single part, as in "bundle:a.b", both defaults stay. A name holding a colon keeps
        // only its text up to that colon, since only parts[2] is read.
        if (parts.size() >= 2) {
            bundleId = parts[0];
            version = parts[1];
        }
        if (parts.size() >= 3)
            name = parts[2];
    }
    // Checked against the whole body, apart from the "bundle:" parsing. A body that starts with
    // "bundle:" therefore never starts with this prefix and is always a bot.
    const bool indicator = body.rfind("VLI1", 0) == 0;
    return json{{"id", id},
                {"name", name},
                {"kind", indicator ? "indicator" : "bot"},
                {"bundleId", bundleId},
                {"version", version},
                {"author", ""},
                {"description", ""},
                {"permissions", json::object()},
                {"timeframes", json::array()},
                {"events", json::array()},
                {"signatureState", "unsigned"},
                {"size", body.size()},
                {"hasSource", false},
                {"uploadedAt", "2026-12-12T12:00:00Z"}};
}

} // namespace

json SimPlatform::bots() const
{
    // Returns a copy taken under the lock, so callers can read it while routes keep changing the
    // live state.
    std::lock_guard lock(m_mutex);
    return m_bots;
}

void SimPlatform::setBots(json bots)
{
    std::lock_guard lock(m_mutex);
    m_bots = std::move(bots);
}

bool SimPlatform::stopBotAs(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    // operator[] adds a null "instances" when absent. A null value iterates as empty, so the
    // lookup then simply fails.
    json* instance = findById(m_bots["instances"], id);
    if (!instance)
        return false;
    // Stopping an instance that is already stopped still succeeds and returns true.
    setRunning(*instance, false);
    return true;
}

void SimPlatform::setBundleBytes(const std::string& id, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_bundleBytes[id] = std::move(bytes);
}

void SimPlatform::botRoutes()
{
    on("GET", "/client/bots", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        // "kind" narrows the listing to bundles of one kind, while "q" and "limit" page it as
        // listPage does.
        reply(res, 200, envelopeOk(listPage(m_bots["bundles"], req, req.get_param_value("kind"))));
    });

    on("POST", "/client/bots", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        // An empty upload is refused in an envelope with status 200, not with an HTTP error code.
        if (req.body.empty())
            return reply(res, 200, envelopeError("The bundle is empty."));
        std::lock_guard lock(m_mutex);
        // The counter advances even when the upload then replaces a held bundle and keeps that
        // bundle's id.
        ++m_nextId;
        json bundle = uploadedBundle("bnd-" + std::to_string(m_nextId), req.body, m_nextId);
        json previousVersion = nullptr;
        for (json& held : m_bots["bundles"]) {
            // Every held entry with the same bundleId is overwritten, not only the first.
            // previousVersion ends up as the last such entry's version.
            if (held.value("bundleId", "") == bundle["bundleId"]) {
                // A new upload of a held bundle replaces it under the same id.
                previousVersion = held["version"];
                bundle["id"] = held["id"];
                held = bundle;
            }
        }
        if (previousVersion.is_null())
            m_bots["bundles"].push_back(bundle);
        // Stored bytes are keyed by bundle id, so a replacement overwrites the earlier upload's
        // bytes.
        m_bundleBytes[bundle["id"].get<std::string>()] = req.body;
        reply(res, 200,
              envelopeOk(json{{"bundle", bundle},
                              {"replaced", !previousVersion.is_null()},
                              {"previousVersion", previousVersion}}));
    });

    // Registered before the GET on "/client/bots/([^/]+)", which would also match "limits". The
    // server tries routes in registration order, so this one wins.
    on("GET", "/client/bots/limits", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        json limits = m_bots["limits"];
        // The running count is recomputed on each call, overriding whatever the fixture holds
        // under runtime.instances.
        limits["runtime"]["instances"] = runningCount(m_bots["instances"]);
        reply(res, 200, envelopeOk(limits));
    });

    on("POST", "/client/bots/stop-all", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        std::int64_t stopped = 0;
        // stopped counts only instances that were running; those already stopped are untouched.
        for (json& instance : m_bots["instances"]) {
            if (instance.value("running", false)) {
                setRunning(instance, false);
                ++stopped;
            }
        }
        reply(res, 200, envelopeOk(json{{"stopped", stopped}}));
    });

    on("GET", R"(/client/bots/([^/]+)/bytes)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        // Bytes exist only after an upload or setBundleBytes, so a bundle listed only in the
        // fixture answers 404 here.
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
        // Describes what removing the bundle would affect without removing anything: the instances
        // built on it and how many of them run.
        const json* bundle = findById(m_bots["bundles"], id);
        if (!bundle)
            return reply(res, 404, envelopeError("Bundle not found."));
        json stops = json::array();
        for (const json& instance : m_bots["instances"]) {
            if (instance.value("botId", "") == id)
                stops.push_back(instance);
        }
        reply(res, 200,
              envelopeOk(json{{"bundle", *bundle},
                              {"instances", stops},
                              {"running", runningCount(stops)},
                              {"openPositions", json::array()},
                              {"note", "Open positions stay open."}}));
    });

    on("GET", R"(/client/bots/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["bundles"], id))
            return reply(res, 404, envelopeError("Bundle not found."));
        // The schema comes from "schemas", so a listed bundle with no schema entry still answers
        // 200 with empty groups and inputs.
        reply(res, 200, envelopeOk(json{{"schema", schemaOf(m_bots, id)}}));
    });

    on("DELETE", R"(/client/bots/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        // The stored bytes are erased before the not-found check, so bytes with no listed bundle
        // also go. Instances built on the bundle stay.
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
        // Each key must be present and a string. The first failing key names itself, for example
        // "Missing symbol.", in an envelope with status 200.
        for (const char* key : {"botId", "name", "symbol", "timeframe"}) {
            if (!body->contains(key) || !(*body)[key].is_string())
                return reply(res, 200, envelopeError(std::string("Missing ") + key + "."));
        }
        std::lock_guard lock(m_mutex);
        const json* bundle = findById(m_bots["bundles"], (*body)["botId"].get<std::string>());
        if (!bundle)
            return reply(res, 404, envelopeError("Bundle not found."));
        // One counter value forms both the instance id and its magic number, so each instance
        // created here gets a different magic number.
        ++m_nextId;
        json instance{{"id", "inst-" + std::to_string(m_nextId)},
                      {"botId", (*body)["botId"]},
                      {"name", (*body)["name"]},
                      {"botName", (*bundle)["name"]},
                      {"bundleId", (*bundle)["bundleId"]},
                      {"version", (*bundle)["version"]},
                      {"symbol", (*body)["symbol"]},
                      {"timeframe", (*body)["timeframe"]},
                      {"magic", m_nextId},
                      {"enabled", true},
                      {"state", "stopped"},
                      {"running", false},
                      {"strikes", 0},
                      {"hasWebhook", false},
                      {"inputs", body->value("inputs", json::object())}};
        // The reply is the stored instance itself, not the detail view with its schema.
        m_bots["instances"].push_back(instance);
        reply(res, 200, envelopeOk(std::move(instance)));
    });

    on("GET", R"(/client/bot-instances/([^/]+)/journal)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["instances"], id))
            return reply(res, 404, envelopeError("Bot not found."));
        const json& journals = m_bots["journals"];
        // An instance with no journal gets an empty list rather than a 404.
        const json lines = journals.contains(id) ? journals[id] : json::array();
        const std::size_t limit = limitParam(req, 200);
        json items = json::array();
        for (const json& line : lines) {
            // Stops after limit lines. limit 0 returns no items while total still reports every
            // line, and nextCursor is always null.
            if (items.size() == limit)
                break;
            items.push_back(line);
        }
        reply(res, 200, envelopeOk(json{{"items", items}, {"total", lines.size()}, {"nextCursor", nullptr}}));
    });

    on("GET", R"(/client/bot-instances/([^/]+)/stats)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        if (!findById(m_bots["instances"], id))
            return reply(res, 404, envelopeError("Bot not found."));
        const json& stats = m_bots["stats"];
        // Reply for instances with no recorded stats: empty days and zero totals.
        const json none{{"trades", 0}, {"wins", 0}, {"losses", 0}, {"profit", 0}, {"errors", 0}};
        reply(res, 200,
              envelopeOk(stats.contains(id) ? stats[id]
                                            : json{{"days", json::array()}, {"total", none}, {"openPositions", 0}}));
    });

    // Registers two routes from one body. running is captured by value, so "start" sets it true
    // and "stop" sets it false.
    for (const char* action : {"start", "stop"}) {
        const bool running = std::string(action) == "start";
        on("POST", std::string(R"(/client/bot-instances/([^/]+)/)") + action,
           [this, running](const Request& req, Response& res) {
               if (!authorized(req, res))
                   return;
               std::lock_guard lock(m_mutex);
               json* instance = findById(m_bots["instances"], req.matches[1].str());
               if (!instance)
                   return reply(res, 404, envelopeError("Bot not found."));
               setRunning(*instance, running);
               reply(res, 200, envelopeOk(*instance));
           });
    }

    on("POST", R"(/client/bot-instances/([^/]+)/webhook)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string id = req.matches[1].str();
        std::lock_guard lock(m_mutex);
        json* instance = findById(m_bots["instances"], id);
        if (!instance)
            return reply(res, 404, envelopeError("Bot not found."));
        (*instance)["hasWebhook"] = true;
        // 12 random bytes give 24 hex digits. The path is returned but not stored, so each call
        // yields a new one.
        reply(res, 200, envelopeOk(json{{"path", "/hooks/" + id + "/" + randomHex(12)}}));
    });

    on("GET", R"(/client/bot-instances/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        const json* instance = findById(m_bots["instances"], req.matches[1].str());
        if (!instance)
            return reply(res, 404, envelopeError("Bot not found."));
        // Unlike the listing, the detail merges the bundle's schema with the instance's stored
        // input values.
        reply(res, 200, envelopeOk(instanceDetail(*instance, m_bots)));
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
        // Only these four keys change. "inputs" is replaced whole, so a patch that names one input
        // drops the others.
        for (const char* key : {"name", "symbol", "timeframe", "inputs"}) {
            if (body->contains(key))
                (*instance)[key] = (*body)[key];
        }
        reply(res, 200, envelopeOk(instanceDetail(*instance, m_bots)));
    });

    on("DELETE", R"(/client/bot-instances/([^/]+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        // removeById removes every instance with that id.
        const std::size_t removed = removeById(m_bots["instances"], req.matches[1].str());
        if (!removed)
            return reply(res, 404, envelopeError("Bot not found."));
        reply(res, 200, envelopeOk(json{{"removed", removed}}));
    });
}

} // namespace velmo::sim
