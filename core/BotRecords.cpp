/*
 * Decodes the bots API's JSON replies into the record types and hashes those records for Qt's
 * hashed containers. Each fromJson except BotValue's hands decodeFields the record type plus one
 * required or optional entry per JSON key, each naming the member it fills. Records that contain
 * other records, such as BotRemoval holding a BotBundle and BotInstance lists, name members whose
 * types are also decoded here. BotValue is built by hand from the JSON type, so it never rejects a
 * value. The other qHash overloads feed each record's members in declaration order, so records
 * equal under the defaulted operator== hash alike.
 */
#include "core/BotRecords.h"

#include "core/detail/Fields.h"
#include "core/detail/RecordHash.h"

#include <QStringList>

namespace velmo {

using detail::decodeFields;
using detail::optional;
using detail::required;
using Json = nlohmann::json;

// --- input schema ---

BotValue BotValue::fromJson(const Json& j)
{
    // Dispatches on the JSON type, not on content: the string "true" stays text and the number 1
    // stays a number, never a flag.
    switch (j.type()) {
    // Booleans have their own case, checked apart from the number cases, so true becomes
    // flag(true) and not number 1.
    case Json::value_t::boolean:
        return flag(j.get<bool>());
    // Signed, unsigned and floating JSON numbers all become one double, so 3 and 3.0 decode to
    // equal values.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return number(detail::decode<double>(j));
    case Json::value_t::string:
        return text(detail::decode<QString>(j));
    // Null, objects, arrays and any other JSON type fall to none instead of throwing.
    default:
        return none();
    }
}

BotInputGroup BotInputGroup::fromJson(const Json& j)
{
    // Each entry pairs a JSON key with the member of the same name; the optional entry fills the
    // std::optional advanced.
    return decodeFields<BotInputGroup>(j,
        required("id", &BotInputGroup::id),
        required("label", &BotInputGroup::label),
        optional("advanced", &BotInputGroup::advanced));
}

BotOption BotOption::fromJson(const Json& j)
{
    return decodeFields<BotOption>(j,
        required("value", &BotOption::value),
        required("label", &BotOption::label));
}

BotInput BotInput::fromJson(const Json& j)
{
    // Qualified with detail:: because inside a BotInput member function the bare name required
    // would find the bool data member BotInput::required before the using-declaration for the
    // helper.
    return decodeFields<BotInput>(j,
        detail::required("name", &BotInput::name),
        detail::required("type", &BotInput::type),
        detail::required("group", &BotInput::group),
        detail::required("label", &BotInput::label),
        detail::required("hint", &BotInput::hint),
        detail::optional("min", &BotInput::min),
        detail::optional("max", &BotInput::max),
        detail::optional("step", &BotInput::step),
        detail::required("required", &BotInput::required),
        detail::required("advanced", &BotInput::advanced),
        detail::required("secret", &BotInput::secret),
        detail::optional("value", &BotInput::value),
        detail::required("hasValue", &BotInput::hasValue),
        detail::optional("testOk", &BotInput::testOk),
        detail::optional("testError", &BotInput::testError),
        detail::optional("options", &BotInput::options));
}

// --- instances ---

BotInstance BotInstance::fromJson(const Json& j)
{
    // Only lastError, startedAt and lastEventAt are optional here; magic and strikes land in
    // std::int64_t members.
    return decodeFields<BotInstance>(j,
        required("id", &BotInstance::id),
        required("botId", &BotInstance::botId),
        required("name", &BotInstance::name),
        required("botName", &BotInstance::botName),
        required("bundleId", &BotInstance::bundleId),
        required("version", &BotInstance::version),
        required("symbol", &BotInstance::symbol),
        required("timeframe", &BotInstance::timeframe),
        required("magic", &BotInstance::magic),
        required("enabled", &BotInstance::enabled),
        required("state", &BotInstance::state),
        required("running", &BotInstance::running),
        optional("lastError", &BotInstance::lastError),
        required("strikes", &BotInstance::strikes),
        optional("startedAt", &BotInstance::startedAt),
        optional("lastEventAt", &BotInstance::lastEventAt),
        required("hasWebhook", &BotInstance::hasWebhook));
}

BotInstanceList BotInstanceList::fromJson(const Json& j)
{
    // total is taken as the reply sends it and is not checked against the number of items.
    return decodeFields<BotInstanceList>(j,
        required("items", &BotInstanceList::items),
        required("total", &BotInstanceList::total));
}

BotInstanceDetail BotInstanceDetail::fromJson(const Json& j)
{
    // Unlike BotInstance this carries no bundle or version fields, but adds the groups and the
    // inputs of the bot's schema.
    return decodeFields<BotInstanceDetail>(j,
        required("id", &BotInstanceDetail::id),
        required("name", &BotInstanceDetail::name),
        required("botName", &BotInstanceDetail::botName),
        required("symbol", &BotInstanceDetail::symbol),
        required("timeframe", &BotInstanceDetail::timeframe),
        required("magic", &BotInstanceDetail::magic),
        required("enabled", &BotInstanceDetail::enabled),
        required("state", &BotInstanceDetail::state),
        required("running", &BotInstanceDetail::running),
        optional("lastError", &BotInstanceDetail::lastError),
        required("groups", &BotInstanceDetail::groups),
        required("inputs", &BotInstanceDetail::inputs));
}

BotJournalLine BotJournalLine::fromJson(const Json& j)
{
    // Of the five keys only line is optional; id is an integer, at and level stay as the sent
    // text.
    return decodeFields<BotJournalLine>(j,
        required("id", &BotJournalLine::id),
        required("at", &BotJournalLine::at),
        required("level", &BotJournalLine::level),
        optional("line", &BotJournalLine::line),
        required("message", &BotJournalLine::message));
}

BotJournal BotJournal::fromJson(const Json& j)
{
    // nextCursor is optional, so a reply without it leaves the std::optional empty.
    return decodeFields<BotJournal>(j,
        required("items", &BotJournal::items),
        required("total", &BotJournal::total),
        optional("nextCursor", &BotJournal::nextCursor));
}

BotStatsDay BotStatsDay::fromJson(const Json& j)
{
    // profit is the only floating member; the counts are integers.
    return decodeFields<BotStatsDay>(j,
        required("day", &BotStatsDay::day),
        required("trades", &BotStatsDay::trades),
        required("wins", &BotStatsDay::wins),
        required("losses", &BotStatsDay::losses),
        required("profit", &BotStatsDay::profit),
        required("errors", &BotStatsDay::errors));
}

BotStatsTotal BotStatsTotal::fromJson(const Json& j)
{
    return decodeFields<BotStatsTotal>(j,
        required("trades", &BotStatsTotal::trades),
        required("wins", &BotStatsTotal::wins),
        required("losses", &BotStatsTotal::losses),
        required("profit", &BotStatsTotal::profit),
        required("errors", &BotStatsTotal::errors));
}

BotStats BotStats::fromJson(const Json& j)
{
    // total is a nested BotStatsTotal decoded as a whole; winRate and uptimeFrom are the optional
    // keys.
    return decodeFields<BotStats>(j,
        required("days", &BotStats::days),
        required("total", &BotStats::total),
        optional("winRate", &BotStats::winRate),
        required("openPositions", &BotStats::openPositions),
        optional("uptimeFrom", &BotStats::uptimeFrom));
}

// --- bundles ---

QString BotPermissions::sentence() const
{
    // The clauses are built in a fixed order (network, AI, notifications, order rate) and then
    // joined with ", ".
    QStringList clauses;
    // An empty host list counts as absent, so a bare "contact " clause never appears.
    if (network && !network->empty()) {
        // Hosts are copied into a QStringList because join is a QStringList member while network
        // holds a std::vector.
        QStringList hosts;
        for (const QString& host : *network)
            hosts.push_back(host);
        clauses.push_back(QStringLiteral("contact ") + hosts.join(QStringLiteral(", ")));
    }
    // value_or(false) makes an absent flag read as not asked; email and readsOtherSymbols never
    // reach the sentence.
    if (ai.value_or(false))
        clauses.push_back(QStringLiteral("ask an AI model"));
    if (notify.value_or(false))
        clauses.push_back(QStringLiteral("send you notifications"));
    // Zero and negative limits are left out; the plural s is dropped only for exactly 1, so 1
    // gives "place up to 1 order a minute" and 5 gives "place up to 5 orders a minute".
    if (maxOrdersPerMinute && *maxOrdersPerMinute > 0) {
        const std::int64_t n = *maxOrdersPerMinute;
        clauses.push_back(QStringLiteral("place up to ") + QString::number(n) + QStringLiteral(" order") +
                          (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" a minute"));
    }
    // With network absent, all flags false and no order limit, no clause is built and this fixed
    // line is returned.
    if (clauses.isEmpty())
        return QStringLiteral("This bot asks for nothing beyond trading on this account.");
    // For hosts h1 and h2 with ai true this gives "This bot wants to contact h1, h2, ask an AI
    // model." since hosts and clauses share the same separator.
    return QStringLiteral("This bot wants to ") + clauses.join(QStringLiteral(", ")) + QLatin1Char('.');
}

BotPermissions BotPermissions::fromJson(const Json& j)
{
    // Every key is optional, so an empty object decodes to a record with all members empty.
    return decodeFields<BotPermissions>(j,
        optional("network", &BotPermissions::network),
        optional("ai", &BotPermissions::ai),
        optional("notify", &BotPermissions::notify),
        optional("email", &BotPermissions::email),
        optional("maxOrdersPerMinute", &BotPermissions::maxOrdersPerMinute),
        optional("readsOtherSymbols", &BotPermissions::readsOtherSymbols));
}

BotBundle BotBundle::fromJson(const Json& j)
{
    // permissions is a nested BotPermissions; timeframes and events are lists of text.
    return decodeFields<BotBundle>(j,
        required("id", &BotBundle::id),
        required("name", &BotBundle::name),
        required("kind", &BotBundle::kind),
        required("bundleId", &BotBundle::bundleId),
        required("version", &BotBundle::version),
        required("author", &BotBundle::author),
        required("description", &BotBundle::description),
        required("permissions", &BotBundle::permissions),
        required("timeframes", &BotBundle::timeframes),
        required("events", &BotBundle::events),
        required("signatureState", &BotBundle::signatureState),
        required("size", &BotBundle::size),
        required("hasSource", &BotBundle::hasSource),
        required("uploadedAt", &BotBundle::uploadedAt));
}

BotBundleList BotBundleList::fromJson(const Json& j)
{
    return decodeFields<BotBundleList>(j,
        required("items", &BotBundleList::items),
        required("total", &BotBundleList::total));
}

BotUpload BotUpload::fromJson(const Json& j)
{
    // bundle is a full nested BotBundle; previousVersion is the only optional key.
    return decodeFields<BotUpload>(j,
        required("bundle", &BotUpload::bundle),
        required("replaced", &BotUpload::replaced),
        optional("previousVersion", &BotUpload::previousVersion));
}

BotOpenPosition BotOpenPosition::fromJson(const Json& j)
{
    return decodeFields<BotOpenPosition>(j,
        required("id", &BotOpenPosition::id),
        required("symbol", &BotOpenPosition::symbol),
        required("side", &BotOpenPosition::side),
        required("volume", &BotOpenPosition::volume));
}

BotRemoval BotRemoval::fromJson(const Json& j)
{
    // instances and openPositions are lists of records decoded in this file; running is a plain
    // count.
    return decodeFields<BotRemoval>(j,
        required("bundle", &BotRemoval::bundle),
        required("instances", &BotRemoval::instances),
        required("running", &BotRemoval::running),
        required("openPositions", &BotRemoval::openPositions),
        required("note", &BotRemoval::note));
}

BotRemoved BotRemoved::fromJson(const Json& j)
{
    // A single required key; the same holds for BotStopped and BotWebhook below.
    return decodeFields<BotRemoved>(j, required("removed", &BotRemoved::removed));
}

BotStopped BotStopped::fromJson(const Json& j)
{
    return decodeFields<BotStopped>(j, required("stopped", &BotStopped::stopped));
}

BotWebhook BotWebhook::fromJson(const Json& j)
{
    return decodeFields<BotWebhook>(j, required("path", &BotWebhook::path));
}

BotRuntimeStatus BotRuntimeStatus::fromJson(const Json& j)
{
    return decodeFields<BotRuntimeStatus>(j,
        required("available", &BotRuntimeStatus::available),
        required("processes", &BotRuntimeStatus::processes),
        required("instances", &BotRuntimeStatus::instances));
}

BotLimits BotLimits::fromJson(const Json& j)
{
    // runtime is a nested BotRuntimeStatus; every key here is required.
    return decodeFields<BotLimits>(j,
        required("bundles", &BotLimits::bundles),
        required("instances", &BotLimits::instances),
        required("storageMb", &BotLimits::storageMb),
        required("ordersPerMinute", &BotLimits::ordersPerMinute),
        required("aiPerDay", &BotLimits::aiPerDay),
        required("blocked", &BotLimits::blocked),
        required("runtime", &BotLimits::runtime));
}

// --- hashing, consistent with operator== ---

size_t qHash(const BotValue& v, size_t seed)
{
    // The variant index is mixed in first, so each kind starts from its own seed before its
    // payload is hashed.
    seed = ::qHash(static_cast<int>(v.value.index()), seed);
    return std::visit(
        [seed](const auto& payload) -> size_t {
            // none has no payload, so its hash is the index-mixed seed alone.
            if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>)
                return seed;
            else
                return detail::hashField(payload, seed); // doubles: 0 and -0 alike
        },
        v.value);
}

// Each overload from here on passes every member that the defaulted operator== compares; hashing a
// member that operator== does not compare would let equal records hash differently, while leaving
// one out only adds collisions.
size_t qHash(const BotInputGroup& g, size_t seed) { return detail::hashFields(seed, g.id, g.label, g.advanced); }

size_t qHash(const BotOption& o, size_t seed) { return detail::hashFields(seed, o.value, o.label); }

size_t qHash(const BotInput& i, size_t seed)
{
    // All sixteen members enter, including the optional bounds, the value and the options list.
    return detail::hashFields(seed, i.name, i.type, i.group, i.label, i.hint, i.min, i.max, i.step, i.required,
                              i.advanced, i.secret, i.value, i.hasValue, i.testOk, i.testError, i.options);
}

size_t qHash(const BotInstance& i, size_t seed)
{
    // All seventeen members enter, in declaration order.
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
    // permissions is hashed through its own qHash overload, so a member added to BotPermissions
    // must be added to that overload too.
    return detail::hashFields(seed, b.id, b.name, b.kind, b.bundleId, b.version, b.author, b.description,
                              b.permissions, b.timeframes, b.events, b.signatureState, b.size, b.hasSource,
                              b.uploadedAt);
}

size_t qHash(const BotOpenPosition& p, size_t seed)
{
    return detail::hashFields(seed, p.id, p.symbol, p.side, p.volume);
}

} // namespace velmo
