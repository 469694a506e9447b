#pragma once
// The terminal's client of the platform HTTP API. Four request builders (get,
// post, patch, del) and one reply mapping (send) serve every request, with
// the named operations on top. Every failure is an APIError, except a body
// that cannot be serialised (BodyEncodingError, thrown before sending).
//
// Requests are coroutines on the calling (main) thread; Qt's network stack
// does the I/O without blocking it. Each takes an optional CancelToken:
// cancelling it aborts the request, which then fails with
// APIError::transport whose isCancellation() holds. The token is copied into
// each request when it is built, so a request in flight keeps its header.
#include "core/AccountState.h"
#include "core/Envelope.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"
#include "core/TaskHandle.h"
#include "core/Timeframe.h"
#include "core/UrlRequest.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace velmo {

class APIClient {
public:
    // The platform's web host over https, with no path.
    static const QUrl& defaultBaseURL();

    // A base URL that is neither https nor http on a loopback host makes every
    // request fail with APIError::badURL (nothing is sent).
    explicit APIClient(QUrl baseURL, std::optional<QString> token = std::nullopt);
    ~APIClient();
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    const QUrl& baseURL() const { return m_baseURL; }
    // Written on the main thread only (sign-in, restore, sign-out).
    const std::optional<QString>& token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // --- the builders; paths are absolute, as "/client/state" ---

    template <class T>
    QCoro::Task<T> get(QString path, QueryItems query, bool auth, CancelTokenPtr cancel = {})
    {
        QNetworkRequest request = build(path, query, auth);
        co_return co_await send<T>(std::move(request), "GET", std::nullopt, std::move(cancel));
    }

    // Without a body: no "Content-Type" and no body at all.
    template <class T>
    QCoro::Task<T> post(QString path, std::optional<nlohmann::json> body, bool auth, CancelTokenPtr cancel = {})
    {
        QNetworkRequest request = build(path, {}, auth);
        const std::optional<QByteArray> bytes = withBody(request, body);
        co_return co_await send<T>(std::move(request), "POST", bytes, std::move(cancel));
    }

    // Authenticated whenever a token is set.
    template <class T>
    QCoro::Task<T> patch(QString path, std::optional<nlohmann::json> body, CancelTokenPtr cancel = {})
    {
        QNetworkRequest request = build(path, {}, true);
        const std::optional<QByteArray> bytes = withBody(request, body);
        co_return co_await send<T>(std::move(request), "PATCH", bytes, std::move(cancel));
    }

    // The DELETE builder (`delete` is taken by the language). Authenticated whenever a token is set.
    template <class T>
    QCoro::Task<T> del(QString path, CancelTokenPtr cancel = {})
    {
        QNetworkRequest request = build(path, {}, true);
        co_return co_await send<T>(std::move(request), "DELETE", std::nullopt, std::move(cancel));
    }

    // Sends a finished request and applies the reply mapping.
    template <class T>
    QCoro::Task<T> send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                        CancelTokenPtr cancel = {})
    {
        const HttpReply reply = co_await transmit(std::move(request), std::move(method), std::move(body),
                                                  std::move(cancel));
        co_return mapClientReply<T>(reply);
    }

    // --- the named operations ---

    QCoro::Task<BrokersResponse> brokers(QString query, int limit, CancelTokenPtr cancel = {});
    QCoro::Task<LoginResponse> login(QString login, QString password, std::optional<QString> server,
                                     CancelTokenPtr cancel = {});
    QCoro::Task<std::vector<Candle>> candles(QString symbol, Timeframe tf, std::optional<std::int64_t> since,
                                             CancelTokenPtr cancel = {});
    QCoro::Task<void> changePassword(QString current, QString next, CancelTokenPtr cancel = {});
    QCoro::Task<void> registerPush(QString token, QString platform, CancelTokenPtr cancel = {});
    QCoro::Task<void> unregisterPush(QString token, CancelTokenPtr cancel = {});
    QCoro::Task<AccountState> placeMarketOrder(QString symbol, QString side, double volume, std::optional<double> sl,
                                               std::optional<double> tp, std::optional<double> trailDistance,
                                               std::optional<std::vector<TpLevel>> tps,
                                               std::optional<QString> comment, CancelTokenPtr cancel = {});
    QCoro::Task<AccountState> closePosition(std::int64_t id, std::optional<double> volume,
                                            CancelTokenPtr cancel = {});
    QCoro::Task<AccountState> modifyPosition(std::int64_t id, std::optional<double> sl, std::optional<double> tp,
                                             std::optional<double> trailDistance,
                                             std::optional<std::vector<TpLevel>> tps,
                                             std::optional<QString> comment, CancelTokenPtr cancel = {});
    QCoro::Task<AccountState> modifyPending(std::int64_t id, double price, std::optional<double> sl,
                                            std::optional<double> tp, std::optional<std::vector<TpLevel>> tps,
                                            std::optional<QString> comment, CancelTokenPtr cancel = {});
    QCoro::Task<AccountState> cancelPending(std::int64_t id, CancelTokenPtr cancel = {});
    QCoro::Task<void> deleteAlert(std::int64_t id, CancelTokenPtr cancel = {});

    // A comment as order bodies carry it: trimmed at both ends, then at most
    // 120 user-perceived characters. Empty when nothing is left.
    static QString commentText(const QString& comment);
    // A take-profit ladder as a JSON array of {"price", "volume"} objects.
    static nlohmann::json ladderJson(const std::vector<TpLevel>& tps);

private:
    // Steps 1 to 7 and 9 of building: URL, time-outs, "Accept", bearer token by `auth`.
    QNetworkRequest build(const QString& path, const QueryItems& query, bool auth) const;
    // Sets "Content-Type" and serialises `body` when there is one.
    static std::optional<QByteArray> withBody(QNetworkRequest& request, const std::optional<nlohmann::json>& body);
    // Performs the request; failures of the network become APIError::transport.
    QCoro::Task<HttpReply> transmit(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                                    CancelTokenPtr cancel);

    QUrl m_baseURL;
    std::optional<QString> m_token;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace velmo
