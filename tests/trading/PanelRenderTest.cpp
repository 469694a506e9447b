// Renders the terminal panel's three tabs and the deal sheet, light and dark
// at twice the pixel density, into $VELMO_PNG_DIR when it is set.
#include "core/AccountState.h"
#include "support/ModelState.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/TextImages.h"
#include "design/Theme.h"
#include "trading/DealDetailSheet.h"
#include "trading/HistoryTable.h"
#include "trading/TerminalPanel.h"
#include "trading/TradeTable.h"
#include "support/Pictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace velmo;
using nlohmann::json;

namespace {

// Showing the widget and processing events lets it lay out before the picture is grabbed on a
// transparent background.
QImage panelRender(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents();
    return velmo::test::renderPicture(widget, Qt::transparent);
}

// Builds a full account whose times are offsets from the current clock, so durations and the
// "today" filter stay the same on every run. 90061000 ms is 1d 1h 1m 1s.
json accountJson()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Every instrument shares one spec, and only the digits and the open flag vary.
    const auto symbol = [](const char* sym, int digits, bool open) {
        return json{{"sym", sym},   {"name", sym},     {"digits", digits}, {"group", "Forex"}, {"contract", 100000},
                    {"minLot", 0.01}, {"maxLot", 100.0}, {"lotStep", 0.01}, {"open", open}};
    };
    json positions = json::array();
    positions.push_back({{"id", 101}, {"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 1.0}, {"openPrice", 1.08412},
                         {"sl", 1.0801}, {"tp", 1.0902}, {"commission", 3.5}, {"openedAt", now - 90061000},
                         {"pnl", 1234.56}, {"swap", -1.2}, {"stale", false}, {"comment", "breakout entry"}});
    // This position has a take-profit ladder of two rows whose volumes add up to the position's
    // 0.25.
    positions.push_back({{"id", 102}, {"symbol", "XAUUSD"}, {"side", "sell"}, {"volume", 0.25}, {"openPrice", 2351.4},
                         {"commission", 0.0}, {"openedAt", now - 3700000}, {"pnl", -42.1}, {"swap", 0.0},
                         {"stale", false}, {"magic", 7},
                         {"tps", json::array({{{"price", 2340.0}, {"volume", 0.1}}, {{"price", 2330.0}, {"volume", 0.15}}})},
                         {"tp", 2340.0}});
    // USDJPY has no quote and its market is closed, which exercises the fallback cells.
    positions.push_back({{"id", 103}, {"symbol", "USDJPY"}, {"side", "buy"}, {"volume", 2.0}, {"openPrice", 151.2},
                         {"commission", 1.0}, {"openedAt", now - 120000}, {"pnl", 0.0}, {"swap", 0.0},
                         {"stale", false}});
    json pending = json::array();
    pending.push_back({{"id", 201}, {"symbol", "EURUSD"}, {"side", "buy"}, {"kind", "limit"}, {"volume", 0.5},
                       {"price", 1.079}, {"comment", "  "}});
    pending.push_back({{"id", 202}, {"symbol", "GBPUSD"}, {"side", "sell"}, {"kind", "stop"}, {"volume", 1.0},
                       {"price", 1.262}, {"sl", 1.27}});
    json history = json::array();
    history.push_back({{"id", 301}, {"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 1.0}, {"openPrice", 1.081},
                       {"closePrice", 1.0835}, {"commission", 0.7}, {"swap", -1.2}, {"pnl", 12.5}, {"reason", "tp"},
                       {"closedAt", now - 60000}, {"openedAt", now - 3600000}, {"magic", 3},
                       {"comment", "a long comment that will not fit its cell at all"}});
    history.push_back({{"id", 302}, {"symbol", "XAUUSD"}, {"side", "sell"}, {"volume", 0.1}, {"openPrice", 2350.0},
                       {"closePrice", 2353.0}, {"commission", 0.0}, {"swap", 0.0}, {"pnl", -30.0}, {"reason", "sl"},
                       {"closedAt", now - 120000}});
    // Operation and cancel dates are in seconds, while deal and position times are in
    // milliseconds.
    json operations = json::array({json{{"id", 1}, {"type", "deposit"}, {"amount", 5000}, {"at", (now - 90000) / 1000}},
                                   json{{"id", 2}, {"type", "withdrawal"}, {"amount", -250}, {"at", (now - 100000) / 1000},
                                        {"note", "to bank"}}});
    json cancelled = json::array({json{{"id", 9}, {"symbol", "EURUSD"}, {"side", "Buy"}, {"kind", "stop"},
                                       {"volume", 0.3}, {"price", 1.09}, {"reason", "margin"},
                                       {"at", (now - 110000) / 1000}}});
    // The snapshot values come in as given and are shown as is in the panel.
    return {{"account", {{"login", "5001"}, {"name", "Ann"}, {"currency", "USD"}, {"leverage", 100}, {"balance", 10250.0}}},
            {"snapshot", {{"balance", 10250.0}, {"floating", 1192.46}, {"usedMargin", 812.3}, {"equity", 11442.46},
                          {"freeMargin", 10630.16}, {"level", 1408.6}}},
            {"positions", positions},
            {"pending", pending},
            {"history", history},
            {"operations", operations},
            {"orderHistory", cancelled},
            {"quotes", {{"EURUSD", {{"bid", 1.08523}, {"ask", 1.08531}, {"observed", true}}}, {"XAUUSD", {{"bid", 2344.1}, {"ask", 2344.5}, {"observed", true}}}}},
            {"symbols", json::array({symbol("EURUSD", 5, true), symbol("XAUUSD", 2, true), symbol("USDJPY", 3, false),
                                     symbol("GBPUSD", 5, true)})},
            {"alerts", json::array({json{{"id", 5}, {"symbol", "EURUSD"}, {"op", "above"}, {"price", 1.09}, {"note", ""}}})}};
}

} // namespace

TEST(PanelRender, TabsAndDealSheet)
{
    QTemporaryDir dir;
    // Defaults are backed by a file in the temporary directory, which disappears after the test.
    Defaults defaults(dir.filePath("defaults.json"));
    TerminalModel model(defaults);
    velmo::test::install(model, AccountState::fromJson(accountJson()));
    // Confirms that all three positions were installed before anything is rendered.
    ASSERT_EQ(model.positions().size(), 3u);
    for (const auto& [scheme, palette] :
         {std::pair{"light", VLDesign::Theme::light()}, std::pair{"dark", VLDesign::Theme::dark()}}) {
        PanelTab tab = PanelTab::trade;
        // The panel reads and writes its tab through these two callbacks, and the local variable
        // holds that state.
        TerminalPanel panel(
            model, nullptr, [&tab] { return tab; }, [&tab](PanelTab t) { tab = t; }, {}, {});
        // The palette is set on each top-level widget, so both schemes render from the same model.
        VLDesign::Env::palette.set(&panel, palette);
        panel.resize(1440, 300);
        EXPECT_TRUE(velmo::test::savePicture(panelRender(panel), QStringLiteral("panel-trade-%1.png").arg(scheme)));
        panel.showTab(PanelTab::history);
        // History is captured twice, once for the "all" range and once for the custom range, whose
        // controls differ.
        panel.setRange(HistoryRange::all);
        EXPECT_TRUE(velmo::test::savePicture(panelRender(panel), QStringLiteral("panel-history-%1.png").arg(scheme)));
        panel.setRange(HistoryRange::custom);
        EXPECT_TRUE(
            velmo::test::savePicture(panelRender(panel), QStringLiteral("panel-history-custom-%1.png").arg(scheme)));
        panel.showTab(PanelTab::alerts);
        EXPECT_TRUE(velmo::test::savePicture(panelRender(panel), QStringLiteral("panel-alerts-%1.png").arg(scheme)));

        // The sheet shows the first deal in the model's history, and its callback does nothing.
        DealDetailSheet sheet(model, model.history()[0], [] {});
        VLDesign::Env::palette.set(&sheet, palette);
        // The height comes from sizeHint, so the whole sheet shows at a width of 420.
        sheet.resize(420, sheet.sizeHint().height());
        const QImage image = panelRender(sheet);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("deal-sheet-%1.png").arg(scheme)));

        Deal commented = model.history()[0];
        // A two-line comment that is long enough to wrap tests the sheet's comment area.
        commented.comment = QStringLiteral("Closed before the rate decision\nkept for the weekly review of the "
                                           "breakout trades");
        DealDetailSheet withComment(model, commented, [] {});
        VLDesign::Env::palette.set(&withComment, palette);
        withComment.resize(420, withComment.sizeHint().height());
        EXPECT_TRUE(
            velmo::test::savePicture(panelRender(withComment), QStringLiteral("deal-sheet-comment-%1.png").arg(scheme)));
    }
}

// The tables copy the pixels of cell texts they drew before: the copies
// show what drawing each text shows, on plain and hovered rows, beside the
// bot mark, at scale 1 and 2, in both schemes, whole and in part.
TEST(PanelRender, CopiedCellTextsShowWhatDrawnTextsShow)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    TerminalModel model(defaults);
    velmo::test::install(model, AccountState::fromJson(accountJson()));
    // Renders on black at a given scale, limited to a region, so that images can be compared pixel
    // for pixel.
    const auto render = [](QWidget& widget, qreal scale, const QRegion& region) {
        return velmo::test::renderPicture(widget, Qt::black, region, QWidget::RenderFlags(), scale);
    };
    for (const auto& [scheme, palette] :
         {std::pair{"light", VLDesign::Theme::light()}, std::pair{"dark", VLDesign::Theme::dark()}}) {
        PanelTab tab = PanelTab::trade;
        TerminalPanel panel(
            model, nullptr, [&tab] { return tab; }, [&tab](PanelTab t) { tab = t; }, {}, {});
        VLDesign::Env::palette.set(&panel, palette);
        panel.resize(1440, 300);
        panel.show();
        QCoreApplication::processEvents();
        auto* table = panel.findChild<TradeTable*>();
        ASSERT_NE(table, nullptr);
        // All rendering and mouse events go to the viewport, since it is the part that paints the
        // rows.
        QWidget* viewport = table->viewport();
        // The duration column follows the clock between two paints: it is
        // left out of the comparison.
        qreal durationLeft = 0;
        // The column's left edge is the sum of the widths of the columns before it.
        for (int i = 0; i < kTradeDurationColumn; ++i)
            durationLeft += table->widths()[size_t(i)];
        // Widths can be fractional, so the right edge is rounded up and one pixel is added, which
        // keeps a partly covered pixel from differing.
        const QRect duration(int(durationLeft), 0, int(std::ceil(table->widths()[kTradeDurationColumn])) + 1,
                             viewport->height());
        // Paints the duration column black in both images, leaving every other pixel to be
        // compared.
        const auto withoutClock = [&](QImage image) {
            QPainter(&image).fillRect(duration, Qt::black);
            return image;
        };
        // A value of -1 moves the pointer to (-1, -1), outside the viewport, so no row is hovered.
        // Every other value hovers the centre of that row.
        for (int hovered = -1; hovered < table->rowCountShown(); ++hovered) {
            const QPoint at = hovered < 0 ? QPoint(-1, -1) : table->rowRect(hovered).center();
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
            QCoreApplication::processEvents();
            for (const qreal scale : {1.0, 2.0}) {
                // The first region is the whole viewport. The second joins two rectangles, so that
                // parts of cells are copied as well.
                for (const QRegion& region : {QRegion(viewport->rect()),
                                              QRegion(0, 10, 300, 40) + QRegion(500, 0, 400, viewport->height())}) {
                    SCOPED_TRACE(testing::Message() << scheme << ", row " << hovered << " hovered, scale " << scale
                                                    << ", " << region.rectCount() << " rectangles");
                    // The reference image is drawn with copying turned off, and only then is
                    // copying turned on for the passes that are compared against it.
                    VLDesign::TextImages::setCopying(false);
                    const QImage drawn = withoutClock(render(*viewport, scale, region));
                    VLDesign::TextImages::setCopying(true);
                    // Seen, kept, copied.
                    for (int pass = 0; pass < 3; ++pass)
                        EXPECT_TRUE(withoutClock(render(*viewport, scale, region)) == drawn) << "pass " << pass;
                }
            }
        }
    }
}
