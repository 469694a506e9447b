/*
 * Tests the chart legend: the fixed table of built-in indicator entries, where lower-pane legends
 * sit, and the ChartOverlay rows built from a ChartViewModel, Defaults and a VeskLibrary. A row's
 * buttons are fired through their action callbacks in the order hide/show, settings, remove, and
 * each test checks both the view model and what Defaults then stores under velmo.chart.hidden,
 * velmo.chart.indicators or chart.legendCollapsed. Keyboard and accessibility reach the same three
 * buttons through a menu. Script rows act on the library instead of the view model. The last test
 * checks that presses off the legend rows pass through to the chart beneath.
 */
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartOverlay.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/LegendEntry.h"
#include "chart/pane/LegendRow.h"
#include "chart/pane/VeskLegendRow.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "chart/ui/ChartCanvas.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/FocusRing.h"
#include "design/VLScrim.h"
#include "scripting/VeskLibrary.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using S = IndicatorSettings;

TEST(LegendEntryTable, NamesParametersAndColours)
{
    S s;
    // Parameters are set to values that can be told apart in the formatted text, including a
    // negative CCI period that must come out as written.
    s.smaPeriod = 20, s.emaPeriod = 50, s.bbPeriod = 20, s.bbMult = 2.0, s.donchianPeriod = 21;
    s.keltnerPeriod = 20, s.keltnerAtr = 10, s.keltnerMult = 1.5, s.envPeriod = 20, s.envPct = 0.25;
    s.superAtr = 10, s.superMult = 3, s.rsiPeriod = 14, s.macdFast = 12, s.macdSlow = 26, s.macdSignal = 9;
    s.stochK = 14, s.stochD = 3, s.atrPeriod = 7, s.cciPeriod = -5, s.williamsPeriod = 14, s.rocPeriod = 10;
    struct Row {
        const char* key;
        const char* name;
        const char* params;
        QRgb color;
    };
    // Expected overlay entries in the legend's fixed order; parameters are joined with a comma and
    // a space, SMA also names its kind, Envelopes adds a percent sign, and entries without
    // parameters give an empty string.
    const std::vector<Row> overlays{
        {"sma", "MA", "SMA 20", 0xF5C542},         {"ema", "EMA", "50", 0x8E7BFF},
        {"bb", "Bollinger", "20, 2", 0x2F6FEB},    {"psar", "Parabolic SAR", "", 0xE6B23A},
        {"donchian", "Donchian", "21", 0x16C784},  {"keltner", "Keltner", "20, 1.5", 0x8E7BFF},
        {"env", "Envelopes", "20, 0.25%", 0xE6B23A}, {"super", "SuperTrend", "10, 3", 0x16C784},
        {"ichimoku", "Ichimoku", "", 0x8E7BFF}};
    const std::vector<Row> panes{
        {"rsi", "RSI", "14", 0x8E7BFF},        {"macd", "MACD", "12, 26, 9", 0x2F6FEB},
        {"stoch", "Stochastic", "14, 3", 0x2F6FEB}, {"atr", "ATR", "7", 0x8E7BFF},
        {"cci", "CCI", "-5", 0x2F6FEB},        {"williams", "Williams %R", "14", 0x16C784},
        {"roc", "Momentum", "10", 0xF5C542},   {"vol", "Volume", "", 0x2E9E63}};

    // Switched on in reverse order: the list keeps the fixed order.
    s.ichimokuOn = s.superOn = s.envOn = s.keltnerOn = s.donchianOn = s.psarOn = s.bbOn = s.emaOn = s.smaOn = true;
    // Every overlay is on, set in reverse order, so matching by index checks that active() returns
    // the fixed order and not the order of switching on.
    const std::vector<LegendEntry> active = LegendEntry::active(s);
    ASSERT_EQ(active.size(), overlays.size());
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        SCOPED_TRACE(overlays[i].key);
        EXPECT_EQ(active[i].id, overlays[i].key);
        EXPECT_EQ(active[i].name, overlays[i].name);
        EXPECT_EQ(active[i].params, overlays[i].params);
        EXPECT_EQ(active[i].color, QColor(overlays[i].color));
        // turnOff acts on a copy so each pass starts from all nine on, and it must remove exactly
        // that one entry.
        S off = s;
        active[i].turnOff(off);
        EXPECT_EQ(LegendEntry::active(off).size(), overlays.size() - 1);
    }
    for (const Row& row : panes) {
        SCOPED_TRACE(row.key);
        // LegendEntry::pane gives an entry for a lower-pane key even though none of these
        // indicators is switched on.
        const auto entry = LegendEntry::pane(QString::fromLatin1(row.key), s); // switches off: still given
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, row.name);
        EXPECT_EQ(entry->params, row.params);
        EXPECT_EQ(entry->color, QColor(row.color));
    }
    // An overlay key, an empty key, the upper-case name and a key with a trailing space all give
    // no pane entry.
    for (const char* other : {"sma", "", "RSI", "rsi "})
        EXPECT_FALSE(LegendEntry::pane(QString::fromLatin1(other), s)) << other;
    EXPECT_TRUE(LegendEntry::active(S{}).empty());

    const LegendEntry& bb = active[2];
    // With no user colour the swatch is the entry's own colour; a colour stored under the entry's
    // id replaces it.
    EXPECT_EQ(legendSwatch(bb, {}), QColor(0x2F6FEB));
    EXPECT_EQ(legendSwatch(bb, {{QStringLiteral("bb"), 0x123456u}}), QColor(18, 52, 86));
}

TEST(LegendPlaces, PaneLegendsSitAtTheTopOfTheirPanes)
{
    // The first pane legend sits at the top of its pane, 4 pt in; the next pane's legend is 120 pt
    // lower here.
    EXPECT_TRUE(paneLegendPlaces({}, 0, 600).empty());
    EXPECT_EQ(paneLegendPlaces({QStringLiteral("rsi"), QStringLiteral("macd")}, 1, 600),
              (std::vector<PaneLegendPlace>{{QStringLiteral("rsi"), {4, 222}}, {QStringLiteral("macd"), {4, 342}}}));
    const auto one = paneLegendPlaces({QStringLiteral("atr")}, -3, 300);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].topLeft.y(), 214.8, 1e-9);
    EXPECT_TRUE(paneLegendPlaces({}, 2, 600).empty()) << "script panes have no built-in legend";

    S s;
    s.smaOn = s.rsiOn = s.volOn = true;
    // SMA and Volume are hidden: SMA keeps its place in the main legend, Volume's lower pane is
    // not drawn so its entry joins the main legend after it, and RSI stays with its own pane.
    const auto main = legendEntries(s, {QStringLiteral("vol"), QStringLiteral("sma")});
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[0].id, "sma");
    EXPECT_EQ(main[1].id, "vol") << "a hidden lower pane moves to the main legend";
    EXPECT_EQ(collapseTitle(3), "Indicators (3)");
}

// Members are built in declaration order: the temporary directory first, then Defaults with a file
// inside it, then the view model and library that both read and write those defaults.
class LegendTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ChartViewModel vm{defaults};
    VeskLibrary library{defaults};

    // Sets each flag through its pointer-to-member on a copy, then hands the view model one
    // update.
    void switchOn(std::initializer_list<bool S::*> flags)
    {
        S s = vm.indicators();
        for (bool S::*on : flags)
            s.*on = true;
        vm.setIndicators(s);
    }
    // No value means nothing is stored at all, which the tests tell apart from a stored empty
    // list.
    std::optional<QStringList> storedHidden() const { return defaults.stringList(QStringLiteral("velmo.chart.hidden")); }
    // The legend over the whole of `window`, shown, with Keltner on.
    ChartOverlay* keltnerLegendIn(QWidget& window)
    {
        // The overlay is parented to the window, which owns it, and covers it completely.
        switchOn({&S::keltnerOn});
        window.resize(900, 700);
        auto* overlay = new ChartOverlay(vm, library, defaults, &window);
        overlay->setGeometry(0, 0, 900, 700);
        window.show();
        return overlay;
    }
};

TEST_F(LegendTest, HidingStoresTheWholeSetAndAnEmptyListStays)
{
    switchOn({&S::smaOn});
    ChartOverlay overlay(vm, library, defaults);
    overlay.resize(600, 400);
    overlay.show();
    ASSERT_EQ(overlay.mainRows().size(), 1);
    LegendRow* row = overlay.mainRows()[0];
    // Buttons stay out of sight until the pointer is over a visible row.
    EXPECT_FALSE(row->buttonsShown());

    // Button 0 toggles hidden; the stored list holds the whole hidden set, not just the change.
    row->buttons()[0].action();
    EXPECT_EQ(storedHidden(), QStringList{QStringLiteral("sma")});
    EXPECT_TRUE(row->look().hidden);
    EXPECT_TRUE(row->buttonsShown()) << "a hidden row keeps its buttons without hover";
    EXPECT_EQ(row->buttons()[0].symbol, "eye.slash");
    EXPECT_EQ(row->buttons()[0].tooltip, "Show");
    EXPECT_TRUE(vm.indicators().smaOn) << "hiding leaves it switched on";
    // Hiding only keeps it from being drawn: it stays on in the settings.
    EXPECT_FALSE(vm.drawnIndicators().smaOn);

    row->buttons()[0].action();
    EXPECT_EQ(storedHidden(), QStringList{}) << "an empty set is stored as an empty list, not removed";
    EXPECT_FALSE(row->look().hidden);
    EXPECT_FALSE(row->buttonsShown());
    EXPECT_EQ(row->buttons()[0].tooltip, "Hide");
}

// A parameter step that widens a row's text (99 to 100) resizes the row while
// the overlay matches its rows to the new entries.
TEST_F(LegendTest, ARowGrowingWhileTheRowsAreRebuiltKeepsTheLegendWhole)
{
    S s = vm.indicators();
    s.smaOn = true;
    s.emaOn = true;
    // 99 and 100 differ by one digit, so the SMA row's text gets wider on the second update.
    s.smaPeriod = 99;
    vm.setIndicators(s);
    ChartOverlay overlay(vm, library, defaults);
    overlay.resize(600, 400);
    overlay.show();
    ASSERT_EQ(overlay.mainRows().size(), 2);
    const int narrow = overlay.mainRows()[0]->width();
    s.smaPeriod = 100;
    vm.setIndicators(s);
    ASSERT_EQ(overlay.mainRows().size(), 2);
    EXPECT_GT(overlay.mainRows()[0]->width(), narrow);
    // The EMA row is placed again below the wider SMA row instead of keeping its old place.
    EXPECT_GT(overlay.mainRows()[1]->y(), overlay.mainRows()[0]->y());
}

TEST_F(LegendTest, ButtonsShowWhileThePointerIsOverARow)
{
    switchOn({&S::emaOn});
    vm.setIndicatorColors({{QStringLiteral("ema"), 0x123456u}});
    ChartOverlay overlay(vm, library, defaults);
    overlay.resize(600, 400);
    overlay.show();
    LegendRow* row = overlay.mainRows().at(0);
    // The row's swatch comes from the user colour set for ema.
    EXPECT_EQ(row->look().swatch, QColor(18, 52, 86)) << "the row shows the user's colour";
    const int narrow = row->width();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->buttonsShown());
    EXPECT_GT(row->width(), narrow);
    // A point 2 pt in from the widened row's top-right corner must still count as the overlay's,
    // so the added button area takes clicks.
    EXPECT_TRUE(overlay.takesPointerAt(row->geometry().topRight() - QPoint(2, -2))) << "the pointer area grows with it";
    EXPECT_EQ(row->buttons()[1].tooltip, "Settings");
    EXPECT_EQ(row->buttons()[2].tooltip, "Remove");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->buttonsShown());
    EXPECT_EQ(row->width(), narrow);
}

TEST_F(LegendTest, RemovingAHiddenIndicatorUnhidesItSoItComesBackDrawn)
{
    switchOn({&S::rsiOn, &S::bbOn});
    S tuned = vm.indicators();
    tuned.rsiPeriod = 21;
    vm.setIndicators(tuned);
    ChartOverlay overlay(vm, library, defaults);
    overlay.resize(600, 400);
    overlay.show();
    ASSERT_EQ(overlay.paneRows().size(), 1);
    // A hidden lower-pane indicator loses its pane legend row and joins the main rows after BB,
    // keeping the row count at two.
    overlay.paneRows()[0]->buttons()[0].action(); // hide RSI: its legend moves up
    EXPECT_TRUE(overlay.paneRows().isEmpty());
    ASSERT_EQ(overlay.mainRows().size(), 2);
    EXPECT_EQ(overlay.mainRows()[1]->entry().id, "rsi");
    EXPECT_EQ(overlay.rowCount(), 2);

    overlay.mainRows()[1]->buttons()[2].action(); // Remove
    // Lets any queued work from the remove action run before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.indicators().rsiOn);
    EXPECT_FALSE(vm.hiddenIndicators().contains(QStringLiteral("rsi")));
    EXPECT_EQ(storedHidden(), QStringList{});
    // The stored indicator settings are decoded to check that remove switched RSI off but kept its
    // tuned period.
    const auto stored = S::decode(*defaults.data(QStringLiteral("velmo.chart.indicators")));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->rsiOn);
    EXPECT_EQ(stored->rsiPeriod, 21) << "its parameters stay";
    switchOn({&S::rsiOn});
    // Switched on again, RSI is drawn because remove also took it out of the hidden set.
    EXPECT_TRUE(vm.drawnIndicators().rsiOn);
}

TEST_F(LegendTest, CollapseIsStoredAndHidesOnlyTheRows)
{
    switchOn({&S::smaOn, &S::emaOn});
    {
        ChartOverlay overlay(vm, library, defaults);
        overlay.resize(600, 400);
        // With the market closed the chip shows, and the collapse header goes 1 pt below it.
        overlay.setMarketOpen(false);
        overlay.show();
        EXPECT_TRUE(overlay.marketChip()->isVisible());
        EXPECT_EQ(overlay.marketChip()->pos(), QPoint(7, 28));
        EXPECT_EQ(overlay.collapseHeader()->y(), 28 + overlay.marketChip()->height() + 1);
        // A click on the header collapses the legend and stores that; the header stays so it can
        // be opened again.
        QTest::mouseClick(overlay.collapseHeader(), Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(overlay.collapsed());
        EXPECT_EQ(defaults.boolValue(QStringLiteral("chart.legendCollapsed")), true);
        EXPECT_TRUE(overlay.mainRows().isEmpty());
        EXPECT_TRUE(overlay.collapseHeader()->isVisible());
    }
    // The first overlay is gone; a new one reads the stored state and starts collapsed with no
    // rows.
    ChartOverlay again(vm, library, defaults);
    EXPECT_TRUE(again.collapsed());
    EXPECT_TRUE(again.mainRows().isEmpty());
    // Opening again rebuilds both rows and stores false, not a removed key.
    again.setCollapsed(false);
    EXPECT_EQ(again.mainRows().size(), 2);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("chart.legendCollapsed")), false);
}

TEST_F(LegendTest, SettingsOpensTheSheetForTheRowsIndicator)
{
    QWidget window;
    ChartOverlay* overlay = keltnerLegendIn(window);
    // Button 1 is settings; it targets the row's indicator by its builtin id and presents the
    // sheet over the window through a scrim.
    overlay->mainRows()[0]->buttons()[1].action();
    ASSERT_TRUE(overlay->settingsTarget());
    EXPECT_EQ(overlay->settingsTarget()->id(), "builtin:keltner");
    ASSERT_TRUE(overlay->settingsSheet());
    EXPECT_EQ(VLDesign::VLScrim::presented(&window).size(), 1);
    // Clearing the target closes the sheet.
    overlay->setSettingsTarget(std::nullopt);
    EXPECT_FALSE(overlay->settingsSheet());
}

// A legend row is the keyboard's way to its three buttons: Tab reaches it
// and shows them, Return (or the Menu key) opens them as a menu, and the
// settings chosen there open the sheet.
TEST_F(LegendTest, TheKeyboardReachesARowsButtonsThroughItsMenu)
{
    QWidget window;
    ChartOverlay* overlay = keltnerLegendIn(window);
    window.activateWindow();
    // Focus by keys needs an active window, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    LegendRow* row = overlay->mainRows()[0];
    EXPECT_EQ(row->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // The accessible name is the indicator's name; its three buttons read as the row's children.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(item->text(QAccessible::Name), "Keltner");
    row->clearFocus();
    VLDesign::FocusRing::focusByKeys(row);
    QTRY_VERIFY(row->buttonsShown());
    EXPECT_EQ(VLDesign::FocusRing::ringed(), row);
    ASSERT_EQ(item->childCount(), 3) << "its buttons read as its children";
    EXPECT_EQ(item->child(1)->text(QAccessible::Name), "Settings");

    for (const Qt::Key key : {Qt::Key_Menu, Qt::Key_Return}) {
        SCOPED_TRACE(int(key));
        QStringList titles;
        // The popup runs its own event loop inside keyClick, so a zero-delay timer acts in it: it
        // records the item titles, moves down twice to Settings and chooses it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                titles << action->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(row, key);
        EXPECT_EQ(titles, (QStringList{"Hide", "Settings", "Remove"}));
        ASSERT_TRUE(overlay->settingsSheet());
        EXPECT_EQ(overlay->settingsTarget()->id(), "builtin:keltner");
        overlay->setSettingsTarget(std::nullopt);
        // The offscreen platform leaves no window active after a popup.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus returns to the row by keys so the next key finds it ringed with its buttons shown.
        VLDesign::FocusRing::focusByKeys(row);
    }
}

TEST_F(LegendTest, AScriptRowShowsItsVersionAndActsOnTheLibrary)
{
    BotBundle bundle;
    bundle.id = QStringLiteral("b1");
    bundle.name = QStringLiteral("Trend Ribbon");
    bundle.version = QStringLiteral("1.2");
    // The bundle is given an entry that is off; its detail is the version with a v, in the quiet
    // tone.
    library.setOn(bundle.id, false); // an entry, off
    EXPECT_EQ(veskDetail(library, bundle), (VeskDetail{QStringLiteral("v1.2"), VeskDetailTone::quiet}));
    // Until a colour is set for plot 0 there is no swatch.
    EXPECT_EQ(veskSwatch(library, bundle.id), std::nullopt) << "the accent before the first calculation";
    library.setPlotColor(bundle.id, 0, 0x123456);
    EXPECT_EQ(veskSwatch(library, bundle.id), QColor(18, 52, 86));
    EXPECT_FALSE(veskHidden(library, QStringLiteral("unknown")));

    VeskLegendRow row(bundle, library, {});
    EXPECT_EQ(row.look().name, "Trend Ribbon");
    EXPECT_EQ(row.look().detail, "v1.2");
    EXPECT_FALSE(row.look().hidden);
    // Hide writes hidden into the library, and the hidden row keeps its buttons.
    row.buttons()[0].action();
    EXPECT_TRUE(veskHidden(library, bundle.id));
    EXPECT_TRUE(row.look().hidden);
    EXPECT_TRUE(row.buttonsShown());
    EXPECT_EQ(row.buttons()[0].tooltip, "Show");
    EXPECT_EQ(row.buttons()[2].tooltip, "Remove from Chart");
    // Remove switches the bundle off and clears hidden but keeps its stored colours.
    row.buttons()[2].action();
    EXPECT_FALSE(library.entries().value(bundle.id).on);
    EXPECT_FALSE(library.entries().value(bundle.id).hidden) << "taken off, it is not hidden either";
    EXPECT_TRUE(library.entries().value(bundle.id).colors) << "its colours stay";
}

// A bundle name holding a line break or a control character draws on the one
// line of its row, as the name with a space there would.
TEST_F(LegendTest, ABundleNameWithALineBreakDrawsOnOneLine)
{
    BotBundle bundle;
    bundle.id = QStringLiteral("b1");
    bundle.name = QStringLiteral("Trend Ribbon");
    bundle.version = QStringLiteral("1.2");
    // The plain name's rendering is the reference every other name must match pixel for pixel.
    library.setOn(bundle.id, true);
    VeskLegendRow plain(bundle, library, {});
    const QImage expected = plain.grab().toImage();
    // A newline, carriage return, tab, line separator and escape each stand where the plain name
    // has its space.
    for (const QString& name : {QStringLiteral("Trend\nRibbon"), QStringLiteral("Trend\rRibbon"),
                                QStringLiteral("Trend\tRibbon"), QStringLiteral("Trend\u2028Ribbon"),
                                QStringLiteral("Trend\x1bRibbon")}) {
        SCOPED_TRACE(name.toStdString());
        bundle.name = name;
        VeskLegendRow row(bundle, library, {});
        EXPECT_EQ(row.look().name, "Trend Ribbon");
        EXPECT_EQ(row.size(), plain.size());
        EXPECT_EQ(row.grab().toImage(), expected);
    }
}

// Which widget a press at `at` (window coordinates) reaches.
QWidget* pressReceiver(QWidget& window, QPoint at)
{
    // An application-wide filter records the first widget that gets the press; it returns false so
    // the press is still delivered as usual.
    struct Recorder : QObject {
        QWidget* first = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress && !first && watched->isWidgetType())
                first = static_cast<QWidget*>(watched);
            return false;
        }
    } recorder;
    qApp->installEventFilter(&recorder);
    // The click goes through the window handle so Qt's own hit testing chooses the widget, as a
    // real click would.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    qApp->removeEventFilter(&recorder);
    return recorder.first;
}

TEST_F(LegendTest, ClicksOffTheChipsReachTheChartBeneath)
{
    QTemporaryDir modelDir;
    // The terminal model gets its own defaults file, kept apart from the fixture's.
    Defaults modelDefaults(modelDir.filePath(QStringLiteral("d.json")));
    TerminalModel model(modelDefaults);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    // Waits until configure's load has finished so the candles set next are not replaced by it.
    QTRY_VERIFY(!vm.loading());
    std::vector<Candle> bars;
    // Fifty equal bars one hour apart in milliseconds, enough for SMA and RSI to have something to
    // draw.
    for (int i = 0; i < 50; ++i)
        bars.push_back({.t = 1709424000000 + i * 3600000LL, .o = 1.1, .h = 1.2, .l = 1.0, .c = 1.15, .v = 10});
    vm.setCandles(bars);
    switchOn({&S::smaOn, &S::rsiOn});

    QWidget window;
    auto* pane = new ChartPane(model, vm, [] {}, &window);
    window.resize(900, 600);
    pane->resize(900, 600);
    window.show();
    ChartOverlay* overlay = pane->overlay();
    ASSERT_TRUE(overlay->isVisible());
    LegendRow* sma = overlay->mainRows().at(0);
    const QPoint onRow = sma->mapTo(&window, QPoint(4, sma->height() / 2));
    // A press on the SMA row must reach the row itself.
    EXPECT_EQ(pressReceiver(window, onRow), sma);
    // The pane's centre, a point near its top-left corner and the overlay's own corner are all off
    // the chips, so none may reach the overlay or any child of it.
    for (QPoint off : {QPoint(450, 300), QPoint(40, 70), overlay->mapTo(&window, QPoint(2, 2))}) {
        SCOPED_TRACE(off.y());
        QWidget* receiver = pressReceiver(window, off);
        ASSERT_TRUE(receiver);
        EXPECT_FALSE(receiver == overlay || overlay->isAncestorOf(receiver)) << receiver->metaObject()->className();
        EXPECT_FALSE(overlay->takesPointerAt(overlay->mapFrom(&window, off)));
    }
    // takesPointerAt agrees with where presses actually go: the row's point is the overlay's.
    EXPECT_TRUE(overlay->takesPointerAt(overlay->mapFrom(&window, onRow)));
}

} // namespace
} // namespace velmo::chart
