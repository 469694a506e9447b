#pragma once
// The terminal's owner of one indicator opened in the runtime. It speaks to the
// runtime only through the C interface and turns its JSON replies and value
// buffer into plot lines or an error.
#include "core/MarketRecords.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <vector>

struct VeskChart;

namespace velmo {

// Key order matters for input values sent back to the runtime and stored.
using VeskJson = nlohmann::ordered_json;

// One computed plot line of one indicator.
struct VeskPlot {
    QString id; // bundle id, "#", index among the declared plots
    QString bundleId;
    QString title;
    QString style;
    QColor color;
    double width = 1.4;
    QString panel; // empty: over the price area
    std::vector<double> values; // one per candle, NaN where undefined
};

class VeskChartError : public std::exception {
public:
    explicit VeskChartError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The candles as the runtime takes them: one array per field, plus one price point
// per bar as the spread. Built once and shared by every indicator of a computation.
struct VeskColumns {
    VeskColumns(const std::vector<Candle>& candles, int digits);
    std::vector<int64_t> time;
    std::vector<double> open, high, low, close, volume, spread;
    int digits = 0;
};

class VeskChartHandle {
public:
    // None when the runtime refuses the bytes (not a bundle, damaged, a bot bundle, empty).
    static std::unique_ptr<VeskChartHandle> open(const QByteArray& bytes);
    ~VeskChartHandle();
    VeskChartHandle(const VeskChartHandle&) = delete;
    VeskChartHandle& operator=(const VeskChartHandle&) = delete;

    VeskChart* pointer() const { return m_pointer; }

    // None when accepted, else why not.
    std::optional<QString> setInputs(const QByteArray& json);
    // Throws VeskChartError.
    std::vector<VeskPlot> calculate(const std::vector<Candle>& candles, const QString& symbol, int digits,
                                    const QString& bundleId);
    std::vector<VeskPlot> calculate(const VeskColumns& columns, const QString& symbol, const QString& bundleId);

    // A runtime reply as a JSON object; frees the reply in every case.
    static std::optional<VeskJson> object(char* reply);
    // An "#RRGGBBAA" text (every "#" ignored); the default blue otherwise.
    static QColor colour(const std::optional<QString>& text);

private:
    explicit VeskChartHandle(VeskChart* pointer) : m_pointer(pointer) {}
    VeskChart* m_pointer;
};

} // namespace velmo
