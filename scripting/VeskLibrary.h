#pragma once
// The catalogue of script indicators: the account's indicator bundles, the ones
// switched on (downloaded, opened, computed over the chart's candles), their
// stored settings and their last plots or failures. One shared instance lives
// on the main thread; tests make their own over a settings file of their own.
#include "scripting/VeskChartHandle.h"

#include "core/AwaitScope.h"
#include "core/BotRecords.h"
#include "core/Defaults.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class Transport;

class VeskLibrary : public QObject {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
        bool operator==(const Option&) const = default;
    };
    struct InputSpec {
        QString name;
        QString label;
        QString type;
        QString group;
        QString hint;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<double> step;
        std::vector<Option> options;
        std::optional<VeskJson> defaultValue;
    };
    struct PlotSpec {
        std::int64_t index = 0;
        QString title;
        QColor color;
        QString panel;
    };
    // The stored chart state of one indicator.
    struct Entry {
        bool on = false;
        bool hidden = false;
        QString inputs = QStringLiteral("{}");
        std::optional<std::map<QString, std::uint32_t>> colors;
        bool operator==(const Entry&) const = default;
    };
    struct PanelGroup {
        QString name; // bundle id, "|", panel name
        std::vector<VeskPlot> plots;
    };

    static constexpr const char* kStateKey = "vesk.chart.state";
    static constexpr qsizetype kMaxBundleBytes = 16 * 1024 * 1024;

    // The terminal's instance, over the standard settings store.
    static VeskLibrary& shared();
    // Ends the terminal's instance; the next shared() starts one afresh from the
    // stored state, as a new run of the program would. For tests that quit and
    // start the terminal again within one process, once nothing refers to it.
    static void restartShared();
    // Before the program ends: stops the terminal's instance's calculations and waits
    // for every thread it started (a stopped run ends at its next look at the clock), so
    // none outlives the objects and the runtime it uses. Nothing is computed afterwards
    // until compute() is called again.
    static void quitShared();
    // Loads the stored state from `defaults`, which must outlive the library.
    explicit VeskLibrary(Defaults& defaults, QObject* parent = nullptr);
    ~VeskLibrary() override;

    const std::vector<BotBundle>& bundles() const { return m_bundles; }
    std::int64_t total() const { return m_total; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<QString>& error() const { return m_error; }
    const QHash<QString, std::vector<VeskPlot>>& plots() const { return m_plots; }
    const QHash<QString, QString>& failures() const { return m_failures; }
    const QSet<QString>& loading() const { return m_loading; }
    const QHash<QString, BotBundle>& known() const { return m_known; }
    const QHash<QString, std::vector<InputSpec>>& schemas() const { return m_schemas; }
    const QHash<QString, std::vector<PlotSpec>>& plotSpecs() const { return m_plotSpecs; }
    const QHash<QString, Entry>& entries() const { return m_entries; }
    // Whether a calculation is running (off the window's thread) for any indicator.
    bool calculating() const { return !m_calculations.empty(); }
    Transport* transport() const { return m_transport; }
    // Another transport (or none) means another session: the runs of the one before are
    // stopped and their results dropped.
    void setTransport(Transport* transport);

    // Lists the account's indicator bundles and opens the switched-on ones among them.
    QCoro::Task<> refresh();
    // Switches the indicator off and removes it from the stored state and `known`.
    void forget(const QString& id);

    // Settings.
    std::vector<BotBundle> active() const;
    void setOn(const QString& id, bool on);
    void toggleHidden(const QString& id);
    std::optional<std::uint32_t> plotColor(const QString& id, int position) const;
    void setPlotColor(const QString& id, int position, std::uint32_t rgb);
    std::optional<VeskJson> inputValue(const QString& id, const QString& name) const;
    void setInput(const QString& id, const QString& name, const std::optional<VeskJson>& value);
    void resetSettings(const QString& id);

    // Computation: starts every open, switched-on indicator whose run signature changed,
    // each on a thread of its own; plots and failures arrive when it ends. A request
    // for an indicator that is still calculating stops that run, waits for it to end and
    // replaces any waiting one. A result is installed only while its run's signature is
    // the indicator's latest: one computed for other candles, another symbol or
    // timeframe, or older inputs is dropped.
    void compute(const std::vector<Candle>& candles, const QString& symbol, const QString& timeframe, int digits);
    std::vector<VeskPlot> overlayPlots() const;
    std::vector<PanelGroup> panelGroups() const;

    // The shortest text that reads back to `value`, with ".0" on whole numbers.
    static QString numberText(double value);

signals:
    void bundlesChanged();
    void totalChanged();
    void queryChanged();
    void errorChanged();
    void plotsChanged();
    void failuresChanged();
    void loadingChanged();
    void knownChanged();
    void entriesChanged();
    void schemasChanged();
    void plotSpecsChanged();
    void calculatingChanged();

private:
    // What one calculation runs over: shared by every indicator of one compute().
    struct Request {
        std::shared_ptr<const VeskColumns> columns;
        QString symbol;
        QString signature;
        // The chart it is for, less its candles: symbol, timeframe and inputs.
        QString sheet;
    };
    struct Outcome {
        std::optional<std::vector<VeskPlot>> plots;
        QString failure;
    };
    // A calculation in flight. Its handle is used by that thread alone until it ends, so
    // input changes wait here, and the handle outlives a switch-off while it runs.
    struct Calculation {
        std::shared_ptr<VeskChartHandle> handle;
        QThread* thread = nullptr;
        std::uint64_t run = 0; // this run's number among every thread the library started
        QString signature;
        QString sheet;
        bool stopped = false; // superseded: whatever it ends with is dropped
        std::optional<QString> pendingInputs;
        std::optional<Request> queued;
    };
    // What an indicator declares, read off the window's thread.
    struct Declaration {
        std::vector<InputSpec> inputs;
        std::vector<PlotSpec> plots;
    };
    // A downloaded bundle opened off the window's thread.
    struct Opening {
        std::unique_ptr<VeskChartHandle> handle;
        QString inputs; // the stored inputs it was given
        std::optional<QString> refusal;
        std::optional<Declaration> declaration;
    };

    QCoro::Task<> ensure(QString id);
    void startOpening(const QString& id, QByteArray bytes);
    void finishOpening(const QString& id, std::uint64_t run, Opening opening);
    void startCalculation(const QString& id, const std::shared_ptr<VeskChartHandle>& handle, Request request);
    void finishCalculation(const QString& id, std::uint64_t run, Outcome outcome);
    static void stopRun(Calculation& calculation);
    // Stops every run and drops the waiting requests; the next compute() runs them again.
    void stopCalculations();
    // Stops the runs and waits for every thread this library started.
    void joinThreads();
    static std::optional<Declaration> readDeclaration(const VeskChartHandle& handle);
    void installDeclaration(const QString& id, Declaration declaration);
    Entry entry(const QString& id) const { return m_entries.value(id); }
    void storeEntry(const QString& id, const Entry& entry);
    void applyInputs(const QString& id, const QString& inputs);
    void setFailure(const QString& id, std::optional<QString> failure);
    void setPlots(const QString& id, std::optional<std::vector<VeskPlot>> plots);
    std::vector<VeskPlot> styled(const QString& id) const;
    bool isOn(const QString& id) const;

    // Stored state (VeskLibraryState.cpp).
    void load();
    void save();

    Defaults& m_defaults;
    std::vector<BotBundle> m_bundles;
    std::int64_t m_total = 0;
    QString m_query;
    std::optional<QString> m_error;
    QHash<QString, std::vector<VeskPlot>> m_plots;
    QHash<QString, QString> m_failures;
    QSet<QString> m_loading;
    QHash<QString, BotBundle> m_known;
    QHash<QString, Entry> m_entries;
    QHash<QString, std::vector<InputSpec>> m_schemas;
    QHash<QString, std::vector<PlotSpec>> m_plotSpecs;
    std::map<QString, std::shared_ptr<VeskChartHandle>> m_handles;
    std::map<QString, Calculation> m_calculations;
    // Bundles being opened off the window's thread: the thread and its run's number.
    std::map<QString, std::pair<QThread*, std::uint64_t>> m_openings;
    // Numbers the threads this library starts, so a late "finished" is matched to its
    // own run and never to a later one (a thread's address may be reused).
    std::uint64_t m_lastRun = 0;
    QHash<QString, QString> m_signatures;
    Transport* m_transport = nullptr;
    RequestCounter m_listings; // the latest listing wins
    // The stored value as read, kept aside before the first save when part of it was unreadable.
    std::optional<QByteArray> m_unreadable;
};

} // namespace velmo
