#include "core/UrlRequest.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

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
// coroutine may be resumed from there.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace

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

QNetworkRequest makeRequest(const QUrl& url, const QByteArray& accept, const std::optional<QString>& token)
{
    QNetworkRequest request(url);
    // The bearer token never follows a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setRawHeader("Accept", accept);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<HttpReply> perform(QNetworkAccessManager& network, QNetworkRequest request, QByteArray method,
                               std::optional<QByteArray> body, CancelTokenPtr cancel)
{
    if (!cancel)
        cancel = std::make_shared<CancelToken>();
    cancel->throwIfCancelled();
    // A body-less POST, PUT or PATCH still says "Content-Length: 0": some
    // servers refuse those methods without a length.
    const bool mayCarryBody = method == "POST" || method == "PUT" || method == "PATCH";
    if (!body && mayCarryBody)
        body = QByteArray("");
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(body ? network.sendCustomRequest(request, method, *body)
                                                            : network.sendCustomRequest(request, method));
    QNetworkReply* const r = reply.get();
    bool timedOut = false;
    bool tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [r, &timedOut] {
        timedOut = true;
        r->abort();
    });
    deadline.start(kRequestTimeoutMs);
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
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error)))
        throw NetworkError(error, r->errorString());
    co_return HttpReply{status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt, r->readAll()};
}

} // namespace velmo::url
