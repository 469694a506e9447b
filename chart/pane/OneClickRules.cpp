/*
 * Implements the one-click strip's rules as plain functions, so the widget only passes in text,
 * quotes and specs and shows what comes back. A keystroke goes through typed() and Return or focus
 * loss through committed(). Both sanitise with Fmt::lotInput and read through readLots.
 * withVolume() is where the volume and its text are made to agree again.
 */
#include "chart/pane/OneClickRules.h"

#include "core/APIError.h"
#include "core/Fmt.h"

#include <algorithm>
#include <cmath>

namespace velmo::chart::oneclick {

namespace {

std::optional<double> readLots(const QString& sanitised) { return Fmt::readTyped(sanitised); }

} // namespace

double normalisedVolume(double v)
{
    // Two places, halves away from zero: 0.125 gives 12.5, then 13, then 0.13; 250 is held to 100.
    double r = std::round(v * 100) / 100;
    // A NaN would pass through std::max and std::min unchanged here, so it is caught first.
    if (std::isnan(r))
        return minimumVolume;
    return std::min(std::max(r, minimumVolume), maximumVolume);
}

VolumeState withVolume(double v)
{
    const double volume = normalisedVolume(v);
    return {volume, Fmt::lots(volume)};
}

VolumeState typed(const VolumeState& state, const QString& text)
{
    const QString sanitised = Fmt::lotInput(text);
    VolumeState next{state.volume, sanitised};
    if (const auto x = readLots(sanitised); x && *x > 0)
        next.volume = std::min(std::round(*x * 100) / 100, maximumVolume);
    return next;
}

VolumeState committed(const VolumeState& state)
{
    const QString sanitised = Fmt::lotInput(state.text);
    if (const auto x = readLots(sanitised))
        return withVolume(*x);
    if (sanitised.isEmpty())
        return withVolume(state.volume);
    // Unreadable text keeps the last good volume beside it, so volumeProblem() goes on reporting
    // it.
    return {state.volume, sanitised};
}

std::optional<QString> volumeProblem(const VolumeState& state)
{
    const QString sanitised = Fmt::lotInput(state.text);
    if (sanitised.isEmpty() || readLots(sanitised))
        return std::nullopt;
    return QStringLiteral("Volume is not a number.");
}

bool sideAvailable(const Quote* quote, const SymbolSpec* spec)
{
    return quote && (!spec || spec->open);
}

QString priceText(std::optional<double> price, const SymbolSpec* spec)
{
    if (!price)
        return QStringLiteral("-");
    return Fmt::price(*price, spec ? spec->digits : 5);
}

nlohmann::json orderBody(const QString& symbol, const QString& side, double volume)
{
    return {{"symbol", symbol.toStdString()}, {"side", side.toStdString()}, {"volume", volume}};
}

QString failureText(std::exception_ptr failure)
{
    const QString fallback = QStringLiteral("Request failed.");
    // An empty message at either level falls back to the generic text, as does an exception of any
    // other type.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        const QString text = error.errorDescription();
        return text.isEmpty() ? fallback : text;
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

} // namespace velmo::chart::oneclick
