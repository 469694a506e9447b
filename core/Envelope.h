#pragma once
// The JSON envelope every platform reply is wrapped in, and the two ways a
// reply becomes a value or an APIError: the API client's mapping and the
// general transport's. They differ on purpose (401/403, maintenance, empty
// bodies, the default text); keep them apart.
#include "core/APIError.h"
#include "core/UrlRequest.h"
#include "core/detail/Json.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace velmo {

// The result of a request whose reply carries nothing the caller needs; any
// present, non-null JSON value decodes to it.
struct VoidPayload {
    bool operator==(const VoidPayload&) const = default;
};

template <class T>
struct Envelope {
    bool ok = false;
    std::optional<T> data;
    std::optional<QString> error;
    std::optional<bool> maintenance;
};

// Serialising a request body that holds a non-finite number: JSON has no
// form for it (it would go out as null, which clears a value), so the request
// is not sent.
class BodyEncodingError : public std::exception {
public:
    const char* what() const noexcept override { return "The request body holds a number JSON cannot carry."; }
};

// Compact JSON text of a request body; throws BodyEncodingError first when any
// number in it is not finite.
QByteArray encodeBody(const nlohmann::json& body);

namespace detail {

template <>
struct Decoder<VoidPayload> {
    static VoidPayload decode(const Json& value)
    {
        if (value.is_null() || value.is_discarded())
            throwTypeMismatch(value, "any value");
        return {};
    }
};

// Records the terminal passes on without reading (the bot replies).
template <>
struct Decoder<nlohmann::json> {
    static nlohmann::json decode(const Json& value) { return value; }
};

// Parses the body text; throws DecodingError when it is not JSON or nests too deep.
Json parseBody(const QByteArray& body);
// The error of a body that is not JSON or nests too deep.
[[noreturn]] void throwUnparsableBody();

} // namespace detail

// Decodes a whole reply body as Envelope<T>; throws DecodingError.
template <class T>
Envelope<T> decodeEnvelope(const QByteArray& body)
{
    const detail::Json root = detail::parseBody(body);
    detail::requireObject(root);
    Envelope<T> envelope;
    envelope.ok = detail::required<bool>(root, "ok");
    envelope.data = detail::optional<T>(root, "data");
    envelope.error = detail::optional<QString>(root, "error");
    envelope.maintenance = detail::optional<bool>(root, "maintenance");
    return envelope;
}

// The API client's reply mapping: 401/403 first, then the envelope, the
// maintenance flag, then ok and data ("Request failed." by default). A reply
// with a reader of its own passes it as `decode`.
template <class T>
T mapClientReply(const HttpReply& reply, Envelope<T> (*decode)(const QByteArray&) = &decodeEnvelope<T>)
{
    if (!reply.status)
        throw APIError::empty();
    const int status = *reply.status;
    if (status == 401 || status == 403)
        throw APIError::unauthorized();
    Envelope<T> envelope;
    try {
        envelope = decode(reply.body);
    } catch (const DecodingError& error) {
        if (status < 200 || status > 299)
            throw APIError::http(status);
        throw APIError::decoding(error);
    }
    if (envelope.maintenance.value_or(false))
        throw APIError::maintenance(envelope.error.value_or(QString()));
    if (envelope.ok) {
        if (envelope.data)
            return std::move(*envelope.data);
        if constexpr (std::is_same_v<T, VoidPayload>)
            return VoidPayload{};
    }
    throw APIError::server(envelope.error.value_or(QStringLiteral("Request failed.")));
}

// The general transport's reply decoder: empty bodies by status, 401 only,
// no maintenance flag, "Something went wrong." by default. A VoidPayload
// result still needs data here.
template <class T>
T mapTransportReply(const HttpReply& reply)
{
    const int status = reply.status.value_or(0);
    if (reply.body.isEmpty()) {
        if (status == 200)
            throw APIError::empty();
        throw APIError::http(status);
    }
    Envelope<T> envelope;
    try {
        envelope = decodeEnvelope<T>(reply.body);
    } catch (const DecodingError& error) {
        if (status == 401)
            throw APIError::unauthorized();
        throw APIError::decoding(error);
    }
    if (envelope.ok && envelope.data)
        return std::move(*envelope.data);
    if (status == 401)
        throw APIError::unauthorized();
    throw APIError::server(envelope.error.value_or(QStringLiteral("Something went wrong.")), status);
}

} // namespace velmo
