/*
 * Implements the API client's request plumbing and named operations. build joins the base URL,
 * path and query, and attaches the token only when auth is asked for. withBody serialises an
 * optional JSON body and sets its Content-Type. transmit performs the request on the owned network
 * manager and rewraps network and cancellation failures as APIError::transport. Most operations
 * assemble query items or a JSON body and go through the header's get, post, patch and del
 * builders, which map the reply with send. candles and unregisterPush build their requests here
 * instead. m_token is read when each request is built.
 */
#include "core/APIClient.h"

#include "core/Graphemes.h"
#include "core/detail/CandleReply.h"
#include "core/detail/OffThread.h"

#include <QNetworkAccessManager>

namespace velmo {

using nlohmann::json;

namespace {

// Counted as user-perceived characters by graphemePrefix, not as UTF-16 units.
constexpr int kMaxCommentCharacters = 120;

// An absent value becomes JSON null rather than being left out, so sl = nullopt gives "sl": null
// and the key is still present.
json number(std::optional<double> value) { return value ? json(*value) : json(nullptr); }

json text(const QString& value) { return value.toStdString(); }

} // namespace

const QUrl& APIClient::defaultBaseURL()
{
    // A function-local static, built once on the first call.
    static const QUrl url(QString::fromLatin1("https://platform.velmo.example"));
    return url;
}

APIClient::APIClient(QUrl baseURL, std::optional<QString> token)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here, where QNetworkAccessManager is a complete type, because the unique_ptr must see
// the full type to delete it.
APIClient::~APIClient() = default;

QNetworkRequest APIClient::build(const QString& path, const QueryItems& query, bool auth) const
{
    const QUrl url = url::join(m_baseURL, path, query);
    // With auth false no token is sent even when one is set. With auth true and no token, nullopt
    // is passed.
    return url::makeRequest(url, "application/json", auth ? m_token : std::nullopt);
}

std::optional<QByteArray> APIClient::withBody(QNetworkRequest& request, const std::optional<json>& body)
{
    // No body means no Content-Type and nullopt, so the request goes without any payload.
    if (!body)
        return std::nullopt;
    QByteArray bytes = encodeBody(*body);
    request.setRawHeader("Content-Type", "application/json");
    return bytes;
}

QCoro::Task<HttpReply> APIClient::transmit(QNetworkRequest request, QByteArray method,
                                           std::optional<QByteArray> body, CancelTokenPtr cancel)
{
    // Both kinds of failure leave as APIError::transport, so callers catch one type.
    try {
        co_return co_await url::perform(*m_network, std::move(request), std::move(method), std::move(body),
                                        std::move(cancel));
    } catch (const NetworkError& error) {
        throw APIError::transport(error);
    } catch (const CancellationError& error) {
        throw APIError::transport(error);
    }
}

QString APIClient::commentText(const QString& comment)
{
    // Trimming comes before the cut, so outer spaces do not use up the 120; "  hi  " becomes "hi".
    return graphemePrefix(comment.trimmed(), kMaxCommentCharacters);
}

json APIClient::ladderJson(const std::vector<TpLevel>& tps)
{
    // An empty ladder gives [] rather than null.
    json ladder = json::array();
    for (const TpLevel& level : tps)
        ladder.push_back(level.toJson());
    return ladder;
}

QCoro::Task<BrokersResponse> APIClient::brokers(QString query, int limit, CancelTokenPtr cancel)
{
    QueryItems items{{QString::fromLatin1("q"), query}, {QString::fromLatin1("limit"), QString::number(limit)}};
    co_return co_await get<BrokersResponse>(QString::fromLatin1("/client/brokers"), std::move(items), false,
                                            std::move(cancel));
}

QCoro::Task<LoginResponse> APIClient::login(QString login, QString password, std::optional<QString> server,
                                            CancelTokenPtr cancel)
{
    json body{{"login", text(login)}, {"password", text(password)}};
    // An empty server is left out, just like an absent one.
    if (server && !server->isEmpty())
        body["server"] = text(*server);
    co_return co_await post<LoginResponse>(QString::fromLatin1("/client/login"), std::move(body), false, std::move(cancel));
}

QCoro::Task<std::vector<Candle>> APIClient::candles(QString symbol, Timeframe tf, std::optional<std::int64_t> since,
                                                    CancelTokenPtr cancel)
{
    // The timeframe travels as its length in minutes; since is added only when given.
    QueryItems query{{QString::fromLatin1("symbol"), symbol}, {QString::fromLatin1("tf"), QString::number(minutes(tf))}};
    if (since)
        query.push_back({QString::fromLatin1("since"), QString::number(*since)});
    QNetworkRequest request = build(QString::fromLatin1("/client/candles"), query, true);
    // transmit is used directly instead of send because this reply is mapped by mapCandleReply,
    // not the client reply mapping.
    const HttpReply reply = co_await transmit(std::move(request), "GET", std::nullopt, std::move(cancel));
    // A long history is megabytes of JSON: it is decoded off the window's thread.
    QCoro::Task<std::vector<Candle>> decoding =
        detail::offThread([reply] { return detail::mapCandleReply(reply); });
    co_return co_await std::move(decoding);
}

QCoro::Task<void> APIClient::changePassword(QString current, QString next, CancelTokenPtr cancel)
{
    json body{{"current", text(current)}, {"next", text(next)}};
    // The reply is mapped as VoidPayload and its data dropped.
    co_await post<VoidPayload>(QString::fromLatin1("/client/password"), std::move(body), true, std::move(cancel));
}

QCoro::Task<void> APIClient::registerPush(QString token, QString platform, CancelTokenPtr cancel)
{
    json body{{"token", text(token)}, {"platform", text(platform)}};
    co_await post<VoidPayload>(QString::fromLatin1("/client/push/register"), std::move(body), true,
                               std::move(cancel));
}

QCoro::Task<void> APIClient::unregisterPush(QString token, CancelTokenPtr cancel)
{
    // The DELETE builder has no query, so this one is built here; the client's
    // token is read now, not when the operation was called.
    const QueryItems items{{QString::fromLatin1("token"), token}};
    QNetworkRequest request = build(QString::fromLatin1("/client/push/register"), items, true);
    co_await send<VoidPayload>(std::move(request), "DELETE", std::nullopt, std::move(cancel));
}

QCoro::Task<AccountState> APIClient::placeMarketOrder(QString symbol, QString side, double volume,
                                                      std::optional<double> sl, std::optional<double> tp,
                                                      std::optional<double> trailDistance,
                                                      std::optional<std::vector<TpLevel>> tps,
                                                      std::optional<QString> comment, CancelTokenPtr cancel)
{
    json body{{"symbol", text(symbol)}, {"side", text(side)}, {"volume", volume}};
    if (sl)
        body["sl"] = *sl;
    if (tp)
        body["tp"] = *tp;
    if (trailDistance)
        body["trailDistance"] = *trailDistance;
    // An empty ladder is left out here, while the modify bodies send [] when an empty ladder is
    // given.
    if (tps && !tps->empty())
        body["tps"] = ladderJson(*tps);
    // A comment that trims to nothing is not sent at all.
    if (comment) {
        const QString cut = commentText(*comment);
        if (!cut.isEmpty())
            body["comment"] = text(cut);
    }
    co_return co_await post<AccountState>(QString::fromLatin1("/client/orders"), std::move(body), true, std::move(cancel));
}

QCoro::Task<AccountState> APIClient::closePosition(std::int64_t id, std::optional<double> volume,
                                                   CancelTokenPtr cancel)
{
    std::optional<json> body;
    // Without a volume the POST carries no body and no Content-Type; volume 0.5 gives {"volume":
    // 0.5}.
    if (volume)
        body = json::object({{"volume", *volume}});
    co_return co_await post<AccountState>(QString::fromLatin1("/client/positions/%1/close").arg(id), std::move(body), true,
                                          std::move(cancel));
}

QCoro::Task<AccountState> APIClient::modifyPosition(std::int64_t id, std::optional<double> sl,
                                                    std::optional<double> tp, std::optional<double> trailDistance,
                                                    std::optional<std::vector<TpLevel>> tps,
                                                    std::optional<QString> comment, CancelTokenPtr cancel)
{
    // All three keys are always sent, with null for the absent ones.
    json body{{"sl", number(sl)}, {"tp", number(tp)}, {"trailDistance", number(trailDistance)}};
    if (tps)
        body["tps"] = ladderJson(*tps);
    // Unlike placeMarketOrder, a comment that trims to nothing is still sent, as "".
    if (comment)
        body["comment"] = text(commentText(*comment));
    co_return co_await patch<AccountState>(QString::fromLatin1("/client/positions/%1").arg(id), std::move(body),
                                           std::move(cancel));
}

QCoro::Task<AccountState> APIClient::modifyPending(std::int64_t id, double price, std::optional<double> sl,
                                                   std::optional<double> tp, std::optional<std::vector<TpLevel>> tps,
                                                   std::optional<QString> comment, CancelTokenPtr cancel)
{
    // price is always sent; sl and tp become null when absent.
    json body{{"price", price}, {"sl", number(sl)}, {"tp", number(tp)}};
    if (tps)
        body["tps"] = ladderJson(*tps);
    if (comment)
        body["comment"] = text(commentText(*comment));
    co_return co_await patch<AccountState>(QString::fromLatin1("/client/pending/%1").arg(id), std::move(body),
                                           std::move(cancel));
}

QCoro::Task<AccountState> APIClient::cancelPending(std::int64_t id, CancelTokenPtr cancel)
{
    // del authenticates whenever a token is set.
    co_return co_await del<AccountState>(QString::fromLatin1("/client/pending/%1").arg(id), std::move(cancel));
}

QCoro::Task<void> APIClient::deleteAlert(std::int64_t id, CancelTokenPtr cancel)
{
    // The reply's data must be a truth value; which one does not matter.
    co_await del<bool>(QString::fromLatin1("/client/alerts/%1").arg(id), std::move(cancel));
}

} // namespace velmo
