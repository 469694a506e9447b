#include "chart/model/Drawing.h"

#include "chart/model/detail/RecordJson.h"

namespace velmo::chart {

using detail::Json;
using detail::OrderedJson;
using velmo::detail::required;

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

template <class T, class Encode>
std::optional<QByteArray> encodeMap(const QHash<QString, T>& map, Encode encode)
{
    try {
        OrderedJson object = OrderedJson::object();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = encode(it.value());
        return detail::dump(object);
    } catch (const detail::NonFiniteNumber&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<QHash<QString, T>> decodeMap(const QByteArray& data)
{
    const std::optional<Json> value = detail::parse(data);
    if (!value)
        return std::nullopt;
    try {
        return velmo::detail::decode<QHash<QString, T>>(*value);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

DataPoint DataPoint::fromJson(const Json& value)
{
    velmo::detail::requireObject(value);
    return {.t = detail::requiredWith(value, "t", detail::finiteNumber),
            .price = detail::requiredWith(value, "price", detail::finiteNumber)};
}

OrderedJson DataPoint::toJson() const { return OrderedJson{{"t", detail::number(t)}, {"price", detail::number(price)}}; }

DrawStyle DrawStyle::fromJson(const Json& value)
{
    velmo::detail::requireObject(value);
    DrawStyle style;
    style.colorHex = detail::requiredWith(value, "colorHex", detail::colour);
    style.lineWidth = detail::requiredWith(value, "lineWidth", detail::finiteNumber);
    style.dashed = required<bool>(value, "dashed");
    style.opacity = detail::requiredWith(value, "opacity", detail::finiteNumber);
    style.fillColorHex = detail::requiredWith(value, "fillColorHex", detail::colour);
    style.fillOpacity = detail::requiredWith(value, "fillOpacity", detail::finiteNumber);
    style.fontSize = detail::optionalWith(value, "fontSize", detail::finiteNumber);
    return style;
}

OrderedJson DrawStyle::toJson() const
{
    OrderedJson out = OrderedJson::object();
    out["colorHex"] = colorHex;
    out["lineWidth"] = detail::number(lineWidth);
    out["dashed"] = dashed;
    out["opacity"] = detail::number(opacity);
    out["fillColorHex"] = fillColorHex;
    out["fillOpacity"] = detail::number(fillOpacity);
    if (fontSize)
        out["fontSize"] = detail::number(*fontSize);
    return out;
}

Drawing Drawing::fromJson(const Json& value)
{
    velmo::detail::requireObject(value);
    Drawing drawing;
    drawing.id = detail::requiredWith(value, "id", [](const Json& v) {
        const std::optional<QUuid> id = uuidFromText(velmo::detail::decode<QString>(v));
        if (!id)
            throw DecodingError(": expected a UUID");
        return *id;
    });
    drawing.tool = detail::requiredWith(value, "tool", [](const Json& v) {
        const std::optional<DrawTool> tool = drawToolFromRaw(velmo::detail::decode<QString>(v));
        if (!tool)
            throw DecodingError(": unknown drawing tool");
        return *tool;
    });
    drawing.points = required<std::vector<DataPoint>>(value, "points");
    drawing.style = required<DrawStyle>(value, "style");
    drawing.text = required<QString>(value, "text");
    return drawing;
}

OrderedJson Drawing::toJson() const
{
    OrderedJson pointList = OrderedJson::array();
    for (const DataPoint& point : points)
        pointList.push_back(point.toJson());
    OrderedJson out = OrderedJson::object();
    out["id"] = uuidText(id).toStdString();
    out["tool"] = rawValue(tool).toStdString();
    out["points"] = std::move(pointList);
    out["style"] = style.toJson();
    out["text"] = text.toStdString();
    return out;
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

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

std::optional<QByteArray> encodeDrawings(const DrawingsBySymbol& drawings)
{
    return encodeMap(drawings, [](const std::vector<Drawing>& list) {
        OrderedJson array = OrderedJson::array();
        for (const Drawing& drawing : list)
            array.push_back(drawing.toJson());
        return array;
    });
}

std::optional<QByteArray> encodeStyles(const StylesByTool& styles)
{
    return encodeMap(styles, [](const DrawStyle& style) { return style.toJson(); });
}

std::optional<DrawingsBySymbol> decodeDrawings(const QByteArray& data)
{
    return decodeMap<std::vector<Drawing>>(data);
}

std::optional<StylesByTool> decodeStyles(const QByteArray& data) { return decodeMap<DrawStyle>(data); }

} // namespace velmo::chart
