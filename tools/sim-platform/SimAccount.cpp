// Sign-in, the account state and the trading requests of the simulated account.
#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// The series' shape relative to its base: waves of about 21 minutes, 7 hours
// and 5 days, so that every timeframe shows some movement.
double seriesWave(std::int64_t tMs)
{
    constexpr double kTwoPi = 6.283185307179586;
    const double t = double(tMs);
    // The three periods are 1,260,000 ms (21 minutes), 25,200,000 ms (7 hours) and 432,000,000 ms
    // (5 days); the amplitudes add to 0.011, so the factor 1 + wave stays within about 1.1% of the
    // base.
    return 0.002 * std::sin(kTwoPi * t / 1'260'000.0) + 0.003 * std::sin(kTwoPi * t / 25'200'000.0)
         + 0.006 * std::sin(kTwoPi * t / 432'000'000.0);
}

// One bar of a series from `start` to `end`: it opens where the series is at
// its start and closes at `close`; high and low cover the series in between.
json seriesBar(const std::function<double(std::int64_t)>& price, std::int64_t start, std::int64_t end, double close,
               std::int64_t stepMs)
{
    const double open = price(start);
    double high = std::max(open, close);
    double low = std::min(open, close);
    // Samples the seven interior eighths of the bar: a one-minute bar is probed every 7,500 ms, so
    // high and low follow the wave without evaluating every millisecond.
    for (int k = 1; k < 8; ++k) {
        const double inside = price(start + (end - start) * k / 8);
        high = std::max(high, inside);
        low = std::min(low, inside);
    }
    // The wick of 0.03% of the open pushes high above and low below every sampled price, so no bar
    // is flat.
    const double wick = open * 0.0003;
    // Volume is 100 to 149 for non-negative starts and derives from the bar index, so the same bar
    // always reports the same volume.
    return json{{"t", start}, {"o", open},  {"h", high + wick},
                {"l", low - wick}, {"c", close}, {"v", 100 + (start / stepMs) % 50}};
}

json sessionOf(const json& state)
{
    const json& account = state.at("account");
    json session{{"login", account.value("login", "")},
                 {"name", account.value("name", "")},
                 {"brokerName", account.value("brokerName", "Velmo Markets")},
                 {"serverName", account.value("serverName", "VelmoMarkets-Demo")},
                 {"currency", account.value("currency", "USD")},
                 {"leverage", account.value("leverage", 100.0)},
                 {"balance", account.value("balance", 0.0)}};
    // These optional keys are copied only when present and non-null, so a missing one stays absent
    // from the session instead of appearing as null.
    for (const char* key : {"brokerLogo", "serverType", "copytradingEnabled"}) {
        if (account.contains(key) && !account[key].is_null())
            session[key] = account[key];
    }
    return session;
}

// The money figures follow the positions; margin stays as the fixture has it.
void recomputeSnapshot(json& state)
{
    // Floating profit is the sum of every open position's pnl; positions without pnl count as
    // zero.
    double floating = 0;
    for (const json& p : state["positions"])
        floating += p.value("pnl", 0.0);
    json& snap = state["snapshot"];
    const double balance = state["account"].value("balance", 0.0);
    const double used = snap.value("usedMargin", 0.0);
    snap["balance"] = balance;
    snap["floating"] = floating;
    snap["equity"] = balance + floating;
    snap["freeMargin"] = balance + floating - used;
    // Level is equity over used margin in percent, and 0 when no margin is used to avoid dividing
    // by zero: balance 1000, floating 50 and used 200 give equity 1050, free margin 850 and level
    // 525.
    snap["level"] = used > 0 ? (balance + floating) / used * 100 : 0.0;
}

bool isNumber(const json& body, const char* key) { return body.contains(key) && body[key].is_number(); }
bool isText(const json& body, const char* key) { return body.contains(key) && body[key].is_string(); }

// Copies the optional order fields; a null clears a field, an absent key leaves it.
void applyOrderFields(json& order, const json& body, const std::vector<const char*>& keys)
{
    // Keys missing from the body are skipped, so a request restates only what it lists; keys
    // outside `keys` are never copied.
    for (const char* key : keys) {
        if (!body.contains(key))
            continue;
        if (body[key].is_null())
            order.erase(key);
        else
            order[key] = body[key];
    }
}

// A position just opened at `openPrice`, before the order's optional fields.
json openedPosition(std::int64_t id, const json& symbol, const json& side, const json& volume, const json& openPrice)
{
    return json{{"id", id},           {"symbol", symbol},  {"side", side},  {"volume", volume},
                {"openPrice", openPrice}, {"commission", 0.0}, {"openedAt", nowMs()}, {"pnl", 0.0},
                {"swap", 0.0},        {"stale", false}};
}

// The pointer is into `list` itself and stays valid only until that list is pushed to or erased
// from.
json* findById(json& list, std::int64_t id)
{
    for (json& item : list) {
        if (item.value("id", std::int64_t(-1)) == id)
            return &item;
    }
    return nullptr;
}

} // namespace

// The base for a symbol is fixed on its first call so the series passes through `bid` at
// `fixedAtMs`; later calls reuse that cached base even if the bid has moved. With bid 1.1 and a
// wave of 0.001 at that moment, the base is 1.1 / 1.001.
double SimPlatform::seriesPrice(const std::string& symbol, double bid, std::int64_t fixedAtMs, std::int64_t tMs)
{
    auto base = m_seriesBase.find(symbol);
    if (base == m_seriesBase.end())
        base = m_seriesBase.emplace(symbol, bid / (1 + seriesWave(fixedAtMs))).first;
    return base->second * (1 + seriesWave(tMs));
}

// Opens a position as a test fixture would: fields override every default, including the open
// price taken from the symbol's ask for buys and bid otherwise, or 1.0 with no quote.
std::int64_t SimPlatform::openPositionAs(json fields)
{
    std::lock_guard lock(m_mutex);
    const std::string symbol = fields.value("symbol", "");
    const std::string side = fields.value("side", "buy");
    const json quote = m_state["quotes"].value(symbol, json::object());
    json position = openedPosition(++m_nextId, symbol, side, fields.value("volume", 0.01),
                                   quote.value(side == "buy" ? "ask" : "bid", 1.0));
    const std::int64_t id = position["id"];
    position.update(fields);
    // update() may have copied an "id" from fields; restoring it keeps the returned id equal to
    // the stored one.
    position["id"] = id;
    m_state["positions"].push_back(std::move(position));
    recomputeSnapshot(m_state);
    return id;
}

void SimPlatform::setPendingFillsAtOnce(bool fill)
{
    std::lock_guard lock(m_mutex);
    m_pendingFillsAtOnce = fill;
}

// --- requests in doubt: what the platform does behind a lost reply ---

void SimPlatform::setPendingFillsOnCancel(bool fill)
{
    std::lock_guard lock(m_mutex);
    m_pendingFillsOnCancel = fill;
}

namespace {

// A pending order filled at its price: the position it leaves.
json filledPosition(std::int64_t id, const json& order)
{
    // The position opens at the order's price and carries over only its non-null sl, tp, tps and
    // comment.
    json position = openedPosition(id, order["symbol"], order["side"], order["volume"], order["price"]);
    for (const char* key : {"sl", "tp", "tps", "comment"}) {
        if (order.contains(key) && !order[key].is_null())
            position[key] = order[key];
    }
    return position;
}

} // namespace

// Works on a copy so the switches below shape only the reply; the caller must hold m_mutex, as
// each route here does.
json SimPlatform::servedState() const
{
    json state = m_state;
    if (!m_dealsOpenedAt) {
        for (json& deal : state["history"])
            deal.erase("openedAt");
    }
    if (!m_orderHistoryKept)
        state.erase("orderHistory");
    return state;
}

void SimPlatform::setDealsOpenedAt(bool kept)
{
    std::lock_guard lock(m_mutex);
    m_dealsOpenedAt = kept;
}

void SimPlatform::setOrderHistoryKept(bool kept)
{
    std::lock_guard lock(m_mutex);
    m_orderHistoryKept = kept;
}

bool SimPlatform::fillPending(std::int64_t id, std::optional<double> volume)
{
    std::lock_guard lock(m_mutex);
    json& pending = m_state["pending"];
    json* order = findById(pending, id);
    if (!order)
        return false;
    // With no volume the whole order fills and left is not used. Example: an order of 1.0 filled
    // with volume 0.4 leaves a position of 0.4 and the order at 0.6.
    const double left = (*order)["volume"].get<double>() - volume.value_or(0);
    // The 1e-9 tolerance treats a request equal to or above the order's volume as a full fill, so
    // rounding never leaves a sliver of an order behind; a full fill uses the order's volume, not
    // the requested one.
    if (volume && left > 1e-9) {
        // A partial fill: a position of what filled, the order listed with the rest.
        json part = *order;
        part["volume"] = *volume;
        m_state["positions"].push_back(filledPosition(++m_nextId, part));
        (*order)["volume"] = left;
        recomputeSnapshot(m_state);
        return true;
    }
    m_state["positions"].push_back(filledPosition(++m_nextId, *order));
    // Erased by id through remove_if; a filled order leaves no orderHistory entry.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const json& o) { return o.value("id", std::int64_t(-1)) == id; }),
                  pending.end());
    recomputeSnapshot(m_state);
    return true;
}

bool SimPlatform::closePositionAs(std::int64_t id, const std::string& reason, std::optional<double> volume)
{
    std::lock_guard lock(m_mutex);
    json& positions = m_state["positions"];
    json* position = findById(positions, id);
    if (!position)
        return false;
    const double open = (*position)["volume"].get<double>();
    // The closed volume is clamped to what is open, and pnl is realized in proportion: a pnl of 30
    // on 1.0 closed by 0.25 books 7.5 and leaves 22.5 on the remaining 0.75.
    const double closed = volume ? std::min(*volume, open) : open;
    const double pnl = position->value("pnl", 0.0) * closed / open;
    // The deal closes at the position's tp when reason is "tp" and at its sl for any other reason,
    // 0.0 if that level is unset.
    m_state["history"].push_back(json{{"id", ++m_nextId},
                                      {"symbol", (*position)["symbol"]},
                                      {"side", (*position)["side"]},
                                      {"volume", closed},
                                      {"openPrice", (*position)["openPrice"]},
                                      {"closePrice", position->value(reason == "tp" ? "tp" : "sl", json(0.0))},
                                      {"commission", 0.0},
                                      {"swap", 0.0},
                                      {"pnl", pnl},
                                      {"reason", reason},
                                      {"closedAt", nowMs()},
                                      {"openedAt", (*position)["openedAt"]}});
    // Only the realized part moves the balance; the rest stays in floating profit through
    // recomputeSnapshot.
    m_state["account"]["balance"] = m_state["account"].value("balance", 0.0) + pnl;
    if (closed < open) {
        (*position)["volume"] = open - closed;
        (*position)["pnl"] = position->value("pnl", 0.0) - pnl;
    } else {
        positions.erase(std::remove_if(positions.begin(), positions.end(),
                                       [&](const json& p) { return p.value("id", std::int64_t(-1)) == id; }),
                        positions.end());
    }
    recomputeSnapshot(m_state);
    return true;
}


void SimPlatform::accountRoutes()
{
    on("GET", "/client/brokers", [this](const Request& req, Response& res) {
        // Matches brokers whose name contains q, case-insensitively; an empty q matches every
        // broker.
        const std::string query = lower(req.get_param_value("q"));
        std::size_t limit = 20;
        if (req.has_param("limit")) {
            try {
                // A negative limit becomes 0; text stol cannot parse answers 400, though a leading
                // number such as "12x" is accepted as 12.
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
            // total counts every match, including those cut off by the limit.
            ++total;
            if (items.size() < limit)
                items.push_back(broker);
        }
        reply(res, 200, envelopeOk(json{{"items", items}, {"total", total}}));
    });

    on("GET", "/client/servers", [this](const Request& req, Response& res) {
        const json servers = fixture("servers.json");
        const std::string broker = req.get_param_value("broker");
        // The servers fixture is expected to be an object keyed by broker; any other shape or an
        // unknown broker yields an empty list.
        const auto it = servers.is_object() ? servers.find(broker) : servers.end();
        reply(res, 200, envelopeOk(it != servers.end() ? *it : json::array()));
    });

    // Any login with a non-empty password signs in; tests inject refusals as faults.
    on("POST", "/client/login", [this](const Request& req, Response& res) {
        const auto body = objectBody(req, res);
        if (!body)
            return;
        // A refusal is a 200 reply with an error envelope, not an HTTP error status.
        if (!isText(*body, "login") || !isText(*body, "password") || (*body)["password"].get<std::string>().empty())
            return reply(res, 200, envelopeError("Invalid login or password."));
        // The token is generated before taking the lock; only inserting it into m_tokens needs
        // m_mutex.
        const std::string token = randomHex(16);
        std::lock_guard lock(m_mutex);
        m_tokens.insert(token);
        reply(res, 200, envelopeOk(json{{"token", token}, {"session", sessionOf(m_state)}}));
    });

    on("POST", "/client/demo-accounts", [this](const Request& req, Response& res) {
        const auto body = objectBody(req, res);
        if (!body)
            return;
        if (!isText(*body, "email"))
            return reply(res, 200, envelopeError("An e-mail address is required."));
        const std::string token = randomHex(16);
        std::lock_guard lock(m_mutex);
        m_tokens.insert(token);
        // The generated password is returned once and not stored; the session is the same fixture
        // account every sign-in gets.
        reply(res, 200, envelopeOk(json{{"token", token},
                                        {"password", randomHex(6)},
                                        {"emailSent", false},
                                        {"email", (*body)["email"]},
                                        {"session", sessionOf(m_state)}}));
    });

    on("POST", "/client/password", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto body = objectBody(req, res);
        if (!body)
            return;
        // Only the shape and a new password of at least six bytes are checked; the reply is a bare
        // {"ok": true} without the envelope.
        if (!isText(*body, "current") || !isText(*body, "next") || (*body)["next"].get<std::string>().size() < 6)
            return reply(res, 200, envelopeError("The new password is too short."));
        reply(res, 200, json{{"ok", true}});
    });

    // Push registration keeps no state; both verbs only need an authorized request.
    on("POST", "/client/push/register", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        reply(res, 200, json{{"ok", true}});
    });
    on("DELETE", "/client/push/register", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        reply(res, 200, json{{"ok", true}});
    });

    on("GET", "/client/settings", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        reply(res, 200, envelopeOk(json{{"canDeleteAccount", true}, {"email", "trader@example.com"}}));
    });
    on("PUT", "/client/settings", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        // The body must still be a JSON object; otherwise objectBody's failure ends the handler.
        if (!objectBody(req, res))
            return;
        reply(res, 200, envelopeOk(json::object()));
    });

    on("DELETE", "/client/account", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        // Takes the Authorization header from its eighth character on as the token to revoke.
        revokeToken(req.get_header_value("Authorization").substr(7));
        reply(res, 200, json{{"ok", true}});
    });

    on("GET", "/client/state", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::lock_guard lock(m_mutex);
        json state = servedState();
        // serverTime is stamped per reply and never stored in m_state.
        state["serverTime"] = double(nowMs());
        reply(res, 200, envelopeOk(std::move(state)));
    });

    on("GET", "/client/statement.csv", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::string csv = "id,symbol,side,volume,openPrice,closePrice,pnl\n";
        std::lock_guard lock(m_mutex);
        for (const json& d : m_state["history"]) {
            // Numbers go through dump(), so they appear in JSON notation; a deal without an id
            // gets 0.
            csv += std::to_string(d.value("id", 0)) + "," + d.value("symbol", "") + "," + d.value("side", "") + ","
                 + d["volume"].dump() + "," + d["openPrice"].dump() + "," + d["closePrice"].dump() + ","
                 + d["pnl"].dump() + "\n";
        }
        // Sent as plain CSV, outside the JSON envelope.
        res.set_content(csv, "text/csv");
    });

    on("GET", "/client/candles", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const std::string symbol = req.get_param_value("symbol");
        long tf = 0;
        try {
            // An unparsable tf leaves 0, which the next check turns into an error reply.
            tf = std::stol(req.get_param_value("tf"));
        } catch (...) {
        }
        if (tf <= 0)
            return reply(res, 200, envelopeError("Invalid timeframe."));
        std::int64_t since = 0;
        if (req.has_param("since")) {
            try {
                since = std::stoll(req.get_param_value("since"));
            } catch (...) {
                return reply(res, 200, envelopeError("Invalid since."));
            }
        }
        // tf is in minutes: tf 15 gives bars of 900,000 ms.
        const std::int64_t stepMs = std::int64_t(tf) * 60'000;
        std::lock_guard lock(m_mutex);
        // Candles set for a symbol replace the generated series; their bars before since are
        // dropped, while bars with no numeric t are always kept.
        if (const auto given = m_candles.find(symbol); given != m_candles.end()) {
            json bars = json::array();
            for (const json& bar : given->second) {
                if (!bar.contains("t") || !bar["t"].is_number() || bar["t"].get<std::int64_t>() >= since)
                    bars.push_back(bar);
            }
            return reply(res, 200, envelopeOk(std::move(bars)));
        }
        if (!m_state["quotes"].contains(symbol))
            return reply(res, 200, envelopeError("Unknown symbol."));
        // The last 200 bars of the series; the forming one closes at the live bid.
        const double bid = m_state["quotes"][symbol].value("bid", 1.0);
        const std::int64_t now = clockMs();
        const auto price = [&](std::int64_t t) { return seriesPrice(symbol, bid, now, t); };
        // The forming bar starts at now rounded down to the step: now 1,000,050,000 with a 900,000
        // ms step gives 999,900,000.
        const std::int64_t last = now / stepMs * stepMs;
        json bars = json::array();
        // Oldest first: i counts back 199 steps to the forming bar, giving at most 200 bars, fewer
        // when since cuts the early ones.
        for (int i = 199; i >= 0; --i) {
            const std::int64_t t = last - i * stepMs;
            if (t < since)
                continue;
            // A closed bar closes at the series price at its end, which is the next bar's open, so
            // bars join; the forming bar runs to now and closes at the live bid.
            bars.push_back(i == 0 ? seriesBar(price, t, now, bid, stepMs)
                                  : seriesBar(price, t, t + stepMs, price(t + stepMs), stepMs));
        }
        reply(res, 200, envelopeOk(std::move(bars)));
    });

    on("POST", "/client/orders", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto body = objectBody(req, res);
        if (!body)
            return;
        if (!isText(*body, "symbol") || !isText(*body, "side") || !isNumber(*body, "volume")
            || (*body)["volume"].get<double>() <= 0)
            return reply(res, 200, envelopeError("Invalid order."));
        const std::string symbol = (*body)["symbol"];
        const std::string side = (*body)["side"];
        std::lock_guard lock(m_mutex);
        if (!m_state["quotes"].contains(symbol))
            return reply(res, 200, envelopeError("Unknown symbol."));
        const json& quote = m_state["quotes"][symbol];
        // A pending order either opens at once at limitPrice, when m_pendingFillsAtOnce is set, or
        // is listed with kind taken from pendKind, "limit" by default.
        if (body->value("type", "") == "pending") {
            if (!isNumber(*body, "limitPrice"))
                return reply(res, 200, envelopeError("Invalid order price."));
            if (m_pendingFillsAtOnce) {
                json filled = openedPosition(++m_nextId, symbol, side, (*body)["volume"], (*body)["limitPrice"]);
                applyOrderFields(filled, *body, {"sl", "tp", "tps", "comment"});
                m_state["positions"].push_back(std::move(filled));
            } else {
                json order{{"id", ++m_nextId},          {"symbol", symbol},
                           {"side", side},              {"kind", body->value("pendKind", "limit")},
                           {"volume", (*body)["volume"]}, {"price", (*body)["limitPrice"]}};
                applyOrderFields(order, *body, {"sl", "tp", "tps", "comment"});
                m_state["pending"].push_back(std::move(order));
            }
        } else {
            // A market order opens at the ask for "buy" and the bid for any other side; only
            // market positions take trailDistance.
            json position = openedPosition(++m_nextId, symbol, side, (*body)["volume"],
                                           side == "buy" ? quote["ask"] : quote["bid"]);
            applyOrderFields(position, *body, {"sl", "tp", "trailDistance", "tps", "comment"});
            m_state["positions"].push_back(std::move(position));
        }
        recomputeSnapshot(m_state);
        reply(res, 200, envelopeOk(servedState()));
    });

    on("POST", R"(/client/positions/(-?\d+)/close)", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        std::optional<double> volume;
        // The body is optional; when present it must be an object, and a missing or non-numeric
        // volume closes the whole position.
        if (!req.body.empty()) {
            const auto body = objectBody(req, res);
            if (!body)
                return;
            if (isNumber(*body, "volume"))
                volume = (*body)["volume"].get<double>();
        }
        // An id that idParam cannot give answers 404 like an unknown one.
        const auto id = idParam(req);
        std::lock_guard lock(m_mutex);
        json& positions = m_state["positions"];
        json* position = id ? findById(positions, *id) : nullptr;
        if (!position)
            return reply(res, 404, envelopeError("Position not found."));
        const double open = (*position)["volume"].get<double>();
        const double closed = volume ? std::min(*volume, open) : open;
        const double pnl = position->value("pnl", 0.0) * closed / open;
        // Unlike closePositionAs, a manual close books closePrice at the open price and reason
        // "manual".
        m_state["history"].push_back(json{{"id", ++m_nextId},
                                          {"symbol", (*position)["symbol"]},
                                          {"side", (*position)["side"]},
                                          {"volume", closed},
                                          {"openPrice", (*position)["openPrice"]},
                                          {"closePrice", (*position)["openPrice"]},
                                          {"commission", 0.0},
                                          {"swap", 0.0},
                                          {"pnl", pnl},
                                          {"reason", "manual"},
                                          {"closedAt", nowMs()},
                                          {"openedAt", (*position)["openedAt"]}});
        m_state["account"]["balance"] = m_state["account"].value("balance", 0.0) + pnl;
        if (closed >= open) {
            positions.erase(std::remove_if(positions.begin(), positions.end(),
                                           [&](const json& p) { return p.value("id", std::int64_t(-1)) == *id; }),
                            positions.end());
        } else {
            (*position)["volume"] = open - closed;
            (*position)["pnl"] = position->value("pnl", 0.0) - pnl;
        }
        recomputeSnapshot(m_state);
        reply(res, 200, envelopeOk(servedState()));
    });

    // A modify request restates the listed fields of one position or pending order.
    const auto modify = [this](const char* list, const char* notFound, std::vector<const char*> fields) {
        return [this, list, notFound, fields](const Request& req, Response& res) {
            if (!authorized(req, res))
                return;
            const auto body = objectBody(req, res);
            if (!body)
                return;
            const auto id = idParam(req);
            std::lock_guard lock(m_mutex);
            json* record = id ? findById(m_state[list], *id) : nullptr;
            if (!record)
                return reply(res, 404, envelopeError(notFound));
            applyOrderFields(*record, *body, fields);
            // No snapshot recompute follows, since none of the listed fields is pnl, the only
            // position field recomputeSnapshot reads.
            reply(res, 200, envelopeOk(servedState()));
        };
    };
    on("PATCH", R"(/client/positions/(-?\d+))",
       modify("positions", "Position not found.", {"sl", "tp", "trailDistance", "tps", "comment"}));
    on("PATCH", R"(/client/pending/(-?\d+))",
       modify("pending", "Order not found.", {"price", "sl", "tp", "tps", "comment"}));

    on("DELETE", R"(/client/pending/(-?\d+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto id = idParam(req);
        std::lock_guard lock(m_mutex);
        json& pending = m_state["pending"];
        json* order = id ? findById(pending, *id) : nullptr;
        if (!order)
            return reply(res, 404, envelopeError("Order not found."));
        // When m_pendingFillsOnCancel is set, the order becomes a position and the reply is a 404,
        // so the client sees a cancel that found nothing although a position now exists; no
        // orderHistory entry is made.
        if (m_pendingFillsOnCancel) {
            // Filled before the cancel reached it.
            m_state["positions"].push_back(filledPosition(++m_nextId, *order));
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const json& o) { return o.value("id", std::int64_t(-1)) == *id; }),
                          pending.end());
            recomputeSnapshot(m_state);
            return reply(res, 404, envelopeError("Order not found."));
        }
        json cancelled{{"id", (*order)["id"]},   {"symbol", (*order)["symbol"]}, {"side", (*order)["side"]},
                       {"kind", (*order)["kind"]}, {"volume", (*order)["volume"]}, {"price", (*order)["price"]},
                       {"reason", "manual"},       {"at", nowMs()}};
        // A normal cancel is kept in orderHistory with reason "manual"; the money figures need no
        // recompute since no position changed.
        m_state["orderHistory"].push_back(std::move(cancelled));
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const json& o) { return o.value("id", std::int64_t(-1)) == *id; }),
                      pending.end());
        reply(res, 200, envelopeOk(servedState()));
    });

    on("POST", "/client/alerts", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto body = objectBody(req, res);
        if (!body)
            return;
        if (!isText(*body, "symbol") || !isText(*body, "op") || !isNumber(*body, "price"))
            return reply(res, 200, envelopeError("Invalid alert."));
        std::lock_guard lock(m_mutex);
        // Alert ids come from the same m_nextId counter as positions, orders and deals.
        json alert{{"id", ++m_nextId},
                   {"symbol", (*body)["symbol"]},
                   {"op", (*body)["op"]},
                   {"price", (*body)["price"]},
                   {"note", body->value("note", "")},
                   {"triggeredAt", nullptr},
                   {"createdAt", nowMs()}};
        m_state["alerts"].push_back(alert);
        // The reply carries only the new alert, not the whole state.
        reply(res, 200, envelopeOk(std::move(alert)));
    });

    on("DELETE", R"(/client/alerts/(-?\d+))", [this](const Request& req, Response& res) {
        if (!authorized(req, res))
            return;
        const auto id = idParam(req);
        std::lock_guard lock(m_mutex);
        json& alerts = m_state["alerts"];
        const auto before = alerts.size();
        alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                    [&](const json& a) { return id && a.value("id", std::int64_t(-1)) == *id; }),
                     alerts.end());
        // Always 200; the payload is true only if an alert was removed, and false for an unknown
        // or unparsable id.
        reply(res, 200, envelopeOk(alerts.size() < before));
    });
}

} // namespace velmo::sim
