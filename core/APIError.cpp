/*
 * Builds the APIError values that platform requests throw, and answers three questions about any
 * caught failure: is it only a cancellation, may the request still have taken effect, and what
 * text should be shown. Each question takes a std::exception_ptr, rethrows it and branches on the
 * caught type. An APIError of kind transport defers to the failure it wraps, so a NetworkError
 * inside it decides the answer. APIError fixes its what() text once, at construction, from
 * errorDescription().
 */
#include "core/APIError.h"

namespace velmo {

namespace {

// Shown for a wrapped failure that is not a std::exception at all.
const QString unknownFailureText = QStringLiteral("The operation couldn't be completed.");

} // namespace

// m_what is declared after m_message, so it is built from the stored message and not from the
// moved-from argument; what() points into it for the object's lifetime.
NetworkError::NetworkError(QNetworkReply::NetworkError code, QString message, bool sent)
    : m_code(code), m_message(std::move(message)), m_what(m_message.toUtf8()), m_sent(sent)
{
}

bool NetworkError::mayHaveReachedServer() const
{
    // A request that never left, or that was aborted, counts as not having reached the server
    // whatever its code.
    if (!m_sent || isCancelled())
        return false;
    // The listed codes fail before any connection carries the request. Every other code, such as a
    // time-out or a closed connection, may come after sending, so it counts as reached.
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
        return false;
    default:
        return true;
    }
}

bool outcomeUnknown(const std::exception_ptr& failure)
{
    // A null pointer records no failure, so nothing is unknown.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        switch (error.kind()) {
        case APIError::Kind::transport:
            // A transport error is judged by what it wraps. A null wrap gives false at the top,
            // and a wrapped type that is neither APIError nor NetworkError reaches the catch-all
            // and gives false.
            return outcomeUnknown(error.underlying());
        case APIError::Kind::http:
            // The platform answers in its envelope; a bare 5xx page comes from
            // something in between, which may have passed the request on.
            return error.status() >= 500;
        // A reply came but was not understood or had no body, so the request may still have been
        // acted on.
        case APIError::Kind::decoding:
        case APIError::Kind::empty:
            return true;
        // Every remaining kind counts as a known outcome.
        default:
            return false;
        }
    } catch (const NetworkError& error) {
        return error.mayHaveReachedServer();
    } catch (...) {
        return false;
    }
}

APIError::APIError(Kind kind, int status, QString message, std::exception_ptr underlying)
    : m_kind(kind), m_status(status), m_message(std::move(message)), m_underlying(std::move(underlying))
{
    // Computed only after every member is set, because errorDescription() reads the kind, status,
    // message and wrapped failure.
    m_what = errorDescription().toUtf8();
}

APIError APIError::transport(std::exception_ptr underlying)
{
    return APIError(Kind::transport, 0, {}, std::move(underlying));
}

APIError APIError::transport(const NetworkError& underlying)
{
    // make_exception_ptr stores a copy, so the wrapped failure outlives the caller's object.
    return transport(std::make_exception_ptr(underlying));
}

APIError APIError::transport(const CancellationError& underlying)
{
    return transport(std::make_exception_ptr(underlying));
}

APIError APIError::http(int status) { return APIError(Kind::http, status, {}, nullptr); }
APIError APIError::server(QString message, int status)
{
    return APIError(Kind::server, status, std::move(message), nullptr);
}

APIError APIError::maintenance(QString message)
{
    return APIError(Kind::maintenance, 0, std::move(message), nullptr);
}

APIError APIError::decoding(std::exception_ptr underlying)
{
    return APIError(Kind::decoding, 0, {}, std::move(underlying));
}

APIError APIError::decoding(const DecodingError& underlying)
{
    return decoding(std::make_exception_ptr(underlying));
}

APIError APIError::badURL() { return APIError(Kind::badURL, 0, {}, nullptr); }
APIError APIError::unauthorized() { return APIError(Kind::unauthorized, 0, {}, nullptr); }
APIError APIError::empty() { return APIError(Kind::empty, 0, {}, nullptr); }

QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::transport:
        // Uses the wrapped failure's own text. A null underlying gives the fixed unknown-failure
        // text.
        return localizedDescription(m_underlying);
    case Kind::http:
        // http(503) gives "Server error (503).".
        return QStringLiteral("Server error (") + QString::number(m_status) + QStringLiteral(").");
    case Kind::server:
        return m_message;
    case Kind::maintenance:
        // An empty maintenance message falls back to the fixed text, so this kind never shows an
        // empty description.
        return m_message.isEmpty() ? QStringLiteral("The platform is under maintenance.") : m_message;
    case Kind::decoding:
        return QStringLiteral("Unexpected response from server.");
    case Kind::badURL:
        return QStringLiteral("Bad URL.");
    case Kind::unauthorized:
        return QStringLiteral("Your session has expired. Please sign in again.");
    case Kind::empty:
        return QStringLiteral("Empty response.");
    }
    // Reached only for a Kind value outside the enumerators, and returns an empty string.
    return {};
}

bool APIError::isCancellation() const
{
    // Only a transport error can record a cancellation. Other kinds, and a null wrap, answer false
    // without rethrowing.
    if (m_kind != Kind::transport || !m_underlying)
        return false;
    try {
        std::rethrow_exception(m_underlying);
    } catch (const CancellationError&) {
        return true;
    } catch (const NetworkError& e) {
        return e.isCancelled();
    } catch (...) {
        return false;
    }
}

bool isCancellationError(const std::exception& failure)
{
    // dynamic_cast tests the dynamic type, so a subclass of any of these three types is judged as
    // that type.
    if (dynamic_cast<const CancellationError*>(&failure))
        return true;
    if (auto network = dynamic_cast<const NetworkError*>(&failure))
        return network->isCancelled();
    if (auto api = dynamic_cast<const APIError*>(&failure))
        return api->isCancellation();
    return false;
}

bool isCancellationError(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return isCancellationError(e);
    } catch (...) {
        return false;
    }
}

QString localizedDescription(const std::exception& failure)
{
    // Both casts return the stored QString directly, instead of round-tripping what() through
    // UTF-8.
    if (auto api = dynamic_cast<const APIError*>(&failure))
        return api->errorDescription();
    if (auto network = dynamic_cast<const NetworkError*>(&failure))
        return network->message();
    return QString::fromUtf8(failure.what());
}

QString localizedDescription(const std::exception_ptr& failure)
{
    // A null pointer and a non-std exception both fall back to the fixed unknown-failure text.
    if (!failure)
        return unknownFailureText;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return localizedDescription(e);
    } catch (...) {
        return unknownFailureText;
    }
}

} // namespace velmo
