#pragma once
// The terminal's owner of one indicator opened in the runtime. It speaks to the
// runtime only through the C interface and turns its JSON replies and value
// buffer into plot lines or an error.
#include "core/MarketRecords.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct VeskChart;

namespace velmo {

// Key order matters for input values sent back to the runtime and stored.
using VeskJson = nlohmann::ordered_json;

// A plot's values, one per candle. Immutable once made and shared by every copy of
// its plot, so handing a result to each frame copies no values.
class PlotValues {
public:
    PlotValues() = default;
    PlotValues(std::vector<double> values)
        : m_values(std::make_shared<const std::vector<double>>(std::move(values)))
    {
    }

    std::span<const double> view() const { return m_values ? std::span<const double>(*m_values) : std::span<const double>(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    // Unchecked, as a vector's: only below size().
    double operator[](std::size_t i) const { return view()[i]; }
    double back() const { return view().back(); }
    auto begin() const { return view().begin(); }
    auto end() const { return view().end(); }
    auto rbegin() const { return view().rbegin(); }
    auto rend() const { return view().rend(); }

private:
    std::shared_ptr<const std::vector<double>> m_values;
};

// One computed plot line of one indicator.
struct VeskPlot {
    QString id; // bundle id, "#", index among the declared plots
    QString bundleId;
    QString title;
    QString style;
    QColor color;
    double width = 1.4;
    QString panel; // empty: over the price area
    PlotValues values; // one per candle, NaN where undefined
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
    // While set, a calculation of this handle (running on another thread, or started
    // later) ends soon with an error. Any thread may call it while the handle is open.
    void stop(bool stopped);
    // Throws VeskChartError.
    std::vector<VeskPlot> calculate(const std::vector<Candle>& candles, const QString& symbol, int digits,
                                    const QString& bundleId);
    std::vector<VeskPlot> calculate(const VeskColumns& columns, const QString& symbol, const QString& bundleId);

    // A runtime reply as a JSON object; frees the reply in every case. A reply longer
    // than maxBytes is not read.
    static std::optional<VeskJson> object(char* reply, std::size_t maxBytes = SIZE_MAX);
    // An "#RRGGBBAA" text (every "#" ignored); the default blue otherwise.
    static QColor colour(const std::optional<QString>& text);

private:
    explicit VeskChartHandle(VeskChart* pointer) : m_pointer(pointer) {}
    VeskChart* m_pointer;
};

} // namespace velmo
