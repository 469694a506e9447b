#include "core/Transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

namespace velmo {

Transport::Transport(APIClient& api)
    : m_api(api)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

Transport::~Transport() = default;

QNetworkRequest Transport::build(const QString& path, const QueryItems& query, const QByteArray& accept) const
{
    const QUrl url = url::join(m_api.baseURL(), path, query);
    return url::makeRequest(url, accept, m_api.token());
}

QCoro::Task<QByteArray> Transport::raw(QByteArray method, QString path, CancelTokenPtr cancel)
{
    QNetworkRequest request = build(path, {}, "application/octet-stream");
    const HttpReply reply = co_await url::perform(*m_network, std::move(request), std::move(method), std::nullopt,
                                                  std::move(cancel));
    if (!reply.status)
        throw APIError::http(0);
    if (*reply.status == 401)
        throw APIError::unauthorized();
    if (*reply.status == 200 && !reply.body.isEmpty())
        co_return reply.body;
    throw APIError::http(*reply.status);
}

QCoro::Task<QByteArray> Transport::bytes(QString bundle, CancelTokenPtr cancel)
{
    const QString path = QString::fromLatin1("client/bots/") + url::pathSegment(bundle) + QString::fromLatin1("/bytes");
    co_return co_await raw("GET", path, std::move(cancel));
}

QCoro::Task<std::unique_ptr<EventStream>> Transport::lines(QString path, CancelTokenPtr cancel)
{
    if (!cancel)
        cancel = std::make_shared<CancelToken>();
    cancel->throwIfCancelled();
    QNetworkRequest request = build(path, {}, "text/event-stream");
    // An open stream may stay silent for as long as the server keeps it.
    request.setTransferTimeout(0);
    // The reply is also a child of the network manager, which may be destroyed
    // (with the session) while this waits: it is watched, never owned, until
    // the stream takes it over.
    QPointer<QNetworkReply> reply(m_network->get(request));
    auto dropReply = qScopeGuard([&reply] { delete reply.data(); });

    // Wakes the wait below on headers, the end of the reply or a cancel, one
    // event-loop turn later so nothing resumes inside a signal of the reply.
    Wakeup wake;
    const auto poke = [&wake] { wake.notify(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &wake, poke);
    QObject::connect(reply, &QNetworkReply::finished, &wake, poke);
    QObject::connect(reply, &QObject::destroyed, &wake, poke);
    QObject::connect(cancel.get(), &CancelToken::cancelled, &wake, poke);
    for (;;) {
        if (!reply)
            throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The connection closed."));
        if (cancel->isCancelled()) {
            reply->abort();
            throw CancellationError();
        }
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || reply->isFinished())
            break;
        co_await wake.wait();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw NetworkError(reply->error(), reply->errorString());
        throw APIError::http(0);
    }
    // A refused reply's body is never read; the reply is dropped with it.
    if (status.toInt() == 401)
        throw APIError::unauthorized();
    if (status.toInt() != 200)
        throw APIError::http(status.toInt());
    dropReply.dismiss();
    co_return std::make_unique<EventStream>(std::unique_ptr<QNetworkReply>(reply.data()), std::move(cancel));
}

} // namespace velmo
