/*
 * Reads and writes ChartStyle as JSON by expanding one X-macro field list twice, so decode and
 * encode visit the same keys in the same order. Each entry's kind picks a helper by token pasting,
 * read##kind or write##kind. Decoding starts from a default-constructed style and overwrites only
 * what the input holds. A DecodingError thrown by any helper discards the whole style.
 */
#include "chart/model/ChartStyle.h"

#include "chart/model/detail/RecordJson.h"

namespace velmo::chart {

using detail::Json;
using detail::OrderedJson;

// kind (colour, flag, optional colour), name, in declaration order.
#define VELMO_CHART_STYLE_FIELDS(X) \
    X(colour, candleUpBody)         \
    X(colour, candleDownBody)       \
    X(colour, candleUpWick)         \
    X(colour, candleDownWick)       \
    X(flag, candleHollowUp)         \
    X(colour, haUp)                 \
    X(colour, haDown)               \
    X(colour, barUp)                \
    X(colour, barDown)              \
    X(colour, lineColor)            \
    X(colour, areaColor)            \
    X(optionalColour, background)   \
    X(optionalColour, grid)         \
    X(optionalColour, bidLine)      \
    X(optionalColour, askLine)      \
    X(flag, showGrid)

namespace {

bool flag(const Json& value) { return velmo::detail::decode<bool>(value); }

// No value from optionalWith leaves the field at its default.
void readcolour(const Json& object, const char* key, std::uint32_t& field)
{
    if (auto v = detail::optionalWith(object, key, detail::colour))
        field = *v;
}

void readflag(const Json& object, const char* key, bool& field)
{
    if (auto v = detail::optionalWith(object, key, flag))
        field = *v;
}

void readoptionalColour(const Json& object, const char* key, std::optional<std::uint32_t>& field)
{
    // Assigned either way: no value gives none, meaning the theme's colour.
    field = detail::optionalWith(object, key, detail::colour);
}

void writecolour(OrderedJson& out, const char* key, std::uint32_t field) { out[key] = field; }
void writeflag(OrderedJson& out, const char* key, bool field) { out[key] = field; }
void writeoptionalColour(OrderedJson& out, const char* key, const std::optional<std::uint32_t>& field)
{
    // Writing nothing for none lets decode read it back as none, so a round trip keeps the value.
    if (field)
        out[key] = *field;
}

} // namespace

std::optional<ChartStyle> ChartStyle::decode(const QByteArray& data)
{
    const std::optional<Json> value = detail::parse(data);
    // Input that does not parse, or is not an object, gives none before any field is read.
    if (!value || !value->is_object())
        return std::nullopt;
    try {
        ChartStyle style;
#define VELMO_CHART_STYLE_READ(kind, name) read##kind(*value, #name, style.name);
        VELMO_CHART_STYLE_FIELDS(VELMO_CHART_STYLE_READ)
#undef VELMO_CHART_STYLE_READ
        return style;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

QByteArray ChartStyle::encode() const
{
    // An ordered object keeps insertion order, so the keys come out in macro-list order.
    OrderedJson out = OrderedJson::object();
#define VELMO_CHART_STYLE_WRITE(kind, name) write##kind(out, #name, name);
    VELMO_CHART_STYLE_FIELDS(VELMO_CHART_STYLE_WRITE)
#undef VELMO_CHART_STYLE_WRITE
    return detail::dump(out);
}

} // namespace velmo::chart
