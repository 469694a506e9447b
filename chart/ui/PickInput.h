#pragma once
// Pick-a-price: while a pick is armed a press and drag on the chart follow the
// price under the pointer; the release ends the pick with the last good price
// rounded to the instrument's digits.
#include "chart/ui/ChartPick.h"

#include <QRectF>

#include <cstdint>
#include <optional>

class QPainter;

namespace VLDesign {
class Palette;
}

namespace velmo::chart {

struct ChartLayout;

// The price at height y: unclamped; the plot's bottom price when it has no height.
double pickPriceAt(const ChartLayout& layout, double y);

// What the end of a pick asks for.
struct PickOutcome {
    enum class Kind { none, pendingLevel, alertSheet, ticketSheet };
    Kind kind = Kind::none;
    double price = 0;          // rounded
    std::int64_t orderId = 0;  // pendingLevel
    bool isSL = false;         // pendingLevel
    bool operator==(const PickOutcome&) const = default;
};

class PickInput {
public:
    // A drag change: keeps the price when finite and above zero.
    void changed(double priceUnderPointer);
    // The release: the kept price, else the one under the end; clears the price.
    PickOutcome ended(std::optional<ChartPick> armed, double priceUnderEnd, int digits);
    void cancel() { m_price.reset(); }
    const std::optional<double>& price() const { return m_price; }

private:
    std::optional<double> m_price;
};

// The height of the pick line for `price`: the plot's middle when its price range is flat.
double pickLineY(const ChartLayout& layout, double price);
// The price label's box: its top-left at (plot width + 2, y - 9), in the price strip.
QRectF pickLabelRect(const ChartLayout& layout, double price, int digits);

// The dashed line across the plot at `price` with its label in the price strip.
void paintPickLine(QPainter& painter, const ChartLayout& layout, double price, int digits,
                   const VLDesign::Palette& palette);

} // namespace velmo::chart
