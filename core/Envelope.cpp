/*
 * Turns a request body into compact JSON text after refusing any non-finite number, and reads
 * reply text as JSON, turning a failed parse into DecodingError.
 */
#include "core/Envelope.h"

#include <cmath>

namespace velmo {

namespace {

// Recurses through objects and arrays; only a float can be NaN or infinite, so every other type
// passes.
bool allNumbersFinite(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_float:
        return std::isfinite(value.get_ref<const nlohmann::json::number_float_t&>());
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
        for (const auto& element : value) {
            if (!allNumbersFinite(element))
                return false;
        }
        return true;
    default:
        return true;
    }
}

} // namespace

QByteArray encodeBody(const nlohmann::json& body)
{
    // Checked before dump, which would write a non-finite number as null.
    if (!allNumbersFinite(body))
        throw BodyEncodingError();
    // Invalid UTF-8 in a text value is replaced rather than failing the request.
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace detail {

Json parseBody(const QByteArray& body)
{
    Json root = parseJson(std::string_view(body.constData(), std::size_t(body.size())));
    // A discarded root marks text that did not parse.
    if (root.is_discarded())
        throwUnparsableBody();
    return root;
}

void throwUnparsableBody() { throw DecodingError("reply body is not JSON, or nests too deep"); }

} // namespace detail
} // namespace velmo
