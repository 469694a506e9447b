#pragma once
// A trader's session through the real main window: the simulator on a free
// loopback port, the application built as the program builds it (temporary
// settings folder, in-memory token store, shortened loop waits), and helpers
// that act only through mouse and key events on the widgets a trader sees.
// Every failed check writes a picture of the window, as the trader would have
// seen it, and names its path.
#include "app/VelmoTerminalApp.h"
#include "core/Defaults.h"
#include "core/Keychain.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class QAbstractButton;
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo {
class AlertsBar;
class AlertsTable;
class FilesSheet;
class MarketWatch;
class OrderTicket;
class SignInView;
class TerminalPanel;
class TopBar;
namespace chart {
class ChartPane;
struct IndicatorSettings;
}
namespace terminal {
class TerminalLayout;
}
} // namespace velmo

namespace velmo::e2e {

class TraderSession : public ::testing::Test {
protected:
    static constexpr int kWaitMs = 30000;

    void SetUp() override;
    void TearDown() override;
    // Builds the application over `defaults` and shows its window.
    void startTerminal();
    // Quits the terminal as the trader would and starts it again over the same
    // settings file; a session kept signed in stays in the key store.
    void restartTerminal();

    // --- what the trader sees ---
    SignInView* signIn() const;
    terminal::TerminalLayout* live() const;
    TerminalPanel* panel() const;
    MarketWatch* watch() const;
    chart::ChartPane* chartPane() const;
    TopBar* topBar() const;
    OrderTicket* ticket() const;
    FilesSheet* files() const;
    AlertsBar* alertsBar() const;
    AlertsTable* alertsTable() const;

    // The first visible `T` in the window or an open pop-up that `pick` accepts.
    template <typename T>
    T* findShown(const std::function<bool(T*)>& pick = {}) const
    {
        for (QWidget* top : topLevels()) {
            for (T* widget : top->findChildren<T*>()) {
                if (widget->isVisible() && (!pick || pick(widget)))
                    return widget;
            }
        }
        return nullptr;
    }

    // --- what the trader does ---
    // A left click at `at` (the centre when empty), only on a shown, enabled widget.
    ::testing::AssertionResult click(QWidget* widget, std::optional<QPointF> at = std::nullopt);
    // Clicks into the field, selects what it holds and types `text`.
    ::testing::AssertionResult type(QWidget* field, const QString& text);
    ::testing::AssertionResult clickTab(const QString& title);

    // --- checks ---
    // Waits (events flowing) until `condition` holds; on time-out writes the
    // window's picture and names it in the failure.
    ::testing::AssertionResult reached(const std::function<bool()>& condition, const std::string& what,
                                       int timeoutMs = kWaitMs);
    // Waits until `until` holds while `invariant` holds all along (a background
    // loop that recovers without showing anything).
    ::testing::AssertionResult quietlyReached(const std::function<bool()>& until,
                                              const std::function<bool()>& invariant, const std::string& what,
                                              int timeoutMs = kWaitMs);
    // Names the step the following failures belong to (in their pictures' names).
    void step(const std::string& name);
    // Writes the window at scale 2 and returns the file's path.
    QString shot(const std::string& why);

    // Every message a trader may be shown now: the window's toast, the panel's message line, the
    // ticket's problem line, the alerts bar, the files sheet's outcome, the
    // chart's notice and the sign-in card's problem.
    QStringList shownMessages() const;

    std::size_t sent(const std::string& path) const { return sim.requestCount(path); }
    nlohmann::json simState() const { return sim.accountState(); }

    QList<QWidget*> topLevels() const;

    // --- the steps a trader takes; each checks its own outcome ---
    // Types into the broker search and chooses `broker` from the list.
    void searchBroker(const QString& text, const QString& broker);
    void enterCredentials(const QString& login, const QString& password, bool stay);
    bool stripShows(const nlohmann::json& snapshot) const;
    void pickInWatch(const QString& symbol);
    // The chart shows `symbol` with its candles and the simulator's bid and ask.
    void expectChartOf(const QString& symbol);
    void openTicket();
    // The newest position on `symbol` the simulator holds; 0 for none.
    std::int64_t newPositionId(const QString& symbol) const;
    bool hasPosition(std::int64_t id) const;
    // The stop loss the account model holds for the position; none without one
    // or without the position.
    std::optional<double> stopLossOf(std::int64_t id) const;
    // The trade table lists it and the chart draws it.
    void expectPositionShown(std::int64_t id);
    // Clicks the position's entry line on the chart, then pulls a stop loss
    // out of it `pullPx` below; returns the price the chart commits (rounded
    // to the instrument's digits), or none when the drag could not be made.
    std::optional<double> pullStopLoss(std::int64_t id, double pullPx);
    // Types the price into the alerts tab's bar and presses "Add Alert".
    void typeAlert(const QString& price);
    void addAlert(const QString& price);
    // The id of the alert the terminal shows on `symbol` at `price`; 0 for none.
    std::int64_t alertIdAt(const QString& symbol, double price) const;
    void deleteAlert(std::int64_t id);
    void openFiles();
    void openBotsTab();
    // The files sheet's button titled `title` (a visible one), or null.
    QAbstractButton* filesButton(const QString& title) const;
    void pressFilesButton(const QString& title);
    // The plot the switched-on indicator `bundleId` computed over the chart's
    // candles ends at the last candle's close.
    bool scriptPlotShown(const QString& bundleId) const;
    // Opens the toolbar's Indicators popover; it must be the topmost thing
    // over its own card in the window.
    void openIndicators();
    // Flips the picker's switch of the indicator whose On flag is `on`.
    void pressIndicatorSwitch(bool chart::IndicatorSettings::*on);
    void closeIndicators();
    // The chart's canvas paints the simple moving average of the stored
    // period in its colour over a bar in view.
    bool smaLineShown() const;
    // The instance row's start or stop button (`help` is its tooltip).
    QWidget* botButton(const QString& instanceName, const QString& help) const;
    void pressBotButton(const QString& instanceName, const QString& help);
    bool simInstanceRunning(const std::string& id) const;
    void closeFiles();
    // Presses "Add a File", types `path` into the chooser and presses Open.
    void addFileThroughChooser(const QString& path);
    void pressClose(std::int64_t positionId);
    void pressModify(std::int64_t positionId);
    // A trade row's button: 0 Modify, 1 Close.
    void pressRowButton(std::int64_t positionId, std::size_t button);
    // Presses Close on `pressed`, lets a poll take `above` (the row above it)
    // away before the release, and checks that nothing is closed.
    void pressCloseAsTheRowAboveGoes(std::int64_t above, std::int64_t pressed, std::int64_t below);
    void expectDealToday(const QString& symbol);
    void signOutFromChip();

    QTemporaryDir dir;
    sim::SimPlatform sim;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<terminal::VelmoTerminalApp> app;

private:
    std::string m_testName = "session";
    std::string m_step = "start";
    int m_shots = 0;
};

} // namespace velmo::e2e
