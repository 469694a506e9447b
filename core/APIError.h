#pragma once
// The failure type of every platform request, and the failures it wraps.
//
// APIError is thrown as an exception. Its description is what the trader
// sees, so the texts are fixed. `isCancellationError` tells whether any caught
// failure (APIError or not) only records that the awaiting work was
// cancelled; background work asks it first and shows nothing for those.
#include "core/CancellationError.h"
#include "core/DecodingError.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace velmo {

// A request that did not complete at the network layer (no connection,
// time-out, aborted reply). The general transport passes it through
// unchanged; the API client wraps it in APIError::transport.
class NetworkError : public std::exception {
public:
    // `sent` is false when the request is known never to have left (the
    // network stayed down): such a failure cannot have changed anything.
    NetworkError(QNetworkReply::NetworkError code, QString message, bool sent = true);

    QNetworkReply::NetworkError code() const { return m_code; }
    // The network layer's own description (QNetworkReply::errorString()).
    const QString& message() const { return m_message; }
    // An aborted reply: the network layer's form of a cancellation.
    bool isCancelled() const { return m_code == QNetworkReply::OperationCanceledError; }
    // Whether the request may have reached the server before it failed: not
    // for a connection that was never made (refused, no such host, TLS).
    bool mayHaveReachedServer() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
    QByteArray m_what;
    bool m_sent = true;
};

class APIError : public std::exception {
public:
    enum class Kind { transport, http, server, maintenance, decoding, badURL, unauthorized, empty };

    // The request did not complete; `underlying` is the failure the network
    // layer or the awaiting task raised (NetworkError, CancellationError, ...).
    static APIError transport(std::exception_ptr underlying);
    static APIError transport(const NetworkError& underlying);
    static APIError transport(const CancellationError& underlying);
    static APIError http(int status);
    // `status` is the reply's HTTP status where the caller keeps it (0 otherwise).
    static APIError server(QString message, int status = 0);
    static APIError maintenance(QString message);
    // `underlying` is kept for debugging and never shown.
    static APIError decoding(std::exception_ptr underlying);
    static APIError decoding(const DecodingError& underlying);
    static APIError badURL();
    static APIError unauthorized();
    static APIError empty();

    Kind kind() const { return m_kind; }
    // The status of `http`, and of `server` when given; 0 otherwise.
    int status() const { return m_status; }
    // The message of `server` and `maintenance`; empty for every other kind.
    const QString& message() const { return m_message; }
    // The wrapped failure of `transport` and `decoding`; null otherwise.
    const std::exception_ptr& underlying() const { return m_underlying; }

    // The user-visible text; never empty except for `server` with an empty message.
    QString errorDescription() const;
    bool isCancellation() const;

    // errorDescription() in UTF-8.
    const char* what() const noexcept override { return m_what.constData(); }

private:
    APIError(Kind kind, int status, QString message, std::exception_ptr underlying);

    Kind m_kind;
    int m_status = 0;
    QString m_message;
    std::exception_ptr m_underlying;
    QByteArray m_what;
};

// Whether a failure only records a cancellation: the task's CancellationError,
// an aborted network reply, or an APIError whose isCancellation() holds.
bool isCancellationError(const std::exception_ptr& failure);
bool isCancellationError(const std::exception& failure);

// Whether a request that failed this way may still have taken effect on the
// platform: no reply after it may have been sent (a time-out, a cut
// connection), or a reply that is not the platform's own (a gateway's 5xx
// page, a body that is not its envelope). A refusal the platform answered,
// a cancellation or a request never sent cannot have.
bool outcomeUnknown(const std::exception_ptr& failure);

// The text a view shows for any caught failure: an APIError's description,
// a NetworkError's message, otherwise the exception's what().
QString localizedDescription(const std::exception_ptr& failure);
QString localizedDescription(const std::exception& failure);

} // namespace velmo
