/*
 * Builds one legend row and keeps it in step with the chart model. The row keeps no hidden or
 * colour state of its own: refresh() reads both back from the model each time it runs. It runs
 * when the model signals a change to the hidden set or the colours, and when setEntry() gets a
 * different entry. Each run rebuilds the frame's look and all three buttons from scratch. The
 * buttons act through toggleHidden and removeIndicator, and the model's signals then bring the row
 * up to date.
 */
#include "chart/pane/LegendRow.h"

#include "chart/model/ChartViewModel.h"

namespace velmo::chart {

LegendRow::LegendRow(const LegendEntry& entry, ChartViewModel& chart, std::function<void()> onSettings,
                     QWidget* parent)
    : LegendRowFrame(parent), m_entry(entry), m_chart(chart), m_onSettings(std::move(onSettings))
{
    // Connected with the row as context, so both connections go when the row is destroyed.
    connect(&m_chart, &ChartViewModel::hiddenIndicatorsChanged, this, &LegendRow::refresh);
    connect(&m_chart, &ChartViewModel::indicatorColorsChanged, this, &LegendRow::refresh);
    refresh();
}

void LegendRow::setEntry(const LegendEntry& entry)
{
    // Equality compares every field, the switch pointer included, so only a real change repaints.
    if (entry == m_entry)
        return;
    m_entry = entry;
    refresh();
}

void LegendRow::setOnSettings(std::function<void()> onSettings)
{
    m_onSettings = std::move(onSettings);
}

QColor LegendRow::swatch() const
{
    return legendSwatch(m_entry, m_chart.indicatorColors());
}

bool LegendRow::isHidden() const
{
    return m_chart.hiddenIndicators().contains(m_entry.id);
}

void LegendRow::refresh()
{
    const bool hidden = isHidden();
    // `hidden` both dims the look and picks the glyph and label of the first button below.
    setLook({swatch(), m_entry.name, m_entry.params, [](const VLDesign::Palette& p) { return p.muted(); }, hidden});
    setButtons({Button{hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                       hidden ? QStringLiteral("Show") : QStringLiteral("Hide"),
                       [this] { toggleHidden(m_chart, m_entry.id); }},
                Button{QStringLiteral("gearshape"), QStringLiteral("Settings"),
                       [this] {
                           // Settings does nothing when no callback was given.
                           if (m_onSettings)
                               m_onSettings();
                       }},
                Button{QStringLiteral("xmark"), QStringLiteral("Remove"),
                       [this] {
                           // The row may go away with the indicator: act on a copy.
                           const LegendEntry entry = m_entry;
                           removeIndicator(m_chart, entry);
                       }}});
}

} // namespace velmo::chart
