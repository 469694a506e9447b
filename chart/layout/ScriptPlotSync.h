#pragma once
// Keeps the script indicators computed for the chart and the chart's extra lower
// strips in step with the indicators' panel groups.
#include "chart/model/ChartViewModel.h"
#include "core/EndOfTurn.h"
#include "scripting/VeskLibrary.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace velmo::chart {

// What a change of which makes the indicators compute again: symbol, timeframe,
// candle count, last close and time, the active ids, how many are loading, how
// many have a result or a failure, and the active indicators' stored inputs.
QString scriptPlotSignature(const ChartViewModel& vm, const VeskLibrary& library);

// Computes when `signature` (the caller's memory of the last one) changed and keeps
// the model's extra pane count at the number of panel groups. Call it after the
// model's candles, symbol or timeframe change and after the library's loading,
// plots, failures or entries change, never from inside a paint. True when it
// computed or changed the pane count.
bool syncScriptPlots(ChartViewModel& vm, VeskLibrary& library, int digits, QString& signature);

// Runs syncScriptPlots whenever the chart or the library changes what it depends on,
// once per turn of the event loop however many changes arrive, and tells the canvas
// to repaint when the plots may look different: after a computation or any change of
// the library's. New candles alone are the canvas's own to repaint. The canvas owns
// one beside its model.
class ScriptPlotDriver : public QObject {
    Q_OBJECT
public:
    ScriptPlotDriver(ChartViewModel& vm, VeskLibrary& library, QObject* parent = nullptr);
    // The price digits of the chart's instrument.
    void setDigits(int digits);
    const QString& signature() const { return m_signature; }

signals:
    // The plots or the strips they need may have changed.
    void changed();

private:
    void schedule();
    void libraryChanged();
    void run();

    QPointer<ChartViewModel> m_vm;
    QPointer<VeskLibrary> m_library;
    int m_digits = 5;
    bool m_libraryChanged = true; // the first run paints whatever the library holds
    QString m_signature;
    EndOfTurn m_run;
};

} // namespace velmo::chart
