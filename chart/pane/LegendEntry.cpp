/*
 * Builds legend entries for the built-in indicators from the settings. entryFor maps each short
 * key to a display name, a parameter text, a colour and the settings flag that turns it on. active
 * lists the overlays that are on, in overlayKeys order, and pane gives one lower-pane entry by
 * key. The other functions work out a swatch colour from per-key overrides and write hide and
 * remove actions back to the chart model.
 */
#include "chart/pane/LegendEntry.h"

#include "chart/model/ChartViewModel.h"
#include "core/Fmt.h"

namespace velmo::chart {

namespace {

using S = IndicatorSettings;

QString whole(std::int64_t value)
{
    return QString::number(value);
}

QString joined(std::initializer_list<QString> parts)
{
    // For example {"20", "2"} becomes "20, 2".
    return QStringList(parts).join(QStringLiteral(", "));
}

// The entry of one key; none for a key that has no entry.
std::optional<LegendEntry> entryFor(const QString& key, const S& s)
{
    // The helper uses the looked-up key as the entry id, which legendSwatch and the hide functions
    // later match on.
    auto entry = [&](const char* name, QString params, std::uint32_t rgb, bool S::*on) {
        return LegendEntry{key, QString::fromUtf8(name), std::move(params), colorFromRGB(rgb), on};
    };
    if (key == u"sma")
        return entry("MA", QStringLiteral("SMA ") + whole(s.smaPeriod), 0xF5C542, &S::smaOn);
    if (key == u"ema")
        return entry("EMA", whole(s.emaPeriod), 0x8E7BFF, &S::emaOn);
    if (key == u"bb")
        return entry("Bollinger", joined({whole(s.bbPeriod), Fmt::trimmed(s.bbMult)}), 0x2F6FEB, &S::bbOn);
    if (key == u"psar")
        return entry("Parabolic SAR", QString(), 0xE6B23A, &S::psarOn);
    if (key == u"donchian")
        return entry("Donchian", whole(s.donchianPeriod), 0x16C784, &S::donchianOn);
    if (key == u"keltner")
        return entry("Keltner", joined({whole(s.keltnerPeriod), Fmt::trimmed(s.keltnerMult)}), 0x8E7BFF,
                     &S::keltnerOn);
    if (key == u"env")
        return entry("Envelopes", joined({whole(s.envPeriod), Fmt::trimmed(s.envPct) + QLatin1Char('%')}), 0xE6B23A,
                     &S::envOn);
    if (key == u"super")
        return entry("SuperTrend", joined({whole(s.superAtr), Fmt::trimmed(s.superMult)}), 0x16C784, &S::superOn);
    if (key == u"ichimoku")
        return entry("Ichimoku", QString(), 0x8E7BFF, &S::ichimokuOn);
    if (key == u"rsi")
        return entry("RSI", whole(s.rsiPeriod), 0x8E7BFF, &S::rsiOn);
    if (key == u"macd")
        return entry("MACD", joined({whole(s.macdFast), whole(s.macdSlow), whole(s.macdSignal)}), 0x2F6FEB,
                     &S::macdOn);
    if (key == u"stoch")
        return entry("Stochastic", joined({whole(s.stochK), whole(s.stochD)}), 0x2F6FEB, &S::stochOn);
    if (key == u"atr")
        return entry("ATR", whole(s.atrPeriod), 0x8E7BFF, &S::atrOn);
    if (key == u"cci")
        return entry("CCI", whole(s.cciPeriod), 0x2F6FEB, &S::cciOn);
    if (key == u"williams")
        return entry("Williams %R", whole(s.williamsPeriod), 0x16C784, &S::williamsOn);
    if (key == u"roc")
        return entry("Momentum", whole(s.rocPeriod), 0xF5C542, &S::rocOn);
    if (key == u"vol")
        return entry("Volume", QString(), 0x2E9E63, &S::volOn);
    // Any key not listed above gets no entry.
    return std::nullopt;
}

// This order sets the order of overlay entries in the legend.
const QStringList overlayKeys{QStringLiteral("sma"),      QStringLiteral("ema"),   QStringLiteral("bb"),
                              QStringLiteral("psar"),     QStringLiteral("donchian"), QStringLiteral("keltner"),
                              QStringLiteral("env"),      QStringLiteral("super"), QStringLiteral("ichimoku")};
const QStringList paneKeys{QStringLiteral("rsi"), QStringLiteral("macd"),     QStringLiteral("stoch"),
                           QStringLiteral("atr"), QStringLiteral("cci"),      QStringLiteral("williams"),
                           QStringLiteral("roc"), QStringLiteral("vol")};

} // namespace

std::vector<LegendEntry> LegendEntry::active(const IndicatorSettings& settings)
{
    std::vector<LegendEntry> list;
    // Only overlay keys are checked, so pane indicators never appear in this list.
    for (const QString& key : overlayKeys) {
        std::optional<LegendEntry> entry = entryFor(key, settings);
        // An entry whose on flag is false is left out.
        if (entry && settings.*entry->on)
            list.push_back(std::move(*entry));
    }
    return list;
}

std::optional<LegendEntry> LegendEntry::pane(const QString& key, const IndicatorSettings& settings)
{
    if (!paneKeys.contains(key))
        return std::nullopt;
    // Unlike active, this does not check the on flag; the entry is returned whether or not the
    // pane is on.
    return entryFor(key, settings);
}

QColor colorFromRGB(std::uint32_t rgb)
{
    // Reads 0xRRGGBB one byte per channel, so 0x102030 gives (16, 32, 48). Any top byte is
    // ignored, and the colour is opaque.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor legendSwatch(const LegendEntry& entry, const QHash<QString, std::uint32_t>& overrides)
{
    const auto it = overrides.constFind(entry.id);
    // An override is looked up by the entry's id; without one the entry's own colour is used.
    return it == overrides.cend() ? entry.color : colorFromRGB(*it);
}

void toggleHidden(ChartViewModel& chart, const QString& key)
{
    QSet<QString> hidden = chart.hiddenIndicators();
    // remove returns false when the key was not hidden, and then it is inserted, so each call
    // toggles the key.
    if (!hidden.remove(key))
        hidden.insert(key);
    chart.setHiddenIndicators(hidden);
}

void removeIndicator(ChartViewModel& chart, const LegendEntry& entry)
{
    QSet<QString> hidden = chart.hiddenIndicators();
    // The hidden set is written only if the key was in it, which clears the hidden mark from a
    // removed indicator.
    if (hidden.remove(entry.id))
        chart.setHiddenIndicators(hidden);
    IndicatorSettings settings = chart.indicators();
    entry.turnOff(settings);
    chart.setIndicators(settings);
    // Runs after setIndicators, so it works on the settings with this indicator turned off.
    chart.persistIndicators();
}

} // namespace velmo::chart
