#pragma once
// The one-click strip's rules, free of widgets: the volume and its text
// (stepping, typing, committing), whether a side can trade, the price texts,
// the order body and the text a failed order shows.
#include "core/MarketRecords.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>

namespace velmo::chart::oneclick {

inline constexpr double minimumVolume = 0.01;
inline constexpr double maximumVolume = 100;
inline constexpr double volumeStep = 0.01;
inline constexpr double startVolume = 0.1;

// The volume and the text of its field. After withVolume() the text is the
// volume's; while the trader types, the volume follows the text alone.
struct VolumeState {
    double volume = startVolume;
    QString text;

    bool operator==(const VolumeState&) const = default;
};

// Rounded to 0.01 (halves away from zero), then held within 0.01...100; a
// value that is not a number becomes 0.01.
double normalisedVolume(double v);
// The volume normalised, with its text.
VolumeState withVolume(double v);
// The field's text was changed to `text`: it is sanitised, and a readable
// positive number becomes the volume (rounded, at most 100) without the text
// being rewritten.
VolumeState typed(const VolumeState& state, const QString& text);
// Return, focus loss or an order: a readable text becomes the volume and an
// empty one gets the current volume's text back. Text that does not read
// stays as typed: it is never swapped for the older volume behind the trader's back.
VolumeState committed(const VolumeState& state);
// "Volume is not a number." while the field holds text that does not read
// (digits of any script read); no order is sent then.
std::optional<QString> volumeProblem(const VolumeState& state);

// A side trades when there is a quote and the instrument is not known to be
// closed. Null stands for none: the strip looks both up on every quote.
bool sideAvailable(const Quote* quote, const SymbolSpec* spec);
// The price with the instrument's digits (5 without a spec); "-" without a quote.
QString priceText(std::optional<double> price, const SymbolSpec* spec);

// {"symbol", "side", "volume"}.
nlohmann::json orderBody(const QString& symbol, const QString& side, double volume);
// What the chart's notice shows for a failed order: the platform's own message.
QString failureText(std::exception_ptr failure);

} // namespace velmo::chart::oneclick
