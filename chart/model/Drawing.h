#pragma once
// The records behind chart drawings: one placed drawing, its anchors and its
// style, and their stored JSON form: objects keyed by field name, written in
// declaration order. Stored drawings are outside input: the readers reject
// anything not of the written shape (every key required but `fontSize`,
// colours whole numbers in the UInt32 range, numbers finite), and a record
// holding a non-finite number is never written.
#include "chart/model/DrawTool.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::chart {

// One anchor: a time on the scale of Candle::t and a price.
struct DataPoint {
    double t = 0;
    double price = 0;

    bool operator==(const DataPoint&) const = default;
};

struct DrawStyle {
    std::uint32_t colorHex = 0x2F6FEB; // 0xRRGGBB; the top byte is ignored
    double lineWidth = 1.6;
    bool dashed = false;
    double opacity = 1.0;
    std::uint32_t fillColorHex = 0x2F6FEB;
    double fillOpacity = 0.12;
    std::optional<double> fontSize; // none: derived from the line width

    bool operator==(const DrawStyle&) const = default;
};

struct Drawing {
    QUuid id;
    DrawTool tool = DrawTool::trend;
    std::vector<DataPoint> points;
    DrawStyle style;
    QString text;

    bool operator==(const Drawing&) const = default;
};

// Drawings of every instrument, keyed by symbol, each list oldest first.
using DrawingsBySymbol = QHash<QString, std::vector<Drawing>>;
// Last style per tool, keyed by the tool's raw value.
using StylesByTool = QHash<QString, DrawStyle>;

// Ids are written in upper case without braces; either case reads.
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(QStringView text);

// None when a record holds a non-finite number: nothing is to be stored then.
std::optional<QByteArray> encodeDrawings(const DrawingsBySymbol& drawings);
std::optional<QByteArray> encodeStyles(const StylesByTool& styles);
// None when any part of the data is unreadable: one bad record spoils the whole value.
std::optional<DrawingsBySymbol> decodeDrawings(const QByteArray& data);
std::optional<StylesByTool> decodeStyles(const QByteArray& data);

} // namespace velmo::chart
