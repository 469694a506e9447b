#include "core/UrlRequest.h"

#include "core/EventStream.h"
#include "core/Reachability.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QIODevice>
#include <QPointer>
#include <QScopeGuard>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace velmo::url {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Error codes Qt derives from an HTTP status: the reply itself arrived.
bool isStatusError(QNetworkReply::NetworkError code)
{
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || code == QNetworkReply::ProtocolInvalidOperationError
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// Deleting a reply from inside its own finished() signal is unsafe; the
// coroutine may be resumed from there. The reply is also its manager's child
// and goes with it, so it is watched, never owned outright.
void dropReply(const QPointer<QNetworkReply>& reply)
{
    if (!reply)
        return;
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

// The body of a request that must reach the server at most once. Qt's HTTP
// channel silently sends a request again when the connection drops before the
// reply's head is complete, but only after rewinding the body; this body
// cannot be rewound, so the channel fails the reply (ContentReSendError)
// instead of sending it twice. Sequential with a known length, so the network
// stack streams it rather than copying it into a buffer it could rewind.
class SendOnceBody final : public QIODevice {
public:
    SendOnceBody(QByteArray data, QObject* parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_data.size()) - m_read);
        if (count <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(data, m_data.constData() + m_read, std::size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

bool isIdempotent(const QByteArray& method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

bool isAcceptableBaseURL(const QUrl& base)
{
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment()
        || !base.userInfo().isEmpty())
        return false;
    const QString scheme = base.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(base.host()));
}

QString pathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw APIError::badURL();
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl join(const QUrl& base, const QString& path, const QueryItems& query)
{
    if (!isAcceptableBaseURL(base))
        throw APIError::badURL();
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);

    QUrl url = base;
    url.setPath(basePath + QLatin1Char('/') + relative, QUrl::TolerantMode);
    if (!query.empty()) {
        QByteArray encoded;
        for (const QueryItem& item : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(item.name) + '=' + QUrl::toPercentEncoding(item.value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    if (!url.isValid())
        throw APIError::badURL();
    return url;
}

namespace {
std::atomic<int> idleTimeout{kIdleTimeoutMs};
} // namespace

int idleTimeoutMs() { return idleTimeout.load(std::memory_order_relaxed); }
void setIdleTimeoutMs(int ms) { idleTimeout.store(ms, std::memory_order_relaxed); }

QNetworkRequest makeRequest(const QUrl& url, const QByteArray& accept, const std::optional<QString>& token)
{
    QNetworkRequest request(url);
    // The bearer token never follows a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(idleTimeoutMs());
    request.setRawHeader("Accept", accept);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<void> awaitConnectivity(QUrl url, CancelTokenPtr cancel, int timeoutMs)
{
    if (!cancel)
        cancel = std::make_shared<CancelToken>();
    cancel->throwIfCancelled();
    QPointer<ReachabilitySource> source = ReachabilitySource::current();
    if (!source || isLoopbackHost(url.host()) || !source->isDisconnected())
        co_return;
    Wakeup wake;
    const auto poke = [&wake] { wake.notify(); };
    QObject::connect(source, &ReachabilitySource::reachabilityChanged, &wake, poke);
    QObject::connect(cancel.get(), &CancelToken::cancelled, &wake, poke);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wake, poke);
    deadline.start(timeoutMs);
    for (;;) {
        cancel->throwIfCancelled();
        if (!source || !source->isDisconnected())
            co_return;
        if (!deadline.isActive())
            throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."), false);
        co_await wake.wait();
    }
}

QCoro::Task<HttpReply> perform(QNetworkAccessManager& network, QNetworkRequest request, QByteArray method,
                               std::optional<QByteArray> body, CancelTokenPtr cancel)
{
    if (!cancel)
        cancel = std::make_shared<CancelToken>();
    cancel->throwIfCancelled();
    // Offline, the request waits for the network within its own time-out.
    QElapsedTimer waited;
    waited.start();
    co_await awaitConnectivity(request.url(), cancel, kRequestTimeoutMs);
    const int remainingMs = std::max(1, kRequestTimeoutMs - int(waited.elapsed()));
    // A body-less POST, PUT or PATCH still says "Content-Length: 0": some
    // servers refuse those methods without a length.
    const bool mayCarryBody = method == "POST" || method == "PUT" || method == "PATCH";
    if (!body && mayCarryBody)
        body = QByteArray("");
    QNetworkReply* sent = nullptr;
    if (isIdempotent(method)) {
        sent = body ? network.sendCustomRequest(request, method, *body) : network.sendCustomRequest(request, method);
    } else {
        // Every resend in the HTTP/1 channel rewinds the body first, so a body
        // that cannot rewind (an empty one for a DELETE) is what keeps the
        // request from reaching the platform twice. HTTP/2 is left out: these
        // few requests take the path whose behaviour on a cut is known.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Otherwise the manager copies a sequential body into a rewindable buffer.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body ? body->size() : 0));
        auto* once = new SendOnceBody(body.value_or(QByteArray()), nullptr);
        sent = network.sendCustomRequest(request, method, once);
        once->setParent(sent);
    }
    const QPointer<QNetworkReply> r(sent);
    const auto drop = qScopeGuard([&r] { dropReply(r); });
    bool timedOut = false;
    bool tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [r, &timedOut] {
        timedOut = true;
        r->abort();
    });
    deadline.start(remainingMs);
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [r, &tooLarge](qint64 received, qint64 total) {
        if (!tooLarge && (received > kMaxReplyBytes || total > kMaxReplyBytes)) {
            tooLarge = true;
            r->abort();
        }
    });

    co_await awaitReply(cancel, r);
    deadline.stop();

    const QNetworkReply::NetworkError error = r->error();
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge)
        throw NetworkError(QNetworkReply::UnknownContentError, QStringLiteral("The reply is too large."));
    // Not ours to cancel and not the deadline: the idle transfer time-out aborted it.
    if (timedOut || error == QNetworkReply::OperationCanceledError)
        throw NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    // The channel wanted to send the request again after losing the connection
    // and was refused: to the caller the connection was lost before the reply.
    if (error == QNetworkReply::ContentReSendError)
        throw NetworkError(QNetworkReply::RemoteHostClosedError,
                           QStringLiteral("The connection closed before the reply arrived."));
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error)))
        throw NetworkError(error, r->errorString());
    co_return HttpReply{status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt, r->readAll()};
}

} // namespace velmo::url
