/*
 * Recomputes script indicators for the chart when what they depend on changes, and keeps the
 * chart's extra pane count equal to the indicators' panel groups. A signature string of those
 * inputs decides whether to compute. ScriptPlotDriver stores the last signature and gathers model
 * and library signals into one run per event-loop turn through EndOfTurn. It emits changed when a
 * run computed, changed the pane count, or followed a library signal.
 */
#include "chart/layout/ScriptPlotSync.h"

#include "core/Timeframe.h"

#include <QStringList>

#include <utility>

namespace velmo::chart {

QString scriptPlotSignature(const ChartViewModel& vm, const VeskLibrary& library)
{
    const std::vector<Candle>& candles = vm.candles();
    const std::vector<BotBundle> active = library.active();
    QStringList ids;
    QStringList inputs;
    // Counts active indicators that already hold a plot or a failure, so a result arriving changes
    // the signature and triggers a run.
    int settled = 0;
    for (const BotBundle& bundle : active) {
        ids << bundle.id;
        inputs << library.entries().value(bundle.id).inputs;
        if (library.plots().contains(bundle.id) || library.failures().contains(bundle.id))
            ++settled;
    }
    const QChar bar = QLatin1Char('|');
    // The stored inputs come last: a changed input computes at once, not only
    // when the next candle changes (the library re-runs just that indicator).
    return vm.symbol() + bar + timeframeLabel(vm.tf()) + bar + QString::number(candles.size()) + bar +
           (candles.empty() ? QStringLiteral("0.0") : VeskLibrary::numberText(candles.back().c)) + bar +
           QString::number(candles.empty() ? 0 : candles.back().t) + bar + ids.join(QLatin1Char(',')) + bar +
           QString::number(library.loading().size()) + bar + QString::number(settled) + bar +
           inputs.join(QLatin1Char('\n'));
}

bool syncScriptPlots(ChartViewModel& vm, VeskLibrary& library, int digits, QString& signature)
{
    bool changed = false;
    const QString now = scriptPlotSignature(vm, library);
    if (now != signature) {
        signature = now;
        library.compute(vm.candles(), vm.symbol(), timeframeLabel(vm.tf()), digits);
        // With no script on, there is nothing new to draw (plots that go away
        // tell the driver through the library's own signals).
        changed = !library.active().empty();
    }
    // Checked on every call, whether or not the signature moved.
    const int groups = static_cast<int>(library.panelGroups().size());
    if (vm.extraPaneCount() != groups) {
        vm.setExtraPaneCount(groups);
        changed = true;
    }
    return changed;
}

ScriptPlotDriver::ScriptPlotDriver(ChartViewModel& vm, VeskLibrary& library, QObject* parent)
    : QObject(parent), m_vm(&vm), m_library(&library), m_run(*this, [this] { run(); })
{
    // Model signals only schedule a run and do not mark the library changed, so new candles that
    // compute nothing emit nothing.
    for (auto signal : {&ChartViewModel::symbolChanged, &ChartViewModel::tfChanged, &ChartViewModel::candlesChanged})
        connect(&vm, signal, this, &ScriptPlotDriver::schedule);
    for (auto signal : {&VeskLibrary::loadingChanged, &VeskLibrary::plotsChanged, &VeskLibrary::failuresChanged,
                        &VeskLibrary::entriesChanged, &VeskLibrary::knownChanged})
        connect(&library, signal, this, &ScriptPlotDriver::libraryChanged);
    schedule(); // once when first shown
}

void ScriptPlotDriver::setDigits(int digits)
{
    if (m_digits == digits)
        return;
    m_digits = digits;
    schedule();
}

void ScriptPlotDriver::schedule()
{
    // Many requests in one turn lead to one run.
    m_run.request();
}

void ScriptPlotDriver::libraryChanged()
{
    m_libraryChanged = true;
    schedule();
}

void ScriptPlotDriver::run()
{
    // A QPointer becomes null when its object is destroyed, so a run after the model or library is
    // gone does nothing.
    if (!m_vm || !m_library)
        return;
    const bool computed = syncScriptPlots(*m_vm, *m_library, m_digits, m_signature);
    // Cleared on each run, so one library change causes one changed signal.
    const bool libraryChanged = std::exchange(m_libraryChanged, false);
    if (computed || libraryChanged)
        emit changed();
}

} // namespace velmo::chart
