// Renders the market watch, the symbol picker, the two alert sheets and the
// alerts bar and table, light and dark at twice the pixel density, and writes
// them to $VELMO_PNG_DIR when it is set; otherwise only checks that they paint.
#include "core/AccountState.h"
#include "support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLScroll.h"
#include "trading/AlertSheets.h"
#include "trading/AlertsTab.h"
#include "trading/MarketWatch.h"
#include "trading/SymbolPicker.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

// Shows the widget and lets posted layout work settle, then renders it on a transparent
// background.
QImage watchRender(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents();
    return velmo::test::renderPicture(widget, Qt::transparent);
}

// The defaults of 5 digits and an open market apply unless a row passes its own.
SymbolSpec watchInstrument(const char* sym, const char* group, const char* name, int digits = 5, bool open = true)
{
    SymbolSpec s;
    s.sym = sym;
    s.group = group;
    s.name = name;
    s.digits = digits;
    s.open = open;
    return s;
}

Alert alert(std::int64_t id, const char* symbol, const char* op, double price)
{
    Alert a;
    a.id = id;
    a.symbol = symbol;
    a.op = op;
    a.price = price;
    return a;
}

struct Scene {
    QTemporaryDir dir;
    // Member order matters here. The directory exists before the defaults file inside it, and
    // hostSet is initialised before model, so the model is built with the host already stored.
    Defaults defaults{dir.filePath("defaults.json")};
    // A loopback port nobody listens on: a request fails at once, nothing leaves the machine.
    bool hostSet = defaults.setString(TerminalModel::hostKey, QStringLiteral("http://127.0.0.1:9"));
    TerminalModel model{defaults};

    Scene()
    {
        AccountState state;
        // BTCUSD is the one closed market, and GER40 has an empty group.
        state.symbols = {watchInstrument("EURUSD", "Forex", "Euro vs US Dollar"),
                         watchInstrument("GBPUSD", "Forex", "GBP/USD"),
                         watchInstrument("USDJPY", "Forex", "US Dollar vs Japanese Yen", 3),
                         watchInstrument("XAUUSD", "Metals", "Gold vs US Dollar", 2),
                         watchInstrument("BTCUSD", "Crypto", "Bitcoin", 2, false),
                         watchInstrument("US500", "Indices", "S&P 500 Index", 1),
                         watchInstrument("GER40", "", "Germany 40", 1)};
        // US500 and GER40 get no quote, so the pictures include rows without prices.
        state.quotes = {{"EURUSD", {1.08512, 1.08524, true}}, {"GBPUSD", {1.26405, 1.26421, true}},
                        {"USDJPY", {151.245, 151.262, true}}, {"XAUUSD", {2318.45, 2318.95, true}},
                        {"BTCUSD", {67120.5, 67135.0, true}}};
        state.alerts = {alert(1, "EURUSD", "above", 1.0900), alert(2, "EURUSD", "below", 1.0800),
                        alert(3, "XAUUSD", "above", 2350)};
        velmo::test::install(model, std::move(state));
        // GER40 is added to the watchlist after install, and EURUSD is made the active symbol.
        model.addToWatchlist("GER40");
        model.setActiveSymbol("EURUSD");
    }
};

// A sheet as tall as its wrapping texts ask at its width, as still pictures show it.
void fit(QWidget& sheet, const VLDesign::Palette& palette)
{
    VLDesign::Env::palette.set(&sheet, palette);
    VLDesign::Env::snapshotMode.set(&sheet, true);
    QCoreApplication::processEvents();
    // heightForWidth is used when the sheet supports it, so wrapping texts get the height they
    // need at the current width; otherwise the sizeHint height is used.
    const int height = sheet.hasHeightForWidth() ? sheet.heightForWidth(sheet.width()) : sheet.sizeHint().height();
    sheet.resize(sheet.width(), height);
}

// The two schemes are shared by every test in this file.
const std::pair<const char*, VLDesign::Palette> kWatchSchemes[] = {{"light", VLDesign::Theme::light()},
                                                                   {"dark", VLDesign::Theme::dark()}};

} // namespace

TEST(WatchRender, MarketWatchAndPicker)
{
    for (const auto& [scheme, palette] : kWatchSchemes) {
        SCOPED_TRACE(scheme);
        // A fresh Scene for each scheme keeps the BTCUSD added to the watchlist in one pass out of
        // the next.
        Scene scene;
        MarketWatch watch(scene.model, scene.defaults);
        VLDesign::Env::palette.set(&watch, palette);
        watch.resize(260, 220);
        EXPECT_TRUE(velmo::test::savePicture(watchRender(watch), QStringLiteral("watch-%1.png").arg(scheme)));
        // At the default width, with a five-figure price among the rows.
        scene.model.addToWatchlist("BTCUSD");
        watch.resize(220, 220);
        EXPECT_TRUE(
            velmo::test::savePicture(watchRender(watch), QStringLiteral("watch-default-width-%1.png").arg(scheme)));

        QWidget host;
        VLDesign::Env::palette.set(&host, palette);
        // The picker is parented to host, which takes the picker's own size.
        auto* picker = new SymbolPicker(scene.model, {}, {}, &host);
        host.resize(picker->size());
        EXPECT_TRUE(velmo::test::savePicture(watchRender(host), QStringLiteral("picker-%1.png").arg(scheme)));
        // Scrolled: the current section's header stays pinned.
        if (QScrollArea* area = picker->scroll()->scrollArea()) {
            // Scrolling 60 pixels moves past the first rows.
            area->verticalScrollBar()->setValue(60);
            EXPECT_TRUE(
                velmo::test::savePicture(watchRender(host), QStringLiteral("picker-scrolled-%1.png").arg(scheme)));
        }
        // The pointer over a row that was just toggled: it keeps its hover look.
        if (QScrollArea* area = picker->scroll()->scrollArea())
            area->verticalScrollBar()->setValue(0);
        // The row centre is in list coordinates and is mapped to global for the events. The move
        // comes first so the row is hovered, then a press and release toggle it, all delivered
        // synchronously with sendEvent.
        const QPointF row = picker->list()->rowRect("BTCUSD").center();
        const QPointF global = picker->list()->mapToGlobal(row);
        QMouseEvent move(QEvent::MouseMove, row, global, Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(picker->list(), &move);
        QMouseEvent press(QEvent::MouseButtonPress, row, global, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(picker->list(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, row, global, Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(picker->list(), &release);
        EXPECT_TRUE(velmo::test::savePicture(watchRender(host), QStringLiteral("picker-toggled-%1.png").arg(scheme)));
        // None of the installed symbols, groups or names contains "zzz".
        picker->setSearch("zzz");
        EXPECT_TRUE(velmo::test::savePicture(watchRender(host), QStringLiteral("picker-empty-%1.png").arg(scheme)));
    }
}

TEST(WatchRender, AlertSheets)
{
    for (const auto& [scheme, palette] : kWatchSchemes) {
        SCOPED_TRACE(scheme);
        Scene scene;
        // The price is 1.09 and the callback is empty, so nothing observes dismissal here.
        PriceAlertSheet sheet(scene.model, "EURUSD", 1.09, std::nullopt, {});
        fit(sheet, palette);
        EXPECT_TRUE(velmo::test::savePicture(watchRender(sheet), QStringLiteral("alert-sheet-%1.png").arg(scheme)));
        // Nobody answers, the save fails: its description shows in the problem line.
        sheet.save();
        // Waits up to 30000 ms for the failed save to finish. The sheet is then fitted again
        // because the problem line can change its height.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 30000));
        fit(sheet, palette);
        EXPECT_TRUE(
            velmo::test::savePicture(watchRender(sheet), QStringLiteral("alert-sheet-problem-%1.png").arg(scheme)));

        // The list sheet for EURUSD, where two of the three installed alerts are on EURUSD.
        AlertsListSheet list(scene.model, "EURUSD", {}, {});
        fit(list, palette);
        EXPECT_TRUE(velmo::test::savePicture(watchRender(list), QStringLiteral("alerts-list-%1.png").arg(scheme)));
    }
}

TEST(WatchRender, AlertsTab)
{
    for (const auto& [scheme, palette] : kWatchSchemes) {
        SCOPED_TRACE(scheme);
        Scene scene;
        QWidget host;
        VLDesign::Env::palette.set(&host, palette);
        auto* stack = new QVBoxLayout(&host);
        // Zero margins and spacing put the bar directly on top of the table.
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* bar = new AlertsBar(scene.model);
        bar->setPrice("1,234.5");
        bar->add(); // refused: the message line shows
        stack->addWidget(bar);
        // The stretch factor of 1 gives the table all the height of the 180 left under the bar.
        stack->addWidget(new AlertsTable(scene.model), 1);
        host.resize(640, 180);
        EXPECT_TRUE(velmo::test::savePicture(watchRender(host), QStringLiteral("alerts-tab-%1.png").arg(scheme)));
    }
}
