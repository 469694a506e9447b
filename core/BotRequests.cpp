// The bots requests of Transport.
#include "core/Transport.h"

namespace velmo {

using nlohmann::json;

namespace {

// Query key shared by the listing requests: bundles and instances ask for 100 records, journal for
// 200.
const QString kLimit = QString::fromLatin1("limit");

// Builds "client/bots/" plus the id passed through url::pathSegment, then the suffix appended
// exactly as given, such as "/removal".
QString botsPath(const QString& id, const char* suffix = "")
{
    return QString::fromLatin1("client/bots/") + url::pathSegment(id) + QLatin1String(suffix);
}

// Same shape under "client/bot-instances/"; every per-instance request below builds its path here.
QString instancePath(const QString& id, const char* suffix = "")
{
    return QString::fromLatin1("client/bot-instances/") + url::pathSegment(id) + QLatin1String(suffix);
}

// Converts through std::string, so the JSON string holds the UTF-8 form that toStdString yields.
json jsonText(const QString& value) { return value.toStdString(); }

} // namespace

// GET "client/bots" with limit 100. The q and kind filters are added only when non-empty, so an
// empty filter sends no key at all. Across these calls the fourth argument carries a JSON body (as
// configure passes) and the fifth raw bytes (as upload passes); both are empty here.
QCoro::Task<BotBundleList> Transport::bundles(QString query, QString kind, CancelTokenPtr cancel)
{
    QueryItems items{{kLimit, QString::fromLatin1("100")}};
    if (!query.isEmpty())
        items.push_back({QString::fromLatin1("q"), query});
    if (!kind.isEmpty())
        items.push_back({QString::fromLatin1("kind"), kind});
    co_return co_await call<BotBundleList>("GET", QString::fromLatin1("client/bots"), std::move(items), std::nullopt,
                                           std::nullopt, std::move(cancel));
}

// Like bundles, but with only the q filter.
QCoro::Task<BotInstanceList> Transport::instances(QString query, CancelTokenPtr cancel)
{
    QueryItems items{{kLimit, QString::fromLatin1("100")}};
    if (!query.isEmpty())
        items.push_back({QString::fromLatin1("q"), query});
    co_return co_await call<BotInstanceList>("GET", QString::fromLatin1("client/bot-instances"), std::move(items),
                                             std::nullopt, std::nullopt, std::move(cancel));
}

// No query items: an empty list is passed instead of the limit.
QCoro::Task<BotLimits> Transport::limits(CancelTokenPtr cancel)
{
    co_return co_await call<BotLimits>("GET", QString::fromLatin1("client/bots/limits"), {}, std::nullopt,
                                       std::nullopt, std::move(cancel));
}

// The bundle goes in the raw-bytes slot, not as a JSON body.
QCoro::Task<BotUpload> Transport::upload(QByteArray bundle, CancelTokenPtr cancel)
{
    co_return co_await call<BotUpload>("POST", QString::fromLatin1("client/bots"), {}, std::nullopt, std::move(bundle),
                                       std::move(cancel));
}

// The reply is decoded as BotRemoved and then dropped, so the caller learns only success or the
// exception that call throws.
QCoro::Task<void> Transport::deleteBundle(QString bundle, CancelTokenPtr cancel)
{
    const QString path = botsPath(bundle);
    co_await call<BotRemoved>("DELETE", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// GET ".../removal" under the bundle's path; nothing is sent but the path.
QCoro::Task<BotRemoval> Transport::removal(QString bundle, CancelTokenPtr cancel)
{
    const QString path = botsPath(bundle, "/removal");
    co_return co_await call<BotRemoval>("GET", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// All four text fields are always sent, empty ones as empty strings, and inputs is passed through
// unchanged.
QCoro::Task<BotInstance> Transport::configure(QString botId, QString name, QString symbol, QString timeframe,
                                              json inputs, CancelTokenPtr cancel)
{
    json body{{"botId", jsonText(botId)},
              {"name", jsonText(name)},
              {"symbol", jsonText(symbol)},
              {"timeframe", jsonText(timeframe)},
              {"inputs", std::move(inputs)}};
    co_return co_await call<BotInstance>("POST", QString::fromLatin1("client/bot-instances"), {}, std::move(body),
                                         std::nullopt, std::move(cancel));
}

QCoro::Task<BotInstanceDetail> Transport::instance(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance);
    co_return co_await call<BotInstanceDetail>("GET", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// Level is omitted when empty. The cursor is sent in decimal only when present; for example, 42
// becomes "cursor=42".
QCoro::Task<BotJournal> Transport::journal(QString instance, QString level, std::optional<std::int64_t> cursor,
                                     CancelTokenPtr cancel)
{
    const QString path = instancePath(instance, "/journal");
    QueryItems items{{kLimit, QString::fromLatin1("200")}};
    if (!level.isEmpty())
        items.push_back({QString::fromLatin1("level"), level});
    if (cursor)
        items.push_back({QString::fromLatin1("cursor"), QString::number(*cursor)});
    co_return co_await call<BotJournal>("GET", path, std::move(items), std::nullopt, std::nullopt, std::move(cancel));
}

QCoro::Task<BotStats> Transport::stats(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance, "/stats");
    co_return co_await call<BotStats>("GET", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// inputs is always in the PATCH body. Each optional field is added only when set, so a field left
// unset is absent rather than null. For example, passing only a name gives {"inputs": …, "name":
// …}.
QCoro::Task<BotInstanceDetail> Transport::save(QString instance, std::optional<QString> name,
                                               std::optional<QString> symbol, std::optional<QString> timeframe,
                                               json inputs, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance);
    json body{{"inputs", std::move(inputs)}};
    if (name)
        body["name"] = jsonText(*name);
    if (symbol)
        body["symbol"] = jsonText(*symbol);
    if (timeframe)
        body["timeframe"] = jsonText(*timeframe);
    co_return co_await call<BotInstanceDetail>("PATCH", path, {}, std::move(body), std::nullopt, std::move(cancel));
}

// POST with no body; the reply is decoded as a BotInstance.
QCoro::Task<BotInstance> Transport::start(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance, "/start");
    co_return co_await call<BotInstance>("POST", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// Same as start, with the "/stop" suffix.
QCoro::Task<BotInstance> Transport::stop(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance, "/stop");
    co_return co_await call<BotInstance>("POST", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// Like deleteBundle: the BotRemoved reply is discarded.
QCoro::Task<void> Transport::deleteInstance(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance);
    co_await call<BotRemoved>("DELETE", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

// POST with no body to the instance's "/webhook" path.
QCoro::Task<BotWebhook> Transport::webhook(QString instance, CancelTokenPtr cancel)
{
    const QString path = instancePath(instance, "/webhook");
    co_return co_await call<BotWebhook>("POST", path, {}, std::nullopt, std::nullopt, std::move(cancel));
}

} // namespace velmo
