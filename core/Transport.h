#pragma once
// The general HTTP transport: the bots API, raw bundle bytes, the event
// streams and the few platform requests that do not go through APIClient.
//
// It shares the API client's base URL and reads its token afresh for every
// request, so it follows sign-in and sign-out untold. Its reply decoder
// differs from the client's (see mapTransportReply), and failures of the
// network pass through unwrapped: NetworkError, CancellationError (a cancelled
// token) and BodyEncodingError reach the caller as they are; test for
// cancellation with isCancellationError().
#include "core/APIClient.h"
#include "core/BotRequests.h"
#include "core/Envelope.h"
#include "core/EventStream.h"
#include "core/TaskHandle.h"
#include "core/UrlRequest.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmo {

class Transport {
public:
    explicit Transport(APIClient& api);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // The generic request. `path` is relative to the base URL ("client/bots/limits").
    // A `json` body goes out as "application/json", `bytes` as
    // "application/octet-stream"; bytes win if both are given.
    template <class T>
    QCoro::Task<T> call(QByteArray method, QString path, QueryItems query = {},
                        std::optional<nlohmann::json> json = std::nullopt,
                        std::optional<QByteArray> bytes = std::nullopt, CancelTokenPtr cancel = {})
    {
        QNetworkRequest request = build(path, query, "application/json");
        std::optional<QByteArray> body;
        if (json) {
            body = encodeBody(*json);
            request.setRawHeader("Content-Type", "application/json");
        }
        if (bytes) {
            body = std::move(*bytes);
            request.setRawHeader("Content-Type", "application/octet-stream");
        }
        const HttpReply reply = co_await url::perform(*m_network, std::move(request), std::move(method),
                                                      std::move(body), std::move(cancel));
        co_return mapTransportReply<T>(reply);
    }

    // The reply body itself: 200 with at least one byte; 401 is unauthorized,
    // anything else APIError::http.
    QCoro::Task<QByteArray> raw(QByteArray method, QString path, CancelTokenPtr cancel = {});
    // A compiled bundle's bytes: GET "client/bots/<id>/bytes".
    QCoro::Task<QByteArray> bytes(QString bundle, CancelTokenPtr cancel = {});

    // Opens a server-sent event stream; returns once a 200 reply's headers
    // arrived. Throws APIError::badURL, NetworkError, CancellationError,
    // APIError::unauthorized (401) or APIError::http (any other status).
    QCoro::Task<std::unique_ptr<EventStream>> lines(QString path, CancelTokenPtr cancel = {});

    // --- the bots API; ids become one percent-encoded path segment, an empty id is badURL.
    // Each reply is decoded whole, so one of the wrong shape fails with APIError::decoding.

    QCoro::Task<BotBundleList> bundles(QString query, QString kind, CancelTokenPtr cancel = {});
    QCoro::Task<BotInstanceList> instances(QString query, CancelTokenPtr cancel = {});
    QCoro::Task<BotLimits> limits(CancelTokenPtr cancel = {});
    QCoro::Task<BotUpload> upload(QByteArray bundle, CancelTokenPtr cancel = {});
    QCoro::Task<void> deleteBundle(QString bundle, CancelTokenPtr cancel = {});
    QCoro::Task<BotRemoval> removal(QString bundle, CancelTokenPtr cancel = {});
    QCoro::Task<BotInstance> configure(QString botId, QString name, QString symbol, QString timeframe,
                                       nlohmann::json inputs, CancelTokenPtr cancel = {});
    QCoro::Task<BotInstanceDetail> instance(QString instance, CancelTokenPtr cancel = {});
    QCoro::Task<BotJournal> journal(QString instance, QString level, std::optional<std::int64_t> cursor,
                                    CancelTokenPtr cancel = {});
    QCoro::Task<BotStats> stats(QString instance, CancelTokenPtr cancel = {});
    QCoro::Task<BotInstanceDetail> save(QString instance, std::optional<QString> name, std::optional<QString> symbol,
                                        std::optional<QString> timeframe, nlohmann::json inputs,
                                        CancelTokenPtr cancel = {});
    QCoro::Task<BotInstance> start(QString instance, CancelTokenPtr cancel = {});
    QCoro::Task<BotInstance> stop(QString instance, CancelTokenPtr cancel = {});
    QCoro::Task<void> deleteInstance(QString instance, CancelTokenPtr cancel = {});
    QCoro::Task<BotWebhook> webhook(QString instance, CancelTokenPtr cancel = {});

    // The API client whose base URL and token every request uses.
    const APIClient& api() const { return m_api; }

private:
    QNetworkRequest build(const QString& path, const QueryItems& query, const QByteArray& accept) const;

    APIClient& m_api;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace velmo
