/*
 * Wraps the runtime's C interface for one indicator. open hands bundle bytes to the runtime, and
 * setInputs and calculate send requests whose replies come back as strings; object parses each
 * reply into a JSON object and frees it. calculate takes columns built once from the candles and
 * passes their pointers with a symbol spec. It checks the reply's ok flag, then cuts the runtime's
 * value buffer into one row of barCount values per plot, each paired with the title, style,
 * colour, width and panel from its plot object. Failures throw VeskChartError carrying the
 * runtime's error text or a fixed message.
 */
#include "scripting/VeskChartHandle.h"

#include "core/detail/Json.h"
#include "runtime/capi/vesk.h"

#include <cmath>
#include <cstring>

namespace velmo {

namespace {

const char* kRefused = "Those inputs were refused.";
const char* kStopped = "This indicator stopped with an error.";

// Gives the fallback when the key is missing or holds a non-string, such as a number.
QString textMember(const VeskJson& object, const char* key, const QString& fallback)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return fallback;
}

} // namespace

std::unique_ptr<VeskChartHandle> VeskChartHandle::open(const QByteArray& bytes)
{
    VeskChart* chart = vesk_chart_open(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()));
    if (!chart)
        return nullptr;
    return std::unique_ptr<VeskChartHandle>(new VeskChartHandle(chart));
}

VeskChartHandle::~VeskChartHandle() { vesk_chart_close(m_pointer); }

std::optional<VeskJson> VeskChartHandle::object(char* reply, std::size_t maxBytes)
{
    if (!reply)
        return std::nullopt;
    // Looks no further than one byte past the limit.
    const std::size_t length = strnlen(reply, maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    std::optional<VeskJson> result;
    // A length of maxBytes + 1 means no NUL was found within the limit, so the reply is dropped
    // unread. When the limit is SIZE_MAX the guard above skips the + 1, which would wrap to zero.
    if (length <= maxBytes) {
        VeskJson parsed = detail::parseJson<VeskJson>(std::string_view(reply, length));
        if (!parsed.is_discarded() && parsed.is_object())
            result = std::move(parsed);
    }
    // The reply is freed on every path, including when it is too long or is not an object.
    vesk_string_free(reply);
    return result;
}

QColor VeskChartHandle::colour(const std::optional<QString>& text)
{
    QString digits = text.value_or(QString());
    digits.remove(QLatin1Char('#'));
    if (digits.size() == 8) {
        bool ok = false;
        // For example, "#FF000080" becomes "FF000080", which gives red 255, green 0, blue 0 and
        // alpha 128.
        const uint v = digits.toUInt(&ok, 16);
        if (ok)
            return QColor::fromRgb(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // The fallback for a missing text, a length other than 8 digits, or a text that is not hex.
    return QColor::fromRgb(61, 123, 245);
}

std::optional<QString> VeskChartHandle::setInputs(const QByteArray& json)
{
    const QByteArray text = json; // NUL-terminated copy
    const auto reply = object(vesk_chart_inputs(m_pointer, text.constData()));
    if (reply) {
        const auto ok = reply->find("ok");
        if (ok != reply->end() && ok->is_boolean() && ok->get<bool>())
            return std::nullopt;
        // The reply parsed but its ok is missing, false or not a boolean, so its error text is
        // used when it has one.
        return textMember(*reply, "error", QString::fromLatin1(kRefused));
    }
    // A null reply, or one that is not a JSON object.
    return QString::fromLatin1(kRefused);
}

void VeskChartHandle::stop(bool stopped) { vesk_chart_stop(m_pointer, stopped ? 1 : 0); }

VeskColumns::VeskColumns(const std::vector<Candle>& candles, int digits)
    : time(candles.size()), open(candles.size()), high(candles.size()), low(candles.size()), close(candles.size()),
      volume(candles.size()), spread(candles.size(), std::pow(10.0, -static_cast<double>(digits))), digits(digits)
{
    for (size_t i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        time[i] = c.t;
        open[i] = c.o;
        high[i] = c.h;
        low[i] = c.l;
        close[i] = c.c;
        // A candle without volume counts as zero volume.
        volume[i] = c.v.value_or(0.0);
    }
}

std::vector<VeskPlot> VeskChartHandle::calculate(const std::vector<Candle>& candles, const QString& symbol,
                                                 int digits, const QString& bundleId)
{
    // No candles means no plots, and the runtime is never called.
    if (candles.empty())
        return {};
    return calculate(VeskColumns(candles, digits), symbol, bundleId);
}

std::vector<VeskPlot> VeskChartHandle::calculate(const VeskColumns& columns, const QString& symbol,
                                                 const QString& bundleId)
{
    const size_t count = columns.close.size();
    if (count == 0)
        return {};
    const QByteArray name = symbol.toUtf8();
    const VeskSymbolSpec spec{name.constData(), columns.digits, 0, 0, 0, 0, 0, 0, 0, 0};
    const double* out = nullptr;
    // The runtime keeps a calculation's reply within this bound, whatever the script logs.
    const auto reply = object(vesk_chart_calculate(m_pointer, columns.time.data(), columns.open.data(),
                                                   columns.high.data(), columns.low.data(), columns.close.data(),
                                                   columns.volume.data(), columns.spread.data(), count, &spec, &out),
                              VESK_CALCULATE_REPLY_MAX);
    // A null, oversized or non-object reply is treated as a stopped calculation.
    if (!reply)
        throw VeskChartError(QString::fromLatin1(kStopped));
    const auto ok = reply->find("ok");
    if (ok == reply->end() || !ok->is_boolean() || !ok->get<bool>())
        throw VeskChartError(textMember(*reply, "error", QString::fromLatin1(kStopped)));

    const auto integer = [&](const char* key, int64_t fallback) {
        const auto it = reply->find(key);
        return it != reply->end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
    };
    // When the reply has no integer barCount, every bar passed in is assumed.
    const int64_t barCount = integer("barCount", static_cast<int64_t>(count));
    const int64_t plotCount = integer("plotCount", 0);
    std::vector<const VeskJson*> objects;
    if (const auto it = reply->find("plots"); it != reply->end() && it->is_array()) {
        // The plots are used only if every entry is an object; a single stray entry drops them
        // all, so object i always lines up with row i of the buffer.
        bool all = true;
        for (const VeskJson& p : *it)
            all = all && p.is_object();
        if (all) {
            for (const VeskJson& p : *it)
                objects.push_back(&p);
        }
    }
    // The runtime's buffer holds exactly the bars passed; never read past it.
    if (!out || barCount <= 0 || static_cast<size_t>(barCount) > count)
        return {};

    std::vector<VeskPlot> plots;
    // The plot count is the smaller of plotCount and the number of objects. With barCount 500,
    // plot 2 reads out[1000] through out[1499].
    for (int64_t i = 0; i < plotCount && i < static_cast<int64_t>(objects.size()); ++i) {
        const VeskJson& o = *objects[static_cast<size_t>(i)];
        VeskPlot plot;
        // For example, bundle "abc" with index 2 gives the id "abc#2".
        plot.id = bundleId + QLatin1Char('#') + QString::number(i);
        plot.bundleId = bundleId;
        plot.title = textMember(o, "title", QString());
        plot.style = textMember(o, "style", QStringLiteral("line"));
        const auto colorIt = o.find("color");
        plot.color = colour(colorIt != o.end() && colorIt->is_string()
                                ? std::optional<QString>(QString::fromStdString(colorIt->get<std::string>()))
                                : std::nullopt);
        const auto widthIt = o.find("width");
        plot.width = widthIt != o.end() && widthIt->is_number() ? widthIt->get<double>() : 1.4;
        plot.panel = textMember(o, "panel", QString());
        const double* row = out + i * barCount;
        // The values are copied once into PlotValues, so every copy of the plot shares them.
        plot.values = std::vector<double>(row, row + barCount);
        plots.push_back(std::move(plot));
    }
    return plots;
}

} // namespace velmo
