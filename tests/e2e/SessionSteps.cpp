// The trader's steps: each acts through input events only and checks what the
// trader would then see (reading models and widgets, never calling them).
#include "TraderSession.h"

#include "ScriptIndicator.h"

#include "accounts/AccountChip.h"
#include "accounts/AccountStrip.h"
#include "accounts/AccountSwitcher.h"
#include "accounts/BrokerRow.h"
#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "accounts/TopBar.h"
#include "app/RootView.h"
#include "app/TerminalLayout.h"
#include "bots/ui/FilesSheet.h"
#include "chart/layout/ChartLayout.h"
#include "chart/model/TA.h"
#include "chart/render/OverlayPainter.h"
#include "chart/ui/ChartCanvas.h"
#include "chart/ui/ChartInteraction.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbar.h"
#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/detail/ChartPopover.h"
#include "design/VLPopover.h"
#include "design/VLSwitch.h"
#include "design/VLButton.h"
#include "design/VLIconButton.h"
#include "scripting/VeskLibrary.h"
#include "design/VLModal.h"
#include "trading/AlertsTab.h"
#include "trading/HistoryTable.h"
#include "trading/MarketWatch.h"
#include "trading/OrderTicket.h"
#include "trading/TerminalPanel.h"
#include "trading/TradeTable.h"
#include "trading/WatchList.h"
#include "trading/detail/SheetControls.h"
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QWheelEvent>
#include <QLineEdit>

#include <cmath>

namespace velmo::e2e {

namespace {

// Relative tolerance of 1e-9 times the larger of 1 and |b|: for b = 1.0861 it allows about
// 1.09e-9, and for b = 0 it falls back to an absolute 1e-9.
bool near(double a, double b) { return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b)); }

// A text member of a simulator record; empty when absent or not text.
std::string textOf(const nlohmann::json& record, const char* key)
{
    // Returns empty for a missing key and for a key holding a number or any other non-text value,
    // so callers compare against text without checking types.
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether the picture shows `want` within 2 px above or below `at` (logical pixels).
bool paintedNear(const QImage& image, QPointF at, const QColor& want)
{
    // Logical coordinates are scaled by the image's device pixel ratio; at (100.6, 50.2) with
    // ratio 2 the pixel is (201, 100), and the five pixels of that column from image row 98 to 102
    // are tested.
    const qreal dpr = image.devicePixelRatio();
    const QPoint pixel(int(at.x() * dpr), int(at.y() * dpr));
    for (int dy = -2; dy <= 2; ++dy) {
        const QPoint p = pixel + QPoint(0, dy);
        if (!image.rect().contains(p))
            continue;
        const QColor seen = image.pixelColor(p);
        // Colours match when the summed red, green and blue differences stay below 40, alpha
        // ignored; seen (240,170,40) against want (245,166,35) differs by 5+4+5 = 14 and matches.
        if (std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green())
                + std::abs(seen.blue() - want.blue()) < 40)
            return true;
    }
    return false;
}

} // namespace

// Types the search text, then waits for a visible row of the named broker and opens it; the step
// ends once the login field shows.
void TraderSession::searchBroker(const QString& text, const QString& broker)
{
    ASSERT_TRUE(reached([&] { return signIn() != nullptr; }, "the sign-in face"));
    ASSERT_TRUE(type(signIn()->searchField(), text));
    // The row list is read again on every pass, since the search fills it asynchronously; row is
    // reset each pass and the last visible match wins.
    BrokerRow* row = nullptr;
    ASSERT_TRUE(reached(
        [&] {
            row = nullptr;
            for (BrokerRow* candidate : signIn()->brokerRows()) {
                if (candidate->broker().name == broker && candidate->isVisible())
                    row = candidate;
            }
            return row != nullptr;
        },
        "the broker list offers " + broker.toStdString()));
    ASSERT_TRUE(click(row));
    ASSERT_TRUE(reached([&] { return signIn()->loginField() && signIn()->loginField()->isVisible(); },
                        "the credentials step"));
}

// Requires the sign-in view to already be at the credentials step, as searchBroker leaves it.
void TraderSession::enterCredentials(const QString& login, const QString& password, bool stay)
{
    SignInView* view = signIn();
    ASSERT_TRUE(view);
    ASSERT_TRUE(type(view->loginField(), login));
    ASSERT_TRUE(type(view->passwordField(), password));
    // The stay box is clicked only when the flow's value differs, so calling this twice with the
    // same flag leaves it unchanged; the ASSERT after it checks the click took.
    if (view->flow().stay() != stay) {
        ASSERT_TRUE(click(view->stayBox()));
    }
    ASSERT_EQ(view->flow().stay(), stay);
}

// True only when the panel's account strip is visible and all six figures match the snapshot
// within near(); a key absent from the snapshot is compared as 0.
bool TraderSession::stripShows(const nlohmann::json& snapshot) const
{
    auto* strip = panel() ? qobject_cast<AccountStrip*>(panel()->accountStrip()) : nullptr;
    if (!strip || !strip->isVisible())
        return false;
    const Snapshot& shown = strip->snapshot();
    return near(shown.balance, snapshot.value("balance", 0.0)) && near(shown.equity, snapshot.value("equity", 0.0))
           && near(shown.usedMargin, snapshot.value("usedMargin", 0.0))
           && near(shown.freeMargin, snapshot.value("freeMargin", 0.0))
           && near(shown.floating, snapshot.value("floating", 0.0)) && near(shown.level, snapshot.value("level", 0.0));
}

void TraderSession::pickInWatch(const QString& symbol)
{
    // Waits for the row as well as the watch, since the list may fill after the watch appears;
    // rowOf returns a negative value until the symbol is listed.
    ASSERT_TRUE(reached([&] { return watch() && watch()->list()->rowOf(symbol) >= 0; },
                        "the market watch lists " + symbol.toStdString()));
    WatchList* list = watch()->list();
    const int row = list->rowOf(symbol);
    // Clicks the centre of the symbol's row: row 2 is hit 2.5 row heights below the list's top,
    // halfway across.
    ASSERT_TRUE(click(list, QPointF(list->width() / 2.0, (row + 0.5) * WatchList::rowHeight)));
    // Both the model's active symbol and the chart's symbol must change before the step counts as
    // done.
    ASSERT_TRUE(reached([&] { return app->model().activeSymbol() == symbol && app->chart().symbol() == symbol; },
                        "the chart switches to " + symbol.toStdString()));
}

// Waits for loaded candles, for a candle request naming this symbol, and for the chart's quote to
// match the simulator's bid and ask, then checks the pane shows the chart itself.
void TraderSession::expectChartOf(const QString& symbol)
{
    const std::string name = symbol.toStdString();
    ASSERT_TRUE(reached([&] { return !app->chart().candles().empty() && app->chart().symbol() == symbol; },
                        "the chart loads the candles of " + name));
    // A refresh of the previous instrument may still land after the first
    // load; the new instrument's own refreshes follow it.
    ASSERT_TRUE(reached(
        [&] {
            // Only the most recent candle request is inspected, so this passes once the last
            // request asks for this symbol.
            const auto request = sim.lastRequest("/client/candles");
            return request && request->query.find("symbol=" + name) != std::string::npos;
        },
        "the simulator is asked for the candles of " + name));
    // The quote is read once from the simulator; the chart must show exactly these prices within
    // near().
    const nlohmann::json quote = simState()["quotes"][name];
    ASSERT_TRUE(reached(
        [&] {
            const auto& shown = chartPane()->canvas()->inputs().quote;
            return shown && near(shown->bid, quote.value("bid", 0.0)) && near(shown->ask, quote.value("ask", 0.0));
        },
        "the chart shows the bid and ask of " + name));
    EXPECT_EQ(chartPane()->content(), chart::ChartAreaContent::chart);
}

void TraderSession::openTicket()
{
    // The ticket is opened by the Ctrl+N shortcut on the main window, not by a button.
    QTest::keyClick(app->window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(reached([&] { return ticket() && ticket()->isVisible(); }, "the order ticket opens"));
    // Buy being enabled is taken as the ticket being ready to trade; clicking earlier could hit a
    // disabled button.
    ASSERT_TRUE(reached([&] { return ticket()->buyButton()->isEnabled(); }, "the ticket can trade"));
}

// The highest id among the simulator's positions on the symbol is taken as the newest; 0 when the
// platform holds none.
std::int64_t TraderSession::newPositionId(const QString& symbol) const
{
    std::int64_t id = 0;
    const nlohmann::json state = simState();
    for (const nlohmann::json& position : state["positions"]) {
        if (textOf(position, "symbol") == symbol.toStdString())
            id = std::max(id, position.value("id", std::int64_t(0)));
    }
    return id;
}

bool TraderSession::hasPosition(std::int64_t id) const
{
    // Looks only at the client's model, not the simulator, so this reflects what the terminal has
    // taken in.
    for (const Position& position : app->model().positions()) {
        if (position.id == id)
            return true;
    }
    return false;
}

std::optional<double> TraderSession::stopLossOf(std::int64_t id) const
{
    // Empty when the model holds no position with this id; otherwise the position's own stop loss
    // is returned.
    for (const Position& position : app->model().positions()) {
        if (position.id == id)
            return position.sl;
    }
    return std::nullopt;
}

namespace {

// Maps a shown table row to a model position through its RowRef, skipping rows of another kind or
// with an index past the model's list; -1 when the position is not listed.
int tradeRowOf(TradeTable* table, const TerminalModel& model, std::int64_t id)
{
    for (int row = 0; row < table->rowCountShown(); ++row) {
        const TradeTable::RowRef ref = table->rowRef(row);
        if (ref.kind == TradeTable::RowRef::Kind::position && ref.index < int(model.positions().size())
            && model.positions()[std::size_t(ref.index)].id == id)
            return row;
    }
    return -1;
}

// Turns the wheel over the table until the button at `button` of `row` lies
// in view, as a trader would.
bool scrollIntoView(PanelTableView* table, int row, std::size_t button)
{
    // Checks the button's centre against both the viewport and the window, since a point can lie
    // inside the viewport yet outside the window's visible area.
    QWidget* viewport = table->viewport();
    // Only what the window itself shows can be clicked.
    const auto shown = [&] {
        const std::vector<QRectF> buttons = table->buttonRects(row);
        if (button >= buttons.size())
            return false;
        const QPoint centre = buttons[button].center().toPoint();
        const QPoint inWindow = viewport->mapTo(viewport->window(), centre);
        return viewport->rect().contains(centre) && viewport->window()->rect().contains(inWindow);
    };
    // Gives up after 100 wheel turns so an unreachable row fails the step instead of looping.
    for (int turn = 0; turn < 100; ++turn) {
        if (shown())
            return true;
        const QPointF at = QRectF(viewport->rect()).center();
        // One notch is 120 units of angle delta: negative scrolls down when the row's centre lies
        // below the viewport's centre, positive scrolls up otherwise.
        const int notch = table->rowRect(row).center().y() > at.y() ? -120 : 120;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent straight to the viewport and handled at once, so the next check of shown() sees the
        // new scroll position.
        QApplication::sendEvent(viewport, &wheel);
    }
    return false;
}

} // namespace

// Switches to the Trade tab, waits for the position's row, then waits for the chart canvas's
// inputs to include the same position id.
void TraderSession::expectPositionShown(std::int64_t id)
{
    ASSERT_TRUE(clickTab(QStringLiteral("Trade")));
    ASSERT_TRUE(reached([&] { return tradeRowOf(panel()->tradeTable(), app->model(), id) >= 0; },
                        "the trade table lists position " + std::to_string(id)));
    ASSERT_TRUE(panel()->tradeTable()->isVisible());
    ASSERT_TRUE(reached(
        [&] {
            for (const Position& position : chartPane()->canvas()->inputs().positions) {
                if (position.id == id)
                    return true;
            }
            return false;
        },
        "the chart draws position " + std::to_string(id)));
}

// Selects the position by its entry line, drags from there pullPx pixels down and returns the
// price the drag ended on, or empty with a recorded failure when the position, chart or selection
// is missing.
std::optional<double> TraderSession::pullStopLoss(std::int64_t id, double pullPx)
{
    std::optional<double> entry;
    for (const Position& position : app->model().positions()) {
        if (position.id == id)
            entry = position.openPrice;
    }
    chart::ChartInteraction* layer = chartPane()->interaction();
    if (!entry || !layer || !layer->isVisible()) {
        ADD_FAILURE() << "no position " << id << " or no chart to drag on";
        return std::nullopt;
    }
    // The layout is rebuilt on demand because the chart's scale can change between the press and
    // the release.
    const auto layoutNow = [&] { return chart::ChartLayout::make(layer->size(), app->chart()); };
    chart::ChartLayout layout = layoutNow();
    // The press starts on the middle visible bar at the entry price's height, where the entry line
    // lies.
    const QPointF start(layout.x((layout.start + layout.end) / 2), layout.y(*entry));
    if (!click(layer, start)) {
        ADD_FAILURE() << "the entry line cannot be clicked";
        return std::nullopt;
    }
    if (!reached([&] { return app->chart().selectedPositionID() == id; }, "the click selects the position")) {
        return std::nullopt;
    }
    const QPoint from = start.toPoint();
    const QPoint to = from + QPoint(0, int(pullPx));
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, from);
    // Moves in 8-pixel steps starting at 4 px, so a 60 px pull passes 4, 12, ... 52 before the
    // final move to 60.
    for (int dy = 4; dy < int(pullPx); dy += 8)
        QTest::mouseMove(layer, from + QPoint(0, dy));
    QTest::mouseMove(layer, to);
    // The price the chart commits: the one under the pointer, read before the
    // release lets any refresh move the scale.
    layout = layoutNow();
    const double digitsScale = 1e5; // GBPUSD quotes five digits
    // Rounds to five decimals: a pointer price of 1.273456789 becomes 127345.6789, rounds to
    // 127346 and returns 1.27346.
    const double price = std::round(layout.priceAt(to.y()) * digitsScale) / digitsScale;
    QTest::mouseRelease(layer, Qt::LeftButton, Qt::NoModifier, to);
    return price;
}

// Does not wait for the alert to appear, so a failed add can be driven with it; addAlert adds the
// wait.
void TraderSession::typeAlert(const QString& price)
{
    ASSERT_TRUE(clickTab(QStringLiteral("Alerts")));
    ASSERT_TRUE(reached([&] { return alertsBar() && alertsBar()->isVisible(); }, "the alerts bar"));
    ASSERT_TRUE(type(alertsBar()->priceField(), price));
    ASSERT_TRUE(click(alertsBar()->addButton()));
}

// The symbol and price are read before typing, so the wait below looks for the alert on the symbol
// active when the step began.
void TraderSession::addAlert(const QString& price)
{
    const QString symbol = app->model().activeSymbol();
    const double value = price.toDouble();
    ASSERT_NO_FATAL_FAILURE(typeAlert(price));
    ASSERT_TRUE(reached([&] { return alertIdAt(symbol, value) > 0; }, "the alerts tab lists the new alert"));
    EXPECT_TRUE(alertsTable()->isVisible());
}

// Returns the first alert on the symbol whose price matches within near(); 0 when there is none.
std::int64_t TraderSession::alertIdAt(const QString& symbol, double price) const
{
    for (const Alert& alert : app->model().alerts()) {
        if (alert.symbol == symbol && near(alert.price, price))
            return alert.id;
    }
    return 0;
}

// The alert's index in the model's list is used as its row in the alerts table; if the id is
// absent index stays -1 and the ASSERT stops the step.
void TraderSession::deleteAlert(std::int64_t id)
{
    const auto& alerts = app->model().alerts();
    int index = -1;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        if (alerts[i].id == id)
            index = int(i);
    }
    ASSERT_GE(index, 0);
    AlertsTable* table = alertsTable();
    ASSERT_TRUE(table);
    ASSERT_TRUE(click(table->rows(), table->deleteRect(index).center()));
}

void TraderSession::openFiles()
{
    ASSERT_TRUE(topBar());
    ASSERT_TRUE(click(topBar()->filesButton()));
    ASSERT_TRUE(reached([&] { return files() && files()->isVisible(); }, "the files sheet opens"));
}

// Returns the first visible VLButton with this title in the files sheet, or nullptr when the sheet
// is closed or offers no such button.
QAbstractButton* TraderSession::filesButton(const QString& title) const
{
    FilesSheet* sheet = files();
    if (!sheet)
        return nullptr;
    for (auto* button : sheet->findChildren<VLDesign::VLButton*>()) {
        if (button->title() == title && button->isVisible())
            return button;
    }
    return nullptr;
}

// The click happens inside the wait's check, so each pass looks up the current button and retries
// until one is found and the click succeeds.
void TraderSession::pressFilesButton(const QString& title)
{
    // The list is rebuilt when the library or the store reports; a trader
    // then simply presses the new button.
    ASSERT_TRUE(reached(
        [&] {
            QAbstractButton* button = filesButton(title);
            return button && click(button);
        },
        "the files sheet offers " + title.toStdString()));
}

// Adds a file through Qt's own file dialog, found by its child widgets' object names fileNameEdit
// and buttonBox.
void TraderSession::addFileThroughChooser(const QString& path)
{
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Add a File")));
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(reached([&] { return (chooser = findShown<QFileDialog>()) != nullptr; }, "the file chooser opens"));
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(name && buttons) << "Qt's own chooser, with its name field and buttons";
    ASSERT_TRUE(type(name, path));
    // Return in the name field, as Open would: the field's completer may show
    // its list as the folder is read, and a click anywhere then only closes
    // that list (the completer passes Return on to the field).
    ASSERT_TRUE(buttons->button(QDialogButtonBox::Open)->isEnabled());
    // Return is sent to the name field rather than clicking Open; the step ends once no file
    // dialog is shown.
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(reached([&] { return findShown<QFileDialog>() == nullptr; }, "the file chooser closes"));
}

// True when the library's first plot for the bundle has one value per candle, sits over the price
// area (empty panel), ends on the last close, and its colour is painted at the middle visible bar.
bool TraderSession::scriptPlotShown(const QString& bundleId) const
{
    const auto& candles = app->chart().candles();
    const auto plots = VeskLibrary::shared().plots().value(bundleId);
    if (candles.empty() || plots.empty() || plots.front().values.size() != candles.size()
        || !plots.front().panel.isEmpty() || plots.front().values.back() != candles.back().c)
        return false;
    // And the canvas paints it: the plot's colour at its value over a bar in view.
    chart::ChartCanvas* canvas = chartPane()->canvas();
    const chart::ChartLayout layout = chart::ChartLayout::make(canvas->size(), app->chart());
    // At least two bars must be in view so the middle bar lies inside the visible range.
    if (layout.end - layout.start < 2)
        return false;
    const int bar = (layout.start + layout.end) / 2;
    // Moves RRGGBBAA into Qt's AARRGGBB: 0xF5A623FF becomes alpha 0xFF shifted to the top and
    // 0xF5A623 below it, giving 0xFFF5A623.
    const QColor want = QColor::fromRgba(((kPlotColour & 0xFF) << 24) | (kPlotColour >> 8));
    return paintedNear(canvas->grab().toImage(), QPointF(layout.x(bar), layout.y(plots.front().values[std::size_t(bar)])),
                       want);
}

// Opens the toolbar's Indicators popover and waits until its card is visible, fits inside the
// window, and is the widget the window finds at the card's centre.
void TraderSession::openIndicators()
{
    ASSERT_TRUE(chartPane());
    chart::ChartToolbar* bar = chartPane()->toolbar();
    ASSERT_TRUE(click(bar->indicatorsButton()));
    ASSERT_TRUE(reached(
        [&] {
            chart::detail::ChartPopover* popover = bar->indicatorsPopover();
            if (!popover || !popover->isVisible() || !popover->card()->isVisible())
                return false;
            // What the window shows at the card's centre belongs to the card.
            QWidget* window = app->window();
            const QRect card(popover->card()->mapTo(window, QPoint(0, 0)), popover->card()->size());
            // childAt at the card's centre returns the topmost widget there, so a widget covering
            // the card makes this check fail.
            QWidget* top = window->childAt(card.center());
            return window->rect().contains(card) && top
                   && (top == popover->card() || popover->card()->isAncestorOf(top));
        },
        "the Indicators popover shows over the chart"));
    EXPECT_TRUE(bar->indicatorsButton()->isActive());
}

// The member pointer names the setting whose switch is pressed, for example
// &chart::IndicatorSettings::smaOn; the picker maps it to its switch.
void TraderSession::pressIndicatorSwitch(bool chart::IndicatorSettings::*on)
{
    chart::detail::ChartPopover* popover = chartPane()->toolbar()->indicatorsPopover();
    ASSERT_TRUE(popover);
    auto* picker = qobject_cast<chart::IndicatorPicker*>(popover->content());
    ASSERT_TRUE(picker);
    VLDesign::VLSwitch* toggle = picker->switchOf(on);
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(click(toggle));
}

void TraderSession::closeIndicators()
{
    chart::detail::ChartPopover* popover = chartPane()->toolbar()->indicatorsPopover();
    ASSERT_TRUE(popover);
    // A press beside the card, over the chart.
    const QRect card = popover->card()->geometry();
    ASSERT_TRUE(click(popover, QPointF(card.right() + 40, card.center().y())));
    ASSERT_TRUE(reached([&] { return !chartPane()->toolbar()->indicatorsPopover(); }, "the popover closes"));
}

// Recomputes the moving average from the candles' closes and looks for its colour at any visible
// bar; false when the average is off or there are no candles.
bool TraderSession::smaLineShown() const
{
    const auto& candles = app->chart().candles();
    const chart::IndicatorSettings& settings = app->chart().indicators();
    if (!settings.smaOn || candles.empty())
        return false;
    std::vector<double> closes;
    closes.reserve(candles.size());
    for (const Candle& candle : candles)
        closes.push_back(candle.c);
    const chart::TA::Series sma = chart::TA::sma(closes, settings.smaPeriod);
    chart::ChartCanvas* canvas = chartPane()->canvas();
    const chart::ChartLayout layout = chart::ChartLayout::make(canvas->size(), app->chart());
    const QImage image = canvas->grab().toImage();
    const QColor want = chart::OverlayColors{}.sma;
    // The candles lie over the line: some bar in view shows it between them.
    for (int bar = layout.start; bar < layout.end && bar < int(sma.size()); ++bar) {
        if (sma[std::size_t(bar)] && paintedNear(image, QPointF(layout.x(bar), layout.y(*sma[std::size_t(bar)])), want))
            return true;
    }
    return false;
}

// Opens the files sheet first when needed, then presses its Bots tab and waits for the sheet to
// report that tab.
void TraderSession::openBotsTab()
{
    if (!files()) {
        ASSERT_NO_FATAL_FAILURE(openFiles());
    }
    QAbstractButton* botsTab =
        findShown<QAbstractButton>([](QAbstractButton* b) { return b->text() == QStringLiteral("Bots"); });
    ASSERT_TRUE(click(botsTab));
    ASSERT_TRUE(reached([&] { return files()->tab() == FilesTab::bots; }, "the bots tab"));
}

// Finds the visible item named after the bot instance, then the visible icon button with this help
// text among its parent's descendants; nullptr when either is missing.
QWidget* TraderSession::botButton(const QString& instanceName, const QString& help) const
{
    FilesSheet* sheet = files();
    if (!sheet)
        return nullptr;
    for (QWidget* item : sheet->findChildren<QWidget*>()) {
        if (item->accessibleName() != instanceName || !item->isVisible() || !item->parentWidget())
            continue;
        // The button stands beside the row's item, in the row.
        for (auto* button : item->parentWidget()->findChildren<VLDesign::VLIconButton*>()) {
            if (button->help() == help && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

// Looks up and clicks the button within the wait, so it is retried until the bots tab shows the
// instance with that button.
void TraderSession::pressBotButton(const QString& instanceName, const QString& help)
{
    ASSERT_TRUE(reached(
        [&] {
            QWidget* button = botButton(instanceName, help);
            return button && click(button);
        },
        "the bots tab shows " + instanceName.toStdString() + " with " + help.toStdString()));
}

// Reads the simulator's own record of the instance; false also when no instance has this id.
bool TraderSession::simInstanceRunning(const std::string& id) const
{
    const nlohmann::json bots = sim.bots();
    for (const nlohmann::json& instance : bots["instances"]) {
        if (textOf(instance, "id") == id)
            return instance.value("running", false);
    }
    return false;
}

// Waits for the fixture's files() to be gone and for no FilesSheet to be shown at all.
void TraderSession::closeFiles()
{
    ASSERT_TRUE(files());
    ASSERT_TRUE(click(files()->closeButton()));
    ASSERT_TRUE(reached([&] { return files() == nullptr && !findShown<FilesSheet>(); }, "the files sheet closes"));
}

// The trade table's row buttons are Modify at index 0 and Close at index 1.
void TraderSession::pressClose(std::int64_t positionId) { pressRowButton(positionId, 1); }

void TraderSession::pressModify(std::int64_t positionId) { pressRowButton(positionId, 0); }

// Shows the Trade tab, waits for the position's row, scrolls its buttons into view, then clicks
// the chosen button's centre in the viewport.
void TraderSession::pressRowButton(std::int64_t positionId, std::size_t button)
{
    ASSERT_TRUE(clickTab(QStringLiteral("Trade")));
    TradeTable* table = panel()->tradeTable();
    int row = -1;
    ASSERT_TRUE(reached([&] { return (row = tradeRowOf(table, app->model(), positionId)) >= 0; },
                        "the trade table lists position " + std::to_string(positionId)));
    ASSERT_TRUE(scrollIntoView(table, row, 1)) << "the row's buttons scroll into view";
    const std::vector<QRectF> buttons = table->buttonRects(row);
    // A position row must carry exactly two buttons, Modify and Close, for the index to pick the
    // right one.
    ASSERT_EQ(buttons.size(), 2u) << "Modify and Close";
    ASSERT_TRUE(click(table->viewport(), buttons[button].center()));
}

// Presses Close on one position, lets a poll remove the position just above so the rows move under
// the pointer, releases, and expects no close request for any position.
void TraderSession::pressCloseAsTheRowAboveGoes(std::int64_t above, std::int64_t pressed, std::int64_t below)
{
    const auto closePath = [](std::int64_t id) { return "/client/positions/" + std::to_string(id) + "/close"; };
    const auto setPositions = [this](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json state = simState();
        edit(state["positions"]);
        sim.setAccountState(std::move(state));
    };
    // Three positions in a row, on the platform and then, after a poll, in the table.
    ASSERT_FALSE(simState()["positions"].empty());
    // The three new positions are copies of the simulator's first position with new ids, appended
    // in the order above, pressed, below.
    const nlohmann::json model = simState()["positions"][0];
    setPositions([&](nlohmann::json& positions) {
        for (const std::int64_t id : {above, pressed, below}) {
            nlohmann::json position = model;
            position["id"] = id;
            positions.push_back(position);
        }
    });
    ASSERT_TRUE(clickTab(QStringLiteral("Trade")));
    TradeTable* table = panel()->tradeTable();
    ASSERT_TRUE(reached([&] { return tradeRowOf(table, app->model(), below) >= 0; }, "the table lists all three"));
    const int row = tradeRowOf(table, app->model(), pressed);
    // The test depends on the row directly above the pressed one being the one that goes, so the
    // rows below move up by one.
    ASSERT_EQ(tradeRowOf(table, app->model(), above), row - 1) << "the first lies just above";
    ASSERT_TRUE(scrollIntoView(table, row, 1)) << "the row's Close scrolls into view";
    const QPoint at = table->buttonRects(row)[1].center().toPoint();
    QTest::mouseMove(table->viewport(), at);
    // Only the press is sent here; the release comes after the row above has left, with the
    // pointer unmoved.
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // The first closes elsewhere; the next poll takes its row away under the pointer.
    setPositions([&](nlohmann::json& positions) {
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            if (it->value("id", std::int64_t(0)) == above) {
                positions.erase(it);
                break;
            }
        }
    });
    ASSERT_TRUE(reached([&] { return !hasPosition(above); }, "the poll takes the first position away"));
    // The row now under the pointer must differ from the pressed position's row, so the release
    // lands on a different position.
    ASSERT_NE(table->rowAt(at), tradeRowOf(table, app->model(), pressed)) << "the pressed position left the pointer";
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // Answered after anything the release sent has reached the platform.
    test::await(app->model().api().brokers(QStringLiteral("velmo"), 1));
    EXPECT_EQ(sent(closePath(below)), 0u) << "the position that slid under the pointer stays open";
    EXPECT_EQ(sent(closePath(pressed)), 0u) << "the pressed one had left the pointer";
    EXPECT_TRUE(hasPosition(pressed));
    EXPECT_TRUE(hasPosition(below));

    // Back as it was for the steps that follow.
    setPositions([&](nlohmann::json& positions) {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& p : positions) {
            const std::int64_t id = p.value("id", std::int64_t(0));
            if (id != pressed && id != below)
                kept.push_back(p);
        }
        positions = std::move(kept);
    });
    ASSERT_TRUE(reached([&] { return !hasPosition(pressed) && !hasPosition(below); }, "the two leave the table"));
}

// Reads the newest deal on the symbol from the simulator by highest id, then waits for today's
// History tab to list that deal.
void TraderSession::expectDealToday(const QString& symbol)
{
    ASSERT_TRUE(clickTab(QStringLiteral("History")));
    EXPECT_EQ(panel()->range(), HistoryRange::today);
    std::int64_t dealId = 0;
    const nlohmann::json state = simState();
    for (const nlohmann::json& deal : state["history"]) {
        if (textOf(deal, "symbol") == symbol.toStdString())
            dealId = std::max(dealId, deal.value("id", std::int64_t(0)));
    }
    ASSERT_GT(dealId, 0) << "the simulator recorded the deal";
    ASSERT_TRUE(reached(
        [&] {
            HistoryTable* history = panel()->historyTable();
            if (!history || !history->isVisible())
                return false;
            for (const HistoryEntry& entry : history->entries()) {
                if (entry.kind == HistoryEntry::Kind::deal && entry.recordId == dealId)
                    return true;
            }
            return false;
        },
        "today's history shows deal " + std::to_string(dealId)));
}

// Signs out through the account chip's switcher and checks the model is signed out with no token
// left in the keychain.
void TraderSession::signOutFromChip()
{
    ASSERT_TRUE(topBar());
    AccountChip* chip = topBar()->chip();
    ASSERT_TRUE(click(chip));
    ASSERT_TRUE(reached([&] { return chip->isOpen() && chip->switcher() && chip->switcher()->isVisible(); },
                        "the account switcher opens"));
    ASSERT_TRUE(click(chip->switcher()->signOutButton()));
    ASSERT_TRUE(reached([&] { return signIn() != nullptr; }, "the sign-in face returns"));
    EXPECT_EQ(app->model().phase(), TerminalModel::Phase::signedOut);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey).has_value()) << "no token remains";
}

} // namespace velmo::e2e
