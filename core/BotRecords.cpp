#include "core/BotRecords.h"

#include "core/detail/Json.h"
#include "core/detail/RecordHash.h"

#include <QStringList>

namespace velmo {

using detail::optional;
using detail::required;
using detail::requireObject;
using Json = nlohmann::json;

// --- input schema ---

BotValue BotValue::fromJson(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::boolean:
        return flag(j.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return number(detail::decode<double>(j));
    case Json::value_t::string:
        return text(detail::decode<QString>(j));
    default:
        return none();
    }
}

BotInputGroup BotInputGroup::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<QString>(j, "id"),
        .label = required<QString>(j, "label"),
        .advanced = optional<bool>(j, "advanced"),
    };
}

BotOption BotOption::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .value = required<QString>(j, "value"),
        .label = required<QString>(j, "label"),
    };
}

BotInput BotInput::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .name = detail::required<QString>(j, "name"),
        .type = detail::required<QString>(j, "type"),
        .group = detail::required<QString>(j, "group"),
        .label = detail::required<QString>(j, "label"),
        .hint = detail::required<QString>(j, "hint"),
        .min = detail::optional<double>(j, "min"),
        .max = detail::optional<double>(j, "max"),
        .step = detail::optional<double>(j, "step"),
        .required = detail::required<bool>(j, "required"),
        .advanced = detail::required<bool>(j, "advanced"),
        .secret = detail::required<bool>(j, "secret"),
        .value = detail::optional<BotValue>(j, "value"),
        .hasValue = detail::required<bool>(j, "hasValue"),
        .testOk = detail::optional<bool>(j, "testOk"),
        .testError = detail::optional<QString>(j, "testError"),
        .options = detail::optional<std::vector<BotOption>>(j, "options"),
    };
}

// --- instances ---

BotInstance BotInstance::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<QString>(j, "id"),
        .botId = required<QString>(j, "botId"),
        .name = required<QString>(j, "name"),
        .botName = required<QString>(j, "botName"),
        .bundleId = required<QString>(j, "bundleId"),
        .version = required<QString>(j, "version"),
        .symbol = required<QString>(j, "symbol"),
        .timeframe = required<QString>(j, "timeframe"),
        .magic = required<std::int64_t>(j, "magic"),
        .enabled = required<bool>(j, "enabled"),
        .state = required<QString>(j, "state"),
        .running = required<bool>(j, "running"),
        .lastError = optional<QString>(j, "lastError"),
        .strikes = required<std::int64_t>(j, "strikes"),
        .startedAt = optional<QString>(j, "startedAt"),
        .lastEventAt = optional<QString>(j, "lastEventAt"),
        .hasWebhook = required<bool>(j, "hasWebhook"),
    };
}

BotInstanceList BotInstanceList::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .items = required<std::vector<BotInstance>>(j, "items"),
        .total = required<std::int64_t>(j, "total"),
    };
}

BotInstanceDetail BotInstanceDetail::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<QString>(j, "id"),
        .name = required<QString>(j, "name"),
        .botName = required<QString>(j, "botName"),
        .symbol = required<QString>(j, "symbol"),
        .timeframe = required<QString>(j, "timeframe"),
        .magic = required<std::int64_t>(j, "magic"),
        .enabled = required<bool>(j, "enabled"),
        .state = required<QString>(j, "state"),
        .running = required<bool>(j, "running"),
        .lastError = optional<QString>(j, "lastError"),
        .groups = required<std::vector<BotInputGroup>>(j, "groups"),
        .inputs = required<std::vector<BotInput>>(j, "inputs"),
    };
}

BotJournalLine BotJournalLine::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .at = required<QString>(j, "at"),
        .level = required<QString>(j, "level"),
        .line = optional<std::int64_t>(j, "line"),
        .message = required<QString>(j, "message"),
    };
}

BotJournal BotJournal::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .items = required<std::vector<BotJournalLine>>(j, "items"),
        .total = required<std::int64_t>(j, "total"),
        .nextCursor = optional<std::int64_t>(j, "nextCursor"),
    };
}

BotStatsDay BotStatsDay::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .day = required<QString>(j, "day"),
        .trades = required<std::int64_t>(j, "trades"),
        .wins = required<std::int64_t>(j, "wins"),
        .losses = required<std::int64_t>(j, "losses"),
        .profit = required<double>(j, "profit"),
        .errors = required<std::int64_t>(j, "errors"),
    };
}

BotStatsTotal BotStatsTotal::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .trades = required<std::int64_t>(j, "trades"),
        .wins = required<std::int64_t>(j, "wins"),
        .losses = required<std::int64_t>(j, "losses"),
        .profit = required<double>(j, "profit"),
        .errors = required<std::int64_t>(j, "errors"),
    };
}

BotStats BotStats::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .days = required<std::vector<BotStatsDay>>(j, "days"),
        .total = required<BotStatsTotal>(j, "total"),
        .winRate = optional<double>(j, "winRate"),
        .openPositions = required<std::int64_t>(j, "openPositions"),
        .uptimeFrom = optional<QString>(j, "uptimeFrom"),
    };
}

// --- bundles ---

QString BotPermissions::sentence() const
{
    QStringList clauses;
    if (network && !network->empty()) {
        QStringList hosts;
        for (const QString& host : *network)
            hosts.push_back(host);
        clauses.push_back(QStringLiteral("contact ") + hosts.join(QStringLiteral(", ")));
    }
    if (ai.value_or(false))
        clauses.push_back(QStringLiteral("ask an AI model"));
    if (notify.value_or(false))
        clauses.push_back(QStringLiteral("send you notifications"));
    if (maxOrdersPerMinute && *maxOrdersPerMinute > 0) {
        const std::int64_t n = *maxOrdersPerMinute;
        clauses.push_back(QStringLiteral("place up to ") + QString::number(n) + QStringLiteral(" order") +
                          (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" a minute"));
    }
    if (clauses.isEmpty())
        return QStringLiteral("This bot asks for nothing beyond trading on this account.");
    return QStringLiteral("This bot wants to ") + clauses.join(QStringLiteral(", ")) + QLatin1Char('.');
}

BotPermissions BotPermissions::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .network = optional<std::vector<QString>>(j, "network"),
        .ai = optional<bool>(j, "ai"),
        .notify = optional<bool>(j, "notify"),
        .email = optional<bool>(j, "email"),
        .maxOrdersPerMinute = optional<std::int64_t>(j, "maxOrdersPerMinute"),
        .readsOtherSymbols = optional<bool>(j, "readsOtherSymbols"),
    };
}

BotBundle BotBundle::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<QString>(j, "id"),
        .name = required<QString>(j, "name"),
        .kind = required<QString>(j, "kind"),
        .bundleId = required<QString>(j, "bundleId"),
        .version = required<QString>(j, "version"),
        .author = required<QString>(j, "author"),
        .description = required<QString>(j, "description"),
        .permissions = required<BotPermissions>(j, "permissions"),
        .timeframes = required<std::vector<QString>>(j, "timeframes"),
        .events = required<std::vector<QString>>(j, "events"),
        .signatureState = required<QString>(j, "signatureState"),
        .size = required<std::int64_t>(j, "size"),
        .hasSource = required<bool>(j, "hasSource"),
        .uploadedAt = required<QString>(j, "uploadedAt"),
    };
}

BotBundleList BotBundleList::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .items = required<std::vector<BotBundle>>(j, "items"),
        .total = required<std::int64_t>(j, "total"),
    };
}

BotUpload BotUpload::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .bundle = required<BotBundle>(j, "bundle"),
        .replaced = required<bool>(j, "replaced"),
        .previousVersion = optional<QString>(j, "previousVersion"),
    };
}

BotOpenPosition BotOpenPosition::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .id = required<std::int64_t>(j, "id"),
        .symbol = required<QString>(j, "symbol"),
        .side = required<QString>(j, "side"),
        .volume = required<double>(j, "volume"),
    };
}

BotRemoval BotRemoval::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .bundle = required<BotBundle>(j, "bundle"),
        .instances = required<std::vector<BotInstance>>(j, "instances"),
        .running = required<std::int64_t>(j, "running"),
        .openPositions = required<std::vector<BotOpenPosition>>(j, "openPositions"),
        .note = required<QString>(j, "note"),
    };
}

BotRemoved BotRemoved::fromJson(const Json& j)
{
    requireObject(j);
    return {required<std::int64_t>(j, "removed")};
}

BotStopped BotStopped::fromJson(const Json& j)
{
    requireObject(j);
    return {required<std::int64_t>(j, "stopped")};
}

BotWebhook BotWebhook::fromJson(const Json& j)
{
    requireObject(j);
    return {required<QString>(j, "path")};
}

BotRuntimeStatus BotRuntimeStatus::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .available = required<bool>(j, "available"),
        .processes = required<std::int64_t>(j, "processes"),
        .instances = required<std::int64_t>(j, "instances"),
    };
}

BotLimits BotLimits::fromJson(const Json& j)
{
    requireObject(j);
    return {
        .bundles = required<std::int64_t>(j, "bundles"),
        .instances = required<std::int64_t>(j, "instances"),
        .storageMb = required<std::int64_t>(j, "storageMb"),
        .ordersPerMinute = required<std::int64_t>(j, "ordersPerMinute"),
        .aiPerDay = required<std::int64_t>(j, "aiPerDay"),
        .blocked = required<bool>(j, "blocked"),
        .runtime = required<BotRuntimeStatus>(j, "runtime"),
    };
}

// --- hashing, consistent with operator== ---

size_t qHash(const BotValue& v, size_t seed)
{
    seed = ::qHash(static_cast<int>(v.value.index()), seed);
    return std::visit(
        [seed](const auto& payload) -> size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>)
                return seed;
            else
                return detail::hashField(payload, seed); // doubles: 0 and -0 alike
        },
        v.value);
}

size_t qHash(const BotInputGroup& g, size_t seed) { return detail::hashFields(seed, g.id, g.label, g.advanced); }

size_t qHash(const BotOption& o, size_t seed) { return detail::hashFields(seed, o.value, o.label); }

size_t qHash(const BotInput& i, size_t seed)
{
    return detail::hashFields(seed, i.name, i.type, i.group, i.label, i.hint, i.min, i.max, i.step, i.required,
                              i.advanced, i.secret, i.value, i.hasValue, i.testOk, i.testError, i.options);
}

size_t qHash(const BotInstance& i, size_t seed)
{
    return detail::hashFields(seed, i.id, i.botId, i.name, i.botName, i.bundleId, i.version, i.symbol, i.timeframe,
                              i.magic, i.enabled, i.state, i.running, i.lastError, i.strikes, i.startedAt,
                              i.lastEventAt, i.hasWebhook);
}

size_t qHash(const BotJournalLine& l, size_t seed)
{
    return detail::hashFields(seed, l.id, l.at, l.level, l.line, l.message);
}

size_t qHash(const BotStatsDay& d, size_t seed)
{
    return detail::hashFields(seed, d.day, d.trades, d.wins, d.losses, d.profit, d.errors);
}

size_t qHash(const BotStatsTotal& t, size_t seed)
{
    return detail::hashFields(seed, t.trades, t.wins, t.losses, t.profit, t.errors);
}

size_t qHash(const BotPermissions& p, size_t seed)
{
    return detail::hashFields(seed, p.network, p.ai, p.notify, p.email, p.maxOrdersPerMinute, p.readsOtherSymbols);
}

size_t qHash(const BotBundle& b, size_t seed)
{
    return detail::hashFields(seed, b.id, b.name, b.kind, b.bundleId, b.version, b.author, b.description,
                              b.permissions, b.timeframes, b.events, b.signatureState, b.size, b.hasSource,
                              b.uploadedAt);
}

size_t qHash(const BotOpenPosition& p, size_t seed)
{
    return detail::hashFields(seed, p.id, p.symbol, p.side, p.volume);
}

} // namespace velmo
