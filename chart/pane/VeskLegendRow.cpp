/*
 * Turns the state a script library keeps for one bundle into the legend row's look and buttons.
 * Free functions derive each piece (the detail text and tone, the swatch, the hidden flag) from
 * the library alone, so they work without a widget. The row rereads all of them in refresh after
 * setBundle and whenever the library reports a change to plots, failures, loading or entries. The
 * three buttons only call the library or the settings callback.
 */
#include "chart/pane/VeskLegendRow.h"

#include "chart/pane/LegendEntry.h"
#include "core/Graphemes.h"
#include "scripting/VeskLibrary.h"

namespace velmo::chart {

namespace {
// A failure message longer than this many characters is cut with an ellipsis.
constexpr int maxDetailChars = 90;
} // namespace

QString veskFailureLine(const QString& failure)
{
    // Keeps only the text before the first newline, then trims both ends.
    const QString line = failure.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Counted and cut in characters as a reader sees them, so an emoji is never split.
    if (graphemeCount(line) <= maxDetailChars)
        return line;
    // A line of 95 graphemes becomes its first 89 followed by one ellipsis character, 90 in all.
    return graphemePrefix(line, maxDetailChars - 1) + QChar(0x2026);
}

VeskDetail veskDetail(const VeskLibrary& library, const BotBundle& bundle)
{
    // A failure is looked up by bundle id and shown in the failure tone; loading and the version
    // both use the quiet tone.
    if (const auto failure = library.failures().constFind(bundle.id); failure != library.failures().cend())
        return {veskFailureLine(*failure), VeskDetailTone::failure};
    if (library.loading().contains(bundle.id))
        return {QStringLiteral("Loading\u2026"), VeskDetailTone::quiet};
    return {QStringLiteral("v") + bundle.version, VeskDetailTone::quiet};
}

std::optional<QColor> veskSwatch(const VeskLibrary& library, const QString& id)
{
    // A plot-0 colour set in the library is converted from RGB and wins over any computed plot
    // colour.
    if (const auto rgb = library.plotColor(id, 0))
        return colorFromRGB(*rgb);
    // An id whose plot list is empty counts as having no colour.
    if (const auto plots = library.plots().constFind(id); plots != library.plots().cend() && !plots->empty())
        return plots->front().color;
    return std::nullopt;
}

bool veskHidden(const VeskLibrary& library, const QString& id)
{
    const auto entry = library.entries().constFind(id);
    // An id the library has no entry for counts as shown.
    return entry != library.entries().cend() && entry->hidden;
}

VeskLegendRow::VeskLegendRow(const BotBundle& bundle, VeskLibrary& library, std::function<void()> onSettings,
                             QWidget* parent)
    : LegendRowFrame(parent), m_bundle(bundle), m_library(library), m_onSettings(std::move(onSettings))
{
    // Each of these signals rebuilds the whole row, whatever the change was about.
    for (auto signal : {&VeskLibrary::plotsChanged, &VeskLibrary::failuresChanged, &VeskLibrary::loadingChanged,
                        &VeskLibrary::entriesChanged})
        connect(&m_library, signal, this, &VeskLegendRow::refresh);
    refresh();
}

void VeskLegendRow::setBundle(const BotBundle& bundle)
{
    m_bundle = bundle;
    refresh();
}

void VeskLegendRow::setOnSettings(std::function<void()> onSettings)
{
    // Only the callback changes; nothing is redrawn, because the settings button reads
    // m_onSettings when it is clicked.
    m_onSettings = std::move(onSettings);
}

void VeskLegendRow::refresh()
{
    const bool hidden = veskHidden(m_library, m_bundle.id);
    const VeskDetail detail = veskDetail(m_library, m_bundle);
    const std::optional<QColor> swatch = veskSwatch(m_library, m_bundle.id);
    Look look;
    look.swatch = swatch.value_or(QColor());
    look.name = m_bundle.name;
    look.detail = detail.text;
    const bool failed = detail.tone == VeskDetailTone::failure;
    // The lambda keeps only the flag, so the colour still follows the palette at paint time: the
    // down colour for a failure, muted otherwise.
    look.detailRole = [failed](const VLDesign::Palette& p) { return failed ? p.down() : p.muted(); };
    look.hidden = hidden;
    setLook(look);
    // The first button's symbol and label follow the hidden flag read above.
    setButtons({Button{hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                       hidden ? QStringLiteral("Show") : QStringLiteral("Hide"),
                       [this] { m_library.toggleHidden(m_bundle.id); }},
                Button{QStringLiteral("gearshape"), QStringLiteral("Settings"),
                       [this] {
                           if (m_onSettings)
                               m_onSettings();
                       }},
                Button{QStringLiteral("xmark"), QStringLiteral("Remove from Chart"),
                       [this] {
                           // The id is copied first, so setOn holds its own string even if the row
                           // changes or goes while the call runs.
                           const QString id = m_bundle.id;
                           m_library.setOn(id, false);
                       }}});
}

} // namespace velmo::chart
