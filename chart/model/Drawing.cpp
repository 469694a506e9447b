/*
 * Writes drawings and per-tool styles as JSON through JsonWriter, reads them back through the
 * DrawingsReader functions, and formats and strictly parses drawing ids. Both encoders share
 * encodeMap. It writes one object keyed by symbol or by tool raw value and passes each value to
 * the write overload for its type, which nests a drawing's points and style inside it. A
 * non-finite number surfaces as NonFiniteNumber, which encodeMap turns into none, so partial text
 * is never returned.
 */
#include "chart/model/Drawing.h"

#include "chart/model/detail/DrawingsReader.h"
#include "chart/model/detail/JsonWriter.h"

namespace velmo::chart {

namespace {

using detail::JsonWriter;

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void write(JsonWriter& out, const DataPoint& point)
{
    out.beginObject();
    out.key("t");
    out.number(point.t);
    out.key("price");
    out.number(point.price);
    out.endObject();
}

void write(JsonWriter& out, const DrawStyle& style)
{
    out.beginObject();
    out.key("colorHex");
    out.integer(style.colorHex);
    out.key("lineWidth");
    out.number(style.lineWidth);
    out.key("dashed");
    out.boolean(style.dashed);
    out.key("opacity");
    out.number(style.opacity);
    out.key("fillColorHex");
    out.integer(style.fillColorHex);
    out.key("fillOpacity");
    out.number(style.fillOpacity);
    // fontSize is the only optional key: it is written only when set, and the readers accept it
    // missing.
    if (style.fontSize) {
        out.key("fontSize");
        out.number(*style.fontSize);
    }
    out.endObject();
}

void write(JsonWriter& out, const Drawing& drawing)
{
    out.beginObject();
    out.key("id");
    // The id goes out upper case without braces, the form uuidFromText checks.
    out.string(uuidText(drawing.id));
    out.key("tool");
    out.string(rawValue(drawing.tool));
    out.key("points");
    out.beginArray();
    for (const DataPoint& point : drawing.points)
        write(out, point);
    out.endArray();
    out.key("style");
    write(out, drawing.style);
    out.key("text");
    out.string(drawing.text);
    out.endObject();
}

void write(JsonWriter& out, const std::vector<Drawing>& drawings)
{
    out.beginArray();
    for (const Drawing& drawing : drawings)
        write(out, drawing);
    out.endArray();
}

template <class T>
std::optional<QByteArray> encodeMap(const QHash<QString, T>& map)
{
    try {
        JsonWriter out;
        out.beginObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out.key(it.key());
            write(out, it.value());
        }
        out.endObject();
        // Copies the writer's text with an explicit size rather than relying on a terminator.
        return QByteArray(out.text().data(), qsizetype(out.text().size()));
    } catch (const detail::NonFiniteNumber&) {
        return std::nullopt;
    }
}

} // namespace

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Accepts exactly 36 characters, with hyphens at indexes 8, 13, 18 and 23 and hex digits of either
// case everywhere else. A braced id is 38 characters and is rejected here.
std::optional<QUuid> uuidFromText(QStringView text)
{
    // The 8-4-4-4-12 form only: QUuid itself would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QByteArray> encodeDrawings(const DrawingsBySymbol& drawings) { return encodeMap(drawings); }

std::optional<QByteArray> encodeStyles(const StylesByTool& styles) { return encodeMap(styles); }

std::optional<DrawingsBySymbol> decodeDrawings(const QByteArray& data) { return detail::readDrawings(data); }

std::optional<StylesByTool> decodeStyles(const QByteArray& data) { return detail::readStyles(data); }

} // namespace velmo::chart
