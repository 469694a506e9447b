// The persisted chart preferences of the chart view model.
#include "chart/model/ChartViewModel.h"

#include "core/Defaults.h"
#include "core/detail/ChangeTo.h"

#include <algorithm>

namespace velmo::chart {

using velmo::detail::changeTo;

namespace {

// Keys under which the chart settings live in the defaults store; renaming one leaves the value
// saved under the old key unread.
const QString kChartType = QStringLiteral("velmo.chartType");
const QString kChartTF = QStringLiteral("velmo.chartTF");
const QString kChartStyle = QStringLiteral("velmo.chartStyle");
const QString kIndicators = QStringLiteral("velmo.chart.indicators");
const QString kHidden = QStringLiteral("velmo.chart.hidden");
const QString kIndicatorColors = QStringLiteral("velmo.chart.indicatorColors");
const QString kDrawStyles = QStringLiteral("velmo.drawStyles");
const QString kDrawings = QStringLiteral("velmo.chart.drawings");

// A stored value that cannot be read is kept under "<key>.unreadable" before
// the next save replaces it, so one bad record does not erase everything for
// good. A copy kept earlier is never replaced.
void keepUnreadable(Defaults& defaults, const QString& key)
{
    const QString aside = key + QStringLiteral(".unreadable");
    if (defaults.contains(aside))
        return;
    // Copies only when the key yields data, so a key that holds nothing readable as data leaves no
    // copy aside.
    if (const auto data = defaults.data(key))
        defaults.setData(aside, *data);
}

} // namespace

// Hidden keys and colours are assigned straight into the members, with no signal and no save. The
// remaining values go through their setters, which emit on change and write the value back to the
// store. A chart type, style or timeframe that cannot be read is skipped and keeps its current
// value, and its stored record is not set aside.
void ChartViewModel::restore()
{
    if (const auto hidden = m_defaults.stringList(kHidden))
        m_hiddenIndicators = QSet<QString>(hidden->begin(), hidden->end());
    if (const auto colors = m_defaults.integerMap(kIndicatorColors)) {
        for (auto it = colors->cbegin(); it != colors->cend(); ++it)
            m_indicatorColors.insert(it.key(), static_cast<std::uint32_t>(it.value() & 0xFFFFFFFF));
    }

    loadStyles();
    loadPersistedDrawings();
    loadPersistedIndicators();

    if (const auto raw = m_defaults.string(kChartType)) {
        if (const auto type = chartTypeFromRaw(*raw))
            setChartType(*type);
    }
    if (const auto data = m_defaults.data(kChartStyle)) {
        if (const auto style = ChartStyle::decode(*data))
            setStyle(*style);
    }
    if (const auto minutes = m_defaults.integer(kChartTF)) {
        if (const auto tf = timeframeFromMinutes(*minutes))
            assignTf(*tf);
    }
}

// An absent key returns early and leaves m_lastStyles as it is. A present key whose data is
// missing or fails to decode is copied aside and also leaves m_lastStyles untouched.
void ChartViewModel::loadStyles()
{
    if (!m_defaults.contains(kDrawStyles))
        return;
    const auto data = m_defaults.data(kDrawStyles);
    const auto styles = data ? decodeStyles(*data) : std::nullopt;
    if (!styles) {
        keepUnreadable(m_defaults, kDrawStyles);
        return;
    }
    m_lastStyles = *styles;
}

void ChartViewModel::loadPersistedDrawings()
{
    if (!m_defaults.contains(kDrawings))
        return;
    const auto data = m_defaults.data(kDrawings);
    auto drawings = data ? decodeDrawings(*data) : std::nullopt;
    if (!drawings) {
        keepUnreadable(m_defaults, kDrawings);
        return;
    }
    m_drawingsBySymbol = std::move(*drawings);
}

// Unlike styles and drawings, an unreadable indicator record is not copied aside. It stays stored
// until the next persistIndicators overwrites it.
void ChartViewModel::loadPersistedIndicators()
{
    const auto data = m_defaults.data(kIndicators);
    if (!data)
        return;
    if (const auto settings = IndicatorSettings::decode(*data))
        setIndicators(*settings);
}

void ChartViewModel::setChartType(ChartType type)
{
    // The setters emit only on a real change but always rewrite the store, so restoring a readable
    // value saves it again.
    if (changeTo(m_chartType, type))
        Q_EMIT chartTypeChanged();
    m_defaults.setString(kChartType, rawValue(type));
}

void ChartViewModel::assignTf(Timeframe tf)
{
    if (changeTo(m_tf, tf))
        Q_EMIT tfChanged();
    m_defaults.setInteger(kChartTF, minutes(tf));
}

void ChartViewModel::setStyle(const ChartStyle& style)
{
    if (changeTo(m_style, style))
        Q_EMIT styleChanged();
    m_defaults.setData(kChartStyle, m_style.encode());
}

void ChartViewModel::setIndicators(const IndicatorSettings& settings)
{
    if (changeTo(m_indicators, settings))
        Q_EMIT indicatorsChanged();
    // When encode gives none, because a parameter is not finite, nothing is written. The store
    // keeps the previous record while m_indicators holds the new one.
    persistIndicators();
}

void ChartViewModel::persistIndicators()
{
    if (const auto data = m_indicators.encode())
        m_defaults.setData(kIndicators, *data);
}

void ChartViewModel::setHiddenIndicators(const QSet<QString>& keys)
{
    if (changeTo(m_hiddenIndicators, keys))
        Q_EMIT hiddenIndicatorsChanged();
    // Sorted only so the stored file does not churn; the order means nothing.
    QStringList list(m_hiddenIndicators.begin(), m_hiddenIndicators.end());
    list.sort();
    m_defaults.setStringList(kHidden, list);
}

void ChartViewModel::setIndicatorColors(const QHash<QString, std::uint32_t>& colors)
{
    if (changeTo(m_indicatorColors, colors))
        Q_EMIT indicatorColorsChanged();
    // Each uint32 colour is widened to int64 for the integer map. It keeps its value, since every
    // uint32 fits without sign.
    QHash<QString, std::int64_t> stored;
    for (auto it = m_indicatorColors.cbegin(); it != m_indicatorColors.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_defaults.setIntegerMap(kIndicatorColors, stored);
}

// Returns a copy of the settings with each hidden built-in key switched off. Keys that switchFor
// does not know give null and are skipped. This is the set prepareOffThread draws with.
IndicatorSettings ChartViewModel::drawnIndicators() const
{
    IndicatorSettings drawn = m_indicators;
    for (const QString& key : m_hiddenIndicators) {
        if (bool* on = drawn.switchFor(key))
            *on = false;
    }
    return drawn;
}

std::uint32_t ChartViewModel::indicatorColor(const QString& key, std::uint32_t fallback) const
{
    // Keeps the low 24 bits, including those of the fallback, so 0x80FF0000 gives 0xFF0000.
    return m_indicatorColors.value(key, fallback) & 0xFFFFFF;
}

} // namespace velmo::chart
