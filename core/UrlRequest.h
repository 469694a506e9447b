#pragma once
// Building and performing the platform's HTTP requests, shared by APIClient
// and Transport: URL joining with safe encoding, the base-URL rule, time-outs,
// size bounds and the distinction between a reply and a network failure.
#include "core/APIError.h"
#include "core/TaskHandle.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace velmo {

struct QueryItem {
    QString name;
    QString value;
};
using QueryItems = std::vector<QueryItem>;

// What came back from the server: the HTTP status (none when the response was
// not an HTTP response) and the whole body.
struct HttpReply {
    std::optional<int> status;
    QByteArray body;
};

namespace url {

inline constexpr int kRequestTimeoutMs = 60'000; // the whole request
inline constexpr int kIdleTimeoutMs = 30'000;    // no bytes moving

// The idle time-out requests built from now on get: kIdleTimeoutMs unless a
// test has set a shorter one to reach a time-out without waiting for it.
int idleTimeoutMs();
void setIdleTimeoutMs(int ms);
// A reply body larger than this fails the request instead of filling memory.
inline constexpr qint64 kMaxReplyBytes = qint64(64) << 20;

// https anywhere; plain http only for loopback hosts (the simulator). A base
// URL carries no query, fragment or user info.
bool isAcceptableBaseURL(const QUrl& base);

// One path segment with everything outside the unreserved set percent-encoded,
// so an id can never add a segment, a query or a fragment. Empty, "." and ".."
// are refused with APIError::badURL.
QString pathSegment(const QString& id);

// base + "/" + path (the base's own path kept in front; one slash between),
// with the query items fully percent-encoded ("+" included) in the given
// order; no "?" without items. Throws APIError::badURL when the base is not
// acceptable or the result is not a valid URL.
QUrl join(const QUrl& base, const QString& path, const QueryItems& query = {});

// A request with the 60-second deadline handled by perform(), the idle
// time-out, same-origin redirects only, "Accept" and, with a token, the
// bearer "Authorization" header.
QNetworkRequest makeRequest(const QUrl& url, const QByteArray& accept, const std::optional<QString>& token);

// Returns once the network is not known to be down: at once for a loopback
// host or without a reachability source, else when the source stops saying
// Disconnected. Throws NetworkError (time-out) after `timeoutMs` and
// CancellationError when `cancel` fires.
QCoro::Task<void> awaitConnectivity(QUrl url, CancelTokenPtr cancel, int timeoutMs);

// GET, HEAD, OPTIONS and TRACE: requests the network stack may send again.
bool isIdempotent(const QByteArray& method);

// Sends the request and reads the whole reply, first waiting (within the
// request's time-out) while the network is known to be down. Any other method reaches the
// server at most once: a connection lost before the reply is a NetworkError,
// never a silent second request. Throws NetworkError when the
// request did not complete (no connection, time-out, cut connection, reply too
// large) and CancellationError when `cancel` fired. An HTTP error status is a
// reply, not a failure.
QCoro::Task<HttpReply> perform(QNetworkAccessManager& network, QNetworkRequest request, QByteArray method,
                               std::optional<QByteArray> body, CancelTokenPtr cancel);

} // namespace url
} // namespace velmo
