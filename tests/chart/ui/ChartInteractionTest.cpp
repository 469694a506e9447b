#include "chart/ui/ChartInteraction.h"
#include "support/ModelState.h"

#include "chart/layout/ChartLayout.h"
#include "chart/pane/ChartPane.h"
#include "chart/sheets/DrawingStyleSheet.h"
#include "chart/sheets/TextLabelPrompt.h"
#include "chart/ui/ChartBarControls.h"
#include "chart/ui/ChartCanvas.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartContextBars.h"
#include "chart/ui/ChartEventMonitor.h"
#include "chart/ui/DrawingBar.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLField.h"
#include "design/VLScrim.h"
#include "tools/sim-platform/SimPlatform.h"
#include "trading/AlertSheets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "chart/support/ChartBars.h"
#include "chart/support/PaneFixture.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <tuple>

namespace velmo::chart {
namespace {

using test::kFirstBar;
using test::kHour;
using test::waitFor;
using test::waveBars;

nlohmann::json accountJson(nlohmann::json positions, nlohmann::json pending = nlohmann::json::array(),
                           nlohmann::json alerts = nlohmann::json::array())
{
    nlohmann::json state = velmo::test::stateJson();
    state["positions"] = std::move(positions);
    state["pending"] = std::move(pending);
    state["alerts"] = std::move(alerts);
    return state;
}

nlohmann::json positionJson(std::int64_t id, double open, std::optional<double> sl, std::optional<double> tp,
                            const std::string& side = "buy", const std::string& symbol = "EURUSD")
{
    nlohmann::json p = {{"id", id},        {"symbol", symbol}, {"side", side},          {"volume", 0.1},
                        {"openPrice", open}, {"commission", 0.0}, {"openedAt", 1765526400000LL},
                        {"pnl", 0.0},      {"swap", 0.0},      {"stale", false}};
    if (sl)
        p["sl"] = *sl;
    if (tp)
        p["tp"] = *tp;
    return p;
}

nlohmann::json pendingJson(std::int64_t id, double price, const std::string& symbol = "EURUSD")
{
    return {{"id", id}, {"symbol", symbol}, {"side", "buy"}, {"kind", "limit"}, {"volume", 0.1}, {"price", price}};
}

nlohmann::json alertJson(std::int64_t id, double price, bool triggered = false)
{
    nlohmann::json a = {{"id", id}, {"symbol", "EURUSD"}, {"op", "above"}, {"price", price}, {"note", ""}};
    if (triggered)
        a["triggeredAt"] = 1765526400000LL;
    return a;
}

// A real click as the trader's pointer makes it: the window finds the widget
// under the point, which takes it or lets it travel up to its parents.
void clickThroughWindow(QWidget* widget, QPoint at)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// Whether the pointer finds `widget` (or a widget in it) at its middle.
bool reachable(QWidget* widget)
{
    if (!widget->isVisible())
        return false;
    QWidget* top = widget->window();
    QWidget* hit = top->childAt(widget->mapTo(top, widget->rect().center()));
    return hit && (hit == widget || widget->isAncestorOf(hit));
}

// Points on a floating bar off its buttons: the middle of every other item,
// the bar's middle and its edge.
std::vector<QPoint> readOnlySpots(QWidget* bar)
{
    std::vector<QPoint> spots;
    for (QWidget* item : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isHidden() && !qobject_cast<ChartBarButton*>(item))
            spots.push_back(item->geometry().center());
    }
    spots.push_back(bar->rect().center());
    spots.emplace_back(4, bar->height() / 2);
    std::erase_if(spots, [&](QPoint p) { return qobject_cast<ChartBarButton*>(bar->childAt(p)) != nullptr; });
    return spots;
}

// The layer alone in a window, 800 × 600, over 120 hourly bars of EURUSD.
class InteractionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<TerminalModel> model;
    APIClient deadApi{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
    QWidget window;
    ChartInteraction* layer = nullptr;
    double now = 1000;

    void SetUp() override { build(); }

    void build()
    {
        model = std::make_unique<TerminalModel>(defaults);
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, deadApi);
        vm.setCandles(waveBars(120));
        window.resize(800, 600);
        layer = new ChartInteraction(*model, vm, &window);
        layer->setGeometry(0, 0, 800, 600);
        layer->setClock([this] { return now; });
        window.show();
    }

    void install(const nlohmann::json& state) { velmo::test::install(*model, AccountState::fromJson(state)); }
    QSizeF size() const { return {800, 600}; }
    ChartLayout layout() const { return ChartLayout::make(size(), vm); }
    void drag(QPointF from, QPointF to)
    {
        layer->dragChanged({from, from}, size());
        layer->dragChanged({from, to}, size());
        layer->dragEnded({from, to}, size());
    }
    void click(QPointF at) { drag(at, at); }
    // Real pointer input.
    void mouseDrag(QPoint from, QPoint to)
    {
        QTest::mousePress(layer, Qt::LeftButton, {}, from);
        QTest::mouseMove(layer, to);
        QTest::mouseRelease(layer, Qt::LeftButton, {}, to);
    }
};

// With Bollinger bands on, the pointer reads the bands the canvas draws: a new
// candle and ten pointer events compute none of them in the layer.
TEST_F(InteractionTest, ThePointerReadsTheCanvassBands)
{
    IndicatorSettings settings = vm.indicators();
    settings.bbOn = true;
    vm.setIndicators(settings);
    int asked = 0;
    const TA::Bands shown;
    for (const bool canvas : {false, true}) {
        SCOPED_TRACE(canvas ? "the canvas's series" : "alone");
        build();
        if (canvas)
            layer->setBandsSource([&] { ++asked; return &shown; });
        for (int change = 0; change < 3; ++change) {
            vm.setCandles(waveBars(120 + change));
            for (int move = 0; move < 10; ++move)
                layer->point(QPointF(100 + move, 200), size());
        }
        EXPECT_EQ(layer->bandComputations(), canvas ? 0 : 3) << "once per candle change at most";
    }
    EXPECT_EQ(asked, 30);
}

TEST_F(InteractionTest, ScrollAndPinchZoomWithinTwentyToSixHundredBars)
{
    struct Case {
        double bars, delta, want;
    };
    for (const Case& c : {Case{90, 120, 97.2}, Case{90, -120, 83.7}, Case{600, 1, 600}, Case{20, -1, 20},
                          Case{580, 120, 600}, Case{21, -3, 20}}) {
        vm.setBarCount(c.bars);
        layer->zoom(c.delta);
        EXPECT_NEAR(vm.barCount(), c.want, 1e-9) << c.bars << " by " << c.delta;
    }
    struct Pinch {
        double bars, m, want;
    };
    for (const Pinch& c : {Pinch{100, 2, 50}, Pinch{100, 0.1, 500}, Pinch{100, std::nan(""), 500},
                           Pinch{100, 10, 20}, Pinch{300, 0.25, 600}}) {
        vm.setBarCount(c.bars);
        layer->pinch(c.m);
        EXPECT_NEAR(vm.barCount(), c.want, 1e-9) << c.bars << " / " << c.m;
    }

    // Qt's zoom gesture reports increments; the magnification is their sum plus one.
    vm.setBarCount(100);
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 1, QPointF(100, 100),
                              QPointF(100, 100), layer->mapToGlobal(QPointF(100, 100)), value, QPointF());
        QApplication::sendEvent(layer, &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.25); // m 1.25
    EXPECT_NEAR(vm.barCount(), 80, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.005); // under a hundredth: not reported
    EXPECT_NEAR(vm.barCount(), 80, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.245); // m 1.5, compounding on the bars shown
    EXPECT_NEAR(vm.barCount(), 80 / 1.5, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
}

TEST_F(InteractionTest, EscapeAndDeleteRules)
{
    // With the cursor tool and nothing placed Escape does nothing.
    layer->cancel();
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    // A drawing tool goes back to the cursor, also with nothing placed.
    vm.setTool(DrawTool::trend);
    layer->cancel();
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    // Placed points and the preview go too.
    vm.setTool(DrawTool::trend);
    click({100, 200});
    ASSERT_EQ(layer->anchors().size(), 1u);
    layer->cancel();
    EXPECT_TRUE(layer->anchors().empty());
    EXPECT_TRUE(vm.pendingPoints().empty());
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    // With a pick armed Escape disarms it and nothing else.
    vm.setTool(DrawTool::ray);
    layer->setPick(ChartPick::alert());
    layer->cancel();
    EXPECT_FALSE(layer->pick());
    EXPECT_EQ(vm.tool(), DrawTool::ray);

    vm.setTool(DrawTool::cursor);
    EXPECT_FALSE(layer->deleteSelection()) << "nothing selected: the key goes on";
    vm.setTool(DrawTool::horizontal);
    click({100, 200});
    ASSERT_EQ(vm.drawings().size(), 1u);
    ASSERT_TRUE(vm.showDrawingActions());
    EXPECT_TRUE(layer->deleteSelection());
    EXPECT_TRUE(vm.drawings().empty());
    EXPECT_FALSE(vm.showDrawingActions());
}

TEST_F(InteractionTest, DrawingToolsPlacePointsByDragsAndClicks)
{
    const auto pointAt = [&](QPointF p) { return layer->point(p, size()); };

    // One drag of 8 (|dx| + |dy|) commits a trend line with its press and release points.
    vm.setTool(DrawTool::trend);
    mouseDrag({100, 200}, {105, 203});
    ASSERT_EQ(vm.drawings().size(), 1u);
    EXPECT_EQ(vm.drawings()[0].points, (std::vector<DataPoint>{pointAt({100, 200}), pointAt({105, 203})}));
    EXPECT_EQ(vm.tool(), DrawTool::cursor);
    EXPECT_EQ(vm.selectedDrawingID(), vm.drawings()[0].id);
    EXPECT_TRUE(vm.showDrawingActions());
    EXPECT_TRUE(vm.pendingPoints().empty());

    // A drag of 7 places the press point only and waits.
    vm.setTool(DrawTool::trend);
    mouseDrag({300, 200}, {304, 203});
    EXPECT_EQ(vm.drawings().size(), 1u);
    EXPECT_EQ(layer->anchors(), std::vector<DataPoint>{pointAt({300, 200})});
    // The hover between clicks pulls the preview; leaving leaves the first point alone.
    QTest::mouseMove(layer, {400, 260});
    EXPECT_EQ(vm.pendingPoints(), (std::vector<DataPoint>{pointAt({300, 200}), pointAt({400, 260})}));
    EXPECT_FALSE(vm.crosshair()) << "a tool's hover does not move the crosshair";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(layer, &leave);
    EXPECT_EQ(vm.pendingPoints(), std::vector<DataPoint>{pointAt({300, 200})});
    // The second click commits.
    click({500, 300});
    ASSERT_EQ(vm.drawings().size(), 2u);
    EXPECT_EQ(vm.drawings()[1].points, (std::vector<DataPoint>{pointAt({300, 200}), pointAt({500, 300})}));

    // A channel started with a drag takes two points; the next click commits three.
    vm.setTool(DrawTool::channel);
    drag({100, 100}, {200, 150});
    EXPECT_EQ(layer->anchors().size(), 2u);
    click({120, 180});
    ASSERT_EQ(vm.drawings().size(), 3u);
    EXPECT_EQ(vm.drawings()[2].points.size(), 3u);

    // A horizontal line previews at the press but is committed at the release.
    vm.setTool(DrawTool::horizontal);
    layer->dragChanged({{100, 100}, {100, 100}}, size());
    EXPECT_EQ(vm.pendingPoints(), std::vector<DataPoint>{pointAt({100, 100})});
    layer->dragChanged({{100, 100}, {140, 220}}, size());
    layer->dragEnded({{100, 100}, {140, 220}}, size());
    ASSERT_EQ(vm.drawings().size(), 4u);
    EXPECT_EQ(vm.drawings()[3].points, std::vector<DataPoint>{pointAt({140, 220})});

    // Points placed for one tool never carry over to another.
    vm.setTool(DrawTool::rectangle);
    click({100, 100});
    vm.setTool(DrawTool::ellipse);
    EXPECT_TRUE(layer->anchors().empty());
    EXPECT_TRUE(vm.pendingPoints().empty());
}

// One trend-line point on EURUSD, a switch, one more click: the second click
// starts a new line on the new chart, it never finishes the old one there.
TEST_F(InteractionTest, ASwitchOfInstrumentOrTimeframeEndsTheDrawingInProgress)
{
    struct Row {
        const char* name;
        std::function<void()> switchChart;
    };
    const Row rows[] = {
        {"instrument", [&] { vm.configure(QStringLiteral("XAUUSD"), Timeframe::h1, deadApi); }},
        {"timeframe", [&] { vm.setTimeframe(Timeframe::h4, deadApi); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, deadApi);
        vm.setCandles(waveBars(120));
        vm.setTool(DrawTool::trend);
        click({300, 200});
        ASSERT_EQ(layer->anchors().size(), 1u);
        QTest::mouseMove(layer, {380, 250});
        QTest::mouseMove(layer, {400, 260});
        ASSERT_EQ(vm.pendingPoints().size(), 2u);

        row.switchChart();
        vm.setCandles(waveBars(120));
        EXPECT_TRUE(layer->anchors().empty());
        EXPECT_TRUE(vm.pendingPoints().empty());
        EXPECT_EQ(vm.tool(), DrawTool::trend) << "the tool stays armed";
        click({500, 300});
        EXPECT_TRUE(vm.drawings().empty()) << "nothing is committed from the old chart's point";
        EXPECT_EQ(layer->anchors(), std::vector<DataPoint>{layer->point({500, 300}, size())});
        layer->cancel();
    }
}

TEST_F(InteractionTest, TextToolAsksForItsLabelAndClosesOnlyByItsButtons)
{
    vm.setTool(DrawTool::text);
    mouseDrag({200, 200}, {200, 200});
    ASSERT_EQ(vm.drawings().size(), 1u);
    auto* prompt = qobject_cast<TextLabelPrompt*>(layer->textPrompt());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), "Text Label");
    EXPECT_EQ(prompt->field()->entry()->placeholderText(), "Label");
    EXPECT_FALSE(prompt->closeButton()->isVisible());
    EXPECT_TRUE(ChartEventMonitor::overlayShown(&window)) << "the chart's keys stand aside";
    // Escape does not close it, nor does a click on the dimmed area.
    QTest::keyClick(prompt->field()->entry(), Qt::Key_Escape);
    QTest::mouseClick(VLDesign::VLScrim::of(prompt), Qt::LeftButton, {}, {2, 2});
    EXPECT_EQ(layer->textPrompt(), prompt);

    QTest::keyClicks(prompt->field()->entry(), QStringLiteral("Breakout"));
    EXPECT_EQ(layer->textDraft(), "Breakout");
    prompt->addButton()->click();
    EXPECT_EQ(vm.drawings()[0].text, "Breakout");
    EXPECT_TRUE(layer->textDraft().isEmpty());
    EXPECT_FALSE(vm.pendingTextDrawingID());
    EXPECT_TRUE(waitFor([&] { return !layer->textPrompt(); }));

    // Cancel removes the waiting drawing.
    vm.setTool(DrawTool::text);
    click({300, 300});
    ASSERT_EQ(vm.drawings().size(), 2u);
    prompt = qobject_cast<TextLabelPrompt*>(layer->textPrompt());
    ASSERT_TRUE(prompt);
    QTest::keyClicks(prompt->field()->entry(), QStringLiteral("x"));
    prompt->cancelButton()->click();
    EXPECT_EQ(vm.drawings().size(), 1u);
    EXPECT_TRUE(layer->textDraft().isEmpty());
}

TEST_F(InteractionTest, ClickSelectionOrderAndThresholds)
{
    const ChartLayout l = layout();
    // Lines at heights in one binade (256…512), so a click 14 pt away is exactly 14 pt away.
    const double pPos = l.priceAt(300), pOrder = l.priceAt(300), pAlert = l.priceAt(400), pFired = l.priceAt(440),
                 pOther = l.priceAt(350), pOrderOnly = l.priceAt(470), pOrderSl = l.priceAt(500);
    nlohmann::json order = pendingJson(21, pOrder);
    nlohmann::json slOrder = pendingJson(22, pOrderOnly);
    slOrder["sl"] = pOrderSl;
    install(accountJson({positionJson(11, pPos, std::nullopt, std::nullopt),
                         positionJson(12, pOther, std::nullopt, std::nullopt, "buy", "GBPUSD")},
                        {order, slOrder, pendingJson(23, pOther, "GBPUSD")},
                        {alertJson(31, pAlert), alertJson(32, pFired, true), alertJson(33, pOrder)}));
    const auto y = [&](double price) { return l.y(price); };
    struct Case {
        const char* name;
        double y;
        std::optional<std::int64_t> position, order, alert;
    };
    const Case cases[] = {
        {"position and order at one height: the position", y(pPos), 11, {}, {}},
        {"13.9 from the position", y(pPos) - 13.9, 11, {}, {}},
        {"14 from the position", y(pPos) - 14, {}, {}, {}},
        {"the alert", y(pAlert) + 11.9, {}, {}, 31},
        {"12 from the alert", y(pAlert) + 12, {}, {}, {}},
        {"a triggered alert", y(pFired), {}, {}, {}},
        {"another symbol's position and order", y(pOther), {}, {}, {}},
        {"an order's price line", y(pOrderOnly), {}, 22, {}},
        {"an order's stop loss is no target", y(pOrderSl), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now += 10;
        layer->select({200, c.y}, l, now);
        EXPECT_EQ(vm.selectedPositionID(), c.position);
        EXPECT_EQ(vm.selectedPendingID(), c.order);
        EXPECT_EQ(vm.selectedAlertID(), c.alert);
    }
    // An order and an alert at one height: the order.
    layer->select({200, y(pOrder) + 13}, l, now += 10);
    EXPECT_EQ(vm.selectedPositionID(), 11) << "the position's 14 reaches farther";
    install(accountJson(nlohmann::json::array(), {order}, {alertJson(33, pOrder)}));
    layer->select({200, y(pOrder)}, l, now += 10);
    EXPECT_EQ(vm.selectedPendingID(), 21);
    EXPECT_FALSE(vm.selectedAlertID());

    // A line clears a selected drawing; a drawing's second click within 0.4 s opens its style.
    vm.setTool(DrawTool::horizontal);
    click({100, 500});
    const QUuid first = vm.drawings()[0].id;
    vm.setTool(DrawTool::horizontal);
    click({100, 540});
    const QUuid second = vm.drawings()[1].id;
    layer->select({100, y(pOrder)}, l, now += 10);
    EXPECT_FALSE(vm.selectedDrawingID());
    EXPECT_FALSE(vm.showDrawingActions());
    layer->select({300, 500}, l, now += 10);
    EXPECT_EQ(vm.selectedDrawingID(), first);
    EXPECT_TRUE(vm.showDrawingActions());
    layer->select({300, 540}, l, now += 0.1);
    EXPECT_EQ(vm.selectedDrawingID(), second);
    EXPECT_FALSE(layer->showStyle()) << "another drawing: no style sheet, whatever the time";
    layer->select({300, 540}, l, now += 0.3);
    EXPECT_TRUE(layer->showStyle());
    ASSERT_TRUE(layer->sheet(ChartInteraction::Sheet::style));
    // Backspace in the style sheet edits text; it does not delete the drawing.
    auto* style = qobject_cast<DrawingStyleSheet*>(layer->sheet(ChartInteraction::Sheet::style));
    ASSERT_TRUE(style);
    layer->select({300, 700}, l, now += 10);
    EXPECT_FALSE(vm.selectedDrawingID()) << "empty chart clears everything";
}

TEST_F(InteractionTest, CursorDragsPanScaleAndResetTheView)
{
    const double count = double(vm.candles().size());
    // A pan shows the readout while it lasts and keeps the offset within 0…count − 10.
    layer->dragChanged({{400, 300}, {400, 300}}, size());
    layer->dragChanged({{400, 300}, {460, 300}}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::pan);
    EXPECT_TRUE(layer->heldBar());
    EXPECT_TRUE(vm.crosshair());
    EXPECT_GT(vm.offset(), 0);
    layer->dragChanged({{400, 300}, {40000, 300}}, size());
    EXPECT_EQ(vm.offset(), count - 10);
    layer->dragEnded({{400, 300}, {40000, 300}}, size());
    EXPECT_FALSE(layer->heldBar());
    EXPECT_FALSE(vm.crosshair());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::undecided);
    drag({400, 300}, {-40000, 300});
    EXPECT_EQ(vm.offset(), 0);
    vm.setCandles(waveBars(8));
    drag({400, 300}, {40000, 300});
    EXPECT_EQ(vm.offset(), 0) << "fewer than ten bars never pan";
    vm.setCandles(waveBars(120));

    // In free-move mode a vertical drag of the whole plot shifts prices by one range.
    vm.toggleFreeMove();
    const double plotH = layout().mainRect.height();
    drag({400, 100}, {400, 100 + plotH / 4});
    EXPECT_NEAR(vm.priceOffset(), 0.25, 1e-9);
    vm.toggleFreeMove();
    vm.setPriceOffset(0);

    // The price-axis strip scales: up by 160 pt multiplies by e, held within 0.3…6.
    const double strip = layout().mainRect.width() - 3;
    drag({strip, 300}, {strip, 140});
    EXPECT_NEAR(vm.priceScale(), std::exp(1.0), 1e-9);
    drag({strip, 300}, {strip, -2000});
    EXPECT_EQ(vm.priceScale(), 6);

    // Two clicks there within 0.35 s reset the view; the first selects nothing.
    vm.setOffset(20);
    click({strip, 300});
    now += 0.3;
    click({strip, 300});
    EXPECT_EQ(vm.priceScale(), 1);
    EXPECT_EQ(vm.offset(), 0);
    EXPECT_EQ(vm.barCount(), 90);
    // Slower, nothing happens.
    vm.setPriceScale(2);
    now += 5;
    click({strip, 300});
    now += 0.4;
    click({strip, 300});
    EXPECT_EQ(vm.priceScale(), 2);
}

TEST_F(InteractionTest, SelectedDrawingMovesByItsBodyAndHandles)
{
    vm.setTool(DrawTool::trend);
    drag({200, 300}, {400, 300});
    const std::vector<DataPoint> placed = vm.drawings()[0].points;
    // The body moves the whole drawing by whole bars.
    drag({300, 300}, {300, 250});
    const std::vector<DataPoint> moved = vm.drawings()[0].points;
    EXPECT_EQ(moved[0].t, placed[0].t);
    EXPECT_LT(moved[0].price - placed[0].price, 0 + 1) << "moved up";
    EXPECT_GT(moved[0].price, placed[0].price);
    // A handle moves one point.
    const ChartLayout l = layout();
    const QPointF end(l.xForTime(moved[1].t, 60), l.y(moved[1].price));
    drag(end, end + QPointF(50, 40));
    EXPECT_EQ(vm.drawings()[0].points[0], moved[0]);
    EXPECT_NE(vm.drawings()[0].points[1], moved[1]);
    // Under 8 pt it snaps back and counts as a click; two within 0.4 s open the style sheet.
    const std::vector<DataPoint> before = vm.drawings()[0].points;
    vm.setShowDrawingActions(false);
    now += 5;
    drag({250, 250}, {253, 254});
    EXPECT_EQ(vm.drawings()[0].points, before);
    EXPECT_TRUE(vm.showDrawingActions());
    EXPECT_FALSE(layer->showStyle());
    now += 0.2;
    drag({250, 250}, {252, 250});
    EXPECT_TRUE(layer->showStyle());
}

TEST_F(InteractionTest, HoverMovesTheCrosshairOnlyOverThePlot)
{
    const ChartLayout l = layout();
    layer->rubberBand(QPointF(300, 200), size());
    ASSERT_TRUE(vm.crosshair());
    EXPECT_EQ(vm.crosshair()->index, l.indexAt(300));
    EXPECT_EQ(layer->cursor().shape(), Qt::CrossCursor);
    for (QPointF outside : {QPointF(l.mainRect.width() + 1, 200), QPointF(300, l.mainRect.bottom() + 1)}) {
        layer->rubberBand(QPointF(300, 200), size());
        layer->rubberBand(outside, size());
        EXPECT_FALSE(vm.crosshair()) << outside.x() << "," << outside.y();
        EXPECT_EQ(layer->cursor().shape(), Qt::ArrowCursor);
    }
    layer->rubberBand(QPointF(300, 200), size());
    layer->rubberBand(std::nullopt, size());
    EXPECT_FALSE(vm.crosshair());
    // With a pick armed the hover changes nothing.
    layer->setPick(ChartPick::pending());
    layer->rubberBand(QPointF(300, 200), size());
    EXPECT_FALSE(vm.crosshair());
    // point() with no candles gives time 0.
    vm.setCandles({});
    EXPECT_EQ(layer->point({300, 200}, size()).t, 0);
}

TEST_F(InteractionTest, APressWithoutItsReleaseDoesNotHoldTheChart)
{
    vm.setTool(DrawTool::trend);
    QTest::mousePress(layer, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(layer, {160, 100});
    ASSERT_EQ(vm.pendingPoints().size(), 2u);
    // The release went elsewhere: the next press drops the lost drag, with
    // nothing drawn for it, and is a gesture of its own.
    QTest::mousePress(layer, Qt::LeftButton, {}, {300, 300});
    EXPECT_TRUE(vm.drawings().empty());
    EXPECT_EQ(vm.pendingPoints(), std::vector<DataPoint>{layer->point({300, 300}, size())});
    QTest::mouseRelease(layer, Qt::LeftButton, {}, {300, 300});
    EXPECT_EQ(layer->anchors(), std::vector<DataPoint>{layer->point({300, 300}, size())});
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::undecided);
    layer->cancel(); // back to the cursor
    // While a cursor drag runs the hover leaves the crosshair to it.
    layer->dragChanged({{300, 300}, {300, 300}}, size());
    const std::optional<CrosshairInfo> held = vm.crosshair();
    layer->trackCrosshair(QPointF(500, 100), size());
    EXPECT_EQ(vm.crosshair(), held);
    layer->dragEnded({{300, 300}, {300, 300}}, size());
}

// Every part of a floating bar takes its own presses: a click on a label, an
// icon, a rule, the capsule or the notice changes nothing on the chart under
// it, with the cursor or with a drawing tool armed. Only the buttons act.
TEST_F(InteractionTest, FloatingBarsTakeTheirOwnClicks)
{
    const ChartLayout l = layout();
    install(accountJson({positionJson(7, l.priceAt(250), l.priceAt(150), std::nullopt)},
                        {pendingJson(12, l.priceAt(300))}, {alertJson(5, l.priceAt(350))}));
    vm.setTool(DrawTool::trend);
    vm.commitPoints({layer->point({200, 400}, size()), layer->point({400, 420}, size())});
    ASSERT_EQ(vm.drawings().size(), 1u);
    const QUuid drawing = vm.drawings()[0].id;
    layer->commits().setNoticeDuration(std::chrono::minutes(1));

    enum Bar { position, alert, pending, notice, drawingBar };
    const char* names[] = {"position bar", "alert bar", "pending-order bar", "notice", "drawing bar"};
    const auto selection = [&] {
        return std::tuple(vm.selectedPositionID(), vm.selectedAlertID(), vm.selectedPendingID(),
                          vm.selectedDrawingID(), vm.showDrawingActions());
    };
    for (Bar bar : {position, alert, pending, notice, drawingBar}) {
        for (DrawTool tool : {DrawTool::cursor, DrawTool::trend}) {
            SCOPED_TRACE(std::string(names[bar]) + (tool == DrawTool::cursor ? ", cursor" : ", trend tool"));
            vm.setTool(DrawTool::cursor);
            vm.setSelectedPositionID(bar == position || bar == notice ? std::optional<std::int64_t>(7) : std::nullopt);
            vm.setSelectedAlertID(bar == alert ? std::optional<std::int64_t>(5) : std::nullopt);
            vm.setSelectedPendingID(bar == pending ? std::optional<std::int64_t>(12) : std::nullopt);
            vm.setSelectedDrawingID(bar == drawingBar ? std::optional(drawing) : std::nullopt);
            vm.setShowDrawingActions(bar == drawingBar);
            if (bar == notice)
                layer->commits().flash(QStringLiteral("Invalid stops"));
            vm.setTool(tool);
            const QPointer<QWidget> target = bar == notice       ? layer->contextBars()->noticeWidget()
                                             : bar == drawingBar ? static_cast<QWidget*>(layer->drawingBar())
                                                                 : layer->contextBars()->barWidget();
            ASSERT_TRUE(target);
            ASSERT_TRUE(waitFor([&] { return reachable(target); }));
            const auto before = selection();
            const std::vector<QPoint> spots = readOnlySpots(target);
            ASSERT_FALSE(spots.empty());
            for (const QPoint spot : spots) {
                SCOPED_TRACE(QStringLiteral("at %1, %2").arg(spot.x()).arg(spot.y()).toStdString());
                ASSERT_TRUE(target && target->isVisible()) << "the bar went away";
                clickThroughWindow(target, spot);
                EXPECT_TRUE(selection() == before) << "the selection stays";
                EXPECT_TRUE(vm.pendingPoints().empty()) << "no point placed";
                EXPECT_TRUE(layer->anchors().empty());
                EXPECT_EQ(vm.tool(), tool);
            }
            EXPECT_EQ(vm.drawings().size(), 1u);
            for (int sheet = 0; sheet < int(ChartInteraction::Sheet::count); ++sheet)
                EXPECT_FALSE(layer->sheet(ChartInteraction::Sheet(sheet))) << "sheet " << sheet;
        }
    }
}

TEST_F(InteractionTest, LevelDragsPreviewOnlyGoodPrices)
{
    const ChartLayout l = layout();
    const double open = l.priceAt(300), sl = l.priceAt(400);
    install(accountJson({positionJson(7, open, sl, std::nullopt)}));
    vm.setSelectedPositionID(7);
    // 15.9 from the stop loss grabs it; 6 pt of movement previews nothing yet.
    const QPointF s(200, l.y(sl) + 15.9);
    layer->dragChanged({s, s}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::level);
    layer->dragChanged({s, s + QPointF(0, 6)}, size());
    EXPECT_FALSE(vm.levelDrag());
    layer->dragChanged({s, s + QPointF(0, 20)}, size());
    ASSERT_TRUE(vm.levelDrag());
    EXPECT_EQ(vm.levelDrag()->kind, ChartViewModel::LevelKind::sl);
    EXPECT_DOUBLE_EQ(vm.levelDrag()->price, l.priceAt(s.y() + 20));
    // Far below, where the price is under zero, the last good price stays.
    const QPointF deep(200, l.y(0) + 500);
    layer->dragChanged({s, deep}, size());
    EXPECT_DOUBLE_EQ(vm.levelDrag()->price, l.priceAt(s.y() + 20));
    layer->dragEnded({s, deep}, size());
    EXPECT_FALSE(vm.levelDrag());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::undecided);

    // A drag that starts below zero previews nothing.
    layer->dragChanged({s, s}, size());
    layer->dragChanged({s, deep}, size());
    EXPECT_FALSE(vm.levelDrag());
    layer->dragEnded({s, deep}, size());

    // 16 from the line is no grab: the chart pans.
    const QPointF far(200, l.y(sl) + 16);
    layer->dragChanged({far, far}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::pan);
    layer->dragEnded({far, far}, size());

    // From the entry (take profit missing): above a buy's entry it is a take profit, below a stop loss.
    install(accountJson({positionJson(7, open, std::nullopt, std::nullopt)}));
    vm.setSelectedPositionID(7); // the click above found nothing and cleared it
    const QPointF entry(200, l.y(open) + 19);
    layer->dragChanged({entry, entry}, size());
    layer->dragChanged({entry, QPointF(200, l.y(open) - 40)}, size());
    ASSERT_TRUE(vm.levelDrag());
    EXPECT_EQ(vm.levelDrag()->kind, ChartViewModel::LevelKind::tp);
    layer->dragChanged({entry, QPointF(200, l.y(open) + 60)}, size());
    EXPECT_EQ(vm.levelDrag()->kind, ChartViewModel::LevelKind::sl);
    layer->dragEnded({entry, QPointF(200, l.y(open) + 60)}, size());
    // With both lines set, the entry pulls nothing.
    install(accountJson({positionJson(7, open, l.priceAt(450), l.priceAt(150))}));
    vm.setSelectedPositionID(7);
    layer->dragChanged({entry, entry}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::pan);
    layer->dragEnded({entry, entry}, size());
}

TEST_F(InteractionTest, PendingAndAlertDragsKeepTheirLastPositivePrice)
{
    const ChartLayout l = layout();
    const double price = l.priceAt(300);
    install(accountJson(nlohmann::json::array(), {pendingJson(21, price)}, {alertJson(31, l.priceAt(400))}));
    vm.setSelectedPendingID(21);
    const QPointF s(200, l.y(price) + 5);
    layer->dragChanged({s, s}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::pendingMove);
    ASSERT_TRUE(vm.pendingDrag());
    layer->dragChanged({s, s + QPointF(0, 30)}, size());
    EXPECT_DOUBLE_EQ(vm.pendingDrag()->price, l.priceAt(s.y() + 30));
    layer->dragChanged({s, QPointF(200, l.y(0) + 100)}, size());
    EXPECT_DOUBLE_EQ(vm.pendingDrag()->price, l.priceAt(s.y() + 30));
    // Released within 6 pt: no commit, the preview goes, and it counts as a click.
    layer->dragEnded({s, s + QPointF(2, 2)}, size());
    EXPECT_FALSE(vm.pendingDrag());
    EXPECT_EQ(vm.selectedPendingID(), 21);

    vm.setSelectedAlertID(31);
    const QPointF a(200, l.y(l.priceAt(400)) - 15);
    layer->dragChanged({a, a}, size());
    EXPECT_EQ(layer->mode(), ChartInteraction::Mode::alertMove);
    layer->dragEnded({a, a}, size());
    EXPECT_FALSE(vm.alertDrag());
}

TEST_F(InteractionTest, SheetsFollowTheirItems)
{
    // The alerts list: its New Alert arms the alert pick and closes the list.
    layer->setShowAlerts(true);
    auto* list = qobject_cast<AlertsListSheet*>(layer->sheet(ChartInteraction::Sheet::alertsList));
    ASSERT_TRUE(list);
    list->newButton()->click();
    EXPECT_FALSE(layer->showAlerts());
    EXPECT_EQ(layer->pick(), ChartPick::alert());
    EXPECT_TRUE(waitFor([&] { return !layer->sheet(ChartInteraction::Sheet::alertsList); }));

    // The style sheet's own dismissal clears the flag.
    layer->setShowStyle(true);
    QPointer<QWidget> style = layer->sheet(ChartInteraction::Sheet::style);
    ASSERT_TRUE(style);
    VLDesign::VLScrim::dismiss(style);
    EXPECT_TRUE(waitFor([&] { return !style; }));
    EXPECT_FALSE(layer->showStyle());
}

TEST_F(InteractionTest, APickEndsAtTheReleaseAndOpensItsSheet)
{
    const ChartLayout l = layout();
    layer->setDigits(2);
    layer->setPick(ChartPick::alert());
    layer->dragChanged({{300, 200}, {300, 200}}, size());
    EXPECT_FALSE(vm.crosshair()) << "a pick's drag is no pan";
    layer->dragChanged({{300, 200}, {320, 260}}, size());
    ASSERT_TRUE(layer->pickPrice());
    layer->dragEnded({{300, 200}, {320, 260}}, size());
    EXPECT_FALSE(layer->pick());
    ASSERT_TRUE(layer->alertDraft());
    EXPECT_DOUBLE_EQ(layer->alertDraft()->price, roundPrice(l.priceAt(260), 2));
    EXPECT_FALSE(layer->alertDraft()->replacing);
    QPointer<QWidget> first = layer->sheet(ChartInteraction::Sheet::alert);
    ASSERT_TRUE(qobject_cast<PriceAlertSheet*>(first.data()));

    // The same price again is a new draft: the sheet is presented afresh.
    layer->setPick(ChartPick::alert());
    layer->dragChanged({{320, 260}, {320, 260}}, size());
    layer->dragEnded({{320, 260}, {320, 260}}, size());
    EXPECT_TRUE(waitFor([&] { return !first; }));
    EXPECT_TRUE(layer->sheet(ChartInteraction::Sheet::alert));
    EXPECT_NE(layer->sheet(ChartInteraction::Sheet::alert), first.data());

    // A new pending order opens the ticket; below zero nothing happens.
    layer->setPick(ChartPick::pending());
    layer->dragChanged({{300, 300}, {300, 300}}, size());
    layer->dragEnded({{300, 300}, {300, 300}}, size());
    ASSERT_TRUE(layer->ticketDraft());
    EXPECT_TRUE(layer->sheet(ChartInteraction::Sheet::ticket));
    layer->setPick(ChartPick::pending());
    const QPointF deep(300, l.y(0) + 100);
    const std::optional<ChartInteraction::TicketDraft> before = layer->ticketDraft();
    layer->dragChanged({deep, deep}, size());
    layer->dragEnded({deep, deep}, size());
    EXPECT_FALSE(layer->pick());
    EXPECT_EQ(layer->ticketDraft()->id, before->id);
}

// The close confirmation against the simulator: confirmed, the selection goes
// before the request; a failure shows in the chart's notice; cancelled, the
// selection stays.
// A layer of 800 x 600 over 120 bars, signed in to the simulator.
class InteractionSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        model.api().setToken(QStringLiteral("t"));
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, dead);
        vm.setCandles(waveBars(120));
        window.resize(800, 600);
        layer = new ChartInteraction(model, vm, &window);
        layer->setGeometry(0, 0, 800, 600);
        window.show();
    }

    // The account on both sides: the simulator's and the model's.
    void install(const nlohmann::json& state)
    {
        sim.setAccountState(state);
        velmo::test::install(model, AccountState::fromJson(state));
    }

    // The model reads its host when it is made, so the simulator runs first.
    bool startSimulator()
    {
        if (sim.start() <= 0)
            return false;
        sim.addToken("t");
        defaults.setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        return true;
    }

    sim::SimPlatform sim;
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    bool started = startSimulator();
    TerminalModel model{defaults};
    APIClient dead{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
    QWidget window;
    ChartInteraction* layer = nullptr;
};

TEST_F(InteractionSimTest, ClosingAPositionAsksFirstAndReportsAFailure)
{
    install(accountJson({positionJson(7, 1.08, std::nullopt, std::nullopt, "sell")}));
    vm.setSelectedPositionID(7);

    layer->contextBars()->onClosePosition(model.positions()[0]);
    auto* confirm = qobject_cast<VLDesign::VLConfirmSheet*>(layer->sheet(ChartInteraction::Sheet::close));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), "Close Sell 0.1 EURUSD?");
    confirm->cancelButton()->click();
    EXPECT_TRUE(waitFor([&] { return !layer->sheet(ChartInteraction::Sheet::close); }));
    EXPECT_FALSE(layer->closingPosition());
    EXPECT_EQ(vm.selectedPositionID(), 7);

    sim::Fault closed;
    closed.status = 400;
    closed.error = "Market is closed";
    sim.setFault("/client/positions/7/close", closed);
    layer->contextBars()->onClosePosition(model.positions()[0]);
    confirm = qobject_cast<VLDesign::VLConfirmSheet*>(layer->sheet(ChartInteraction::Sheet::close));
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    EXPECT_FALSE(vm.selectedPositionID());
    EXPECT_TRUE(waitFor([&] { return sim.requestCount("/client/positions/7/close") == 1; }));
    EXPECT_TRUE(waitFor([&] { return layer->commits().notice().has_value(); }));
    EXPECT_EQ(layer->commits().notice(), "Market is closed");
    EXPECT_EQ(model.positions().size(), 1u);

    sim.clearFaults();
    vm.setSelectedPositionID(7);
    layer->contextBars()->onClosePosition(model.positions()[0]);
    confirm = qobject_cast<VLDesign::VLConfirmSheet*>(layer->sheet(ChartInteraction::Sheet::close));
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    EXPECT_TRUE(waitFor([&] { return model.positions().empty(); }));
}

// A selected position's stop loss dragged with the pointer: past 6 pt the
// rounded price goes out as PATCH /client/positions/{id} and the reply is
// applied; a failure shows the notice and the line stays at the old price.
TEST_F(InteractionSimTest, DraggingTheStopLossSendsTheRoundedPrice)
{
    const ChartLayout l = ChartLayout::make(QSizeF(800, 600), vm);
    const double open = roundPrice(l.priceAt(250), 5), sl = roundPrice(l.priceAt(400), 5);
    install(accountJson({positionJson(7, open, sl, std::nullopt)}));
    vm.setSelectedPositionID(7);

    const QPoint from(300, int(std::lround(l.y(sl))) + 3), to(310, from.y() + 37);
    QTest::mousePress(layer, Qt::LeftButton, {}, from);
    QTest::mouseMove(layer, to);
    ASSERT_TRUE(vm.levelDrag());
    QTest::mouseRelease(layer, Qt::LeftButton, {}, to);
    EXPECT_FALSE(vm.levelDrag()) << "cleared at once; the line waits for the reply";
    const double sent = roundPrice(l.priceAt(to.y()), 5);
    ASSERT_TRUE(waitFor([&] { return model.positions()[0].sl == sent; }));
    const auto patch = sim.lastRequest("/client/positions/7");
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->method, "PATCH");
    EXPECT_EQ(patch->json()["sl"].get<double>(), sent);
    EXPECT_FALSE(patch->json().contains("comment"));

    sim::Fault refused;
    refused.status = 400;
    refused.error = "Invalid stops";
    sim.setFault("/client/positions/7", refused);
    const QPoint again(300, int(std::lround(l.y(sent))) + 2);
    QTest::mousePress(layer, Qt::LeftButton, {}, again);
    QTest::mouseMove(layer, again + QPoint(0, 30));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, again + QPoint(0, 30));
    ASSERT_TRUE(waitFor([&] { return layer->commits().notice().has_value(); }));
    EXPECT_EQ(layer->commits().notice(), "Invalid stops");
    EXPECT_EQ(model.positions()[0].sl, sent);
    EXPECT_EQ(sim.requestCount("/client/positions/7"), 2u);

    // A drag of 6 pt or less sends nothing.
    QTest::mousePress(layer, Qt::LeftButton, {}, again);
    QTest::mouseMove(layer, again + QPoint(0, 6));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, again + QPoint(0, 6));
    ASSERT_TRUE(velmo::test::roundTrip(sim));
    EXPECT_EQ(sim.requestCount("/client/positions/7"), 2u);
}

// With a pick armed, clicks on the hint's icon, text and capsule neither end
// the pick nor send anything; the next click on the chart is the pick, and it
// alone is sent. The alert pick's hint opens no sheet.
TEST_F(InteractionSimTest, APickWaitsThroughClicksOnItsHint)
{
    const ChartLayout l = ChartLayout::make(QSizeF(800, 600), vm);
    install(accountJson(nlohmann::json::array(), {pendingJson(12, roundPrice(l.priceAt(300), 5))}));
    layer->setPick(ChartPick::pendSL(12));
    QPointer<QWidget> hint = layer->contextBars()->barWidget();
    ASSERT_TRUE(hint);
    ASSERT_TRUE(waitFor([&] { return reachable(hint); }));
    const std::vector<QPoint> spots = readOnlySpots(hint);
    ASSERT_GE(spots.size(), 3u);
    for (const QPoint spot : spots) {
        ASSERT_TRUE(hint && hint->isVisible()) << "the hint went away";
        clickThroughWindow(hint, spot);
        EXPECT_EQ(layer->pick(), ChartPick::pendSL(12));
        EXPECT_FALSE(layer->pickPrice());
    }
    clickThroughWindow(layer, {300, 200});
    const double sl = roundPrice(l.priceAt(200), 5);
    ASSERT_TRUE(waitFor([&] { return model.pending().size() == 1 && model.pending()[0].sl == sl; }));
    EXPECT_EQ(sim.requestCount("/client/pending/12"), 1u);

    vm.setSelectedPendingID(std::nullopt); // the pick selected the order
    layer->setPick(ChartPick::alert());
    hint = layer->contextBars()->barWidget();
    ASSERT_TRUE(hint);
    ASSERT_TRUE(waitFor([&] { return reachable(hint); }));
    for (const QPoint spot : readOnlySpots(hint)) {
        ASSERT_TRUE(hint && hint->isVisible()) << "the hint went away";
        clickThroughWindow(hint, spot);
        EXPECT_EQ(layer->pick(), ChartPick::alert());
        EXPECT_FALSE(layer->alertDraft());
        EXPECT_FALSE(layer->sheet(ChartInteraction::Sheet::alert));
    }
}

// A line drag whose release never came is dropped at the next press, when the
// chart hides, or at a move with the button up: its preview goes, the line
// stays at its price and nothing is sent, nor by the late release. A whole
// drag afterwards is sent, and it alone.
TEST_F(InteractionSimTest, ALineDragWithoutItsReleaseSendsNothing)
{
    const ChartLayout l = ChartLayout::make(QSizeF(800, 600), vm);
    const double open = roundPrice(l.priceAt(250), 5), sl = roundPrice(l.priceAt(150), 5);
    const double order = roundPrice(l.priceAt(320), 5), alert = roundPrice(l.priceAt(400), 5);
    install(accountJson({positionJson(7, open, sl, std::nullopt)}, {pendingJson(12, order)}, {alertJson(5, alert)}));
    const auto preview = [&] { return vm.levelDrag() || vm.pendingDrag() || vm.alertDrag(); };

    enum Line { stopLoss, pendingOrder, priceAlert };
    enum End { pressElsewhere, hidden, buttonUp };
    const char* lineNames[] = {"stop loss", "pending order", "alert"};
    const char* endNames[] = {"a press elsewhere", "the chart hidden", "a move with the button up"};
    for (Line line : {stopLoss, pendingOrder, priceAlert}) {
        for (End end : {pressElsewhere, hidden, buttonUp}) {
            SCOPED_TRACE(std::string(lineNames[line]) + ", " + endNames[end]);
            vm.setSelectedPositionID(line == stopLoss ? std::optional<std::int64_t>(7) : std::nullopt);
            vm.setSelectedPendingID(line == pendingOrder ? std::optional<std::int64_t>(12) : std::nullopt);
            vm.setSelectedAlertID(line == priceAlert ? std::optional<std::int64_t>(5) : std::nullopt);
            const double price = line == stopLoss ? sl : line == pendingOrder ? order : alert;
            const QPoint from(300, int(std::lround(l.y(price))) + 2), to = from + QPoint(10, 40);
            QTest::mousePress(layer, Qt::LeftButton, {}, from);
            QTest::mouseMove(layer, to);
            ASSERT_TRUE(preview());
            switch (end) {
            case pressElsewhere:
                QTest::mousePress(layer, Qt::LeftButton, {}, {100, 450});
                EXPECT_FALSE(preview());
                QTest::mouseRelease(layer, Qt::LeftButton, {}, {100, 450});
                break;
            case hidden:
                layer->hide();
                EXPECT_FALSE(preview());
                layer->show();
                QTest::mouseRelease(layer, Qt::LeftButton, {}, to);
                break;
            case buttonUp: {
                const QPointF at = to + QPoint(0, 20);
                QMouseEvent move(QEvent::MouseMove, at, layer->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(layer, &move);
                EXPECT_FALSE(preview());
                QTest::mouseRelease(layer, Qt::LeftButton, {}, to);
                break;
            }
            }
            EXPECT_FALSE(preview());
            EXPECT_EQ(layer->mode(), ChartInteraction::Mode::undecided);
            EXPECT_EQ(model.positions()[0].sl, sl);
            EXPECT_EQ(model.pending()[0].price, order);
            EXPECT_EQ(model.alerts()[0].price, alert);
        }
    }

    vm.setSelectedAlertID(std::nullopt);
    vm.setSelectedPositionID(7);
    const QPoint from(300, int(std::lround(l.y(sl))) + 2), to = from + QPoint(0, 30);
    QTest::mousePress(layer, Qt::LeftButton, {}, from);
    QTest::mouseMove(layer, to);
    QTest::mouseRelease(layer, Qt::LeftButton, {}, to);
    const double sent = roundPrice(l.priceAt(to.y()), 5);
    ASSERT_TRUE(waitFor([&] { return model.positions()[0].sl == sent; }));
    EXPECT_EQ(sim.requestCount("/client/positions/7"), 1u);
    EXPECT_EQ(sim.requestCount("/client/pending/12"), 0u);
    EXPECT_EQ(sim.requestCount("/client/alerts"), 0u);
    EXPECT_EQ(sim.requestCount("/client/alerts/5"), 0u);
}

// A second drag of a pending order's or alert's line, started while the first
// drop's request is still out, is the trader's own: the first reply leaves
// its preview alone, the line keeps following the pointer, and its release
// sends a request of its own.
TEST_F(InteractionSimTest, ASecondDragWhileTheFirstIsSentIsNotLost)
{
    const ChartLayout l = ChartLayout::make(QSizeF(800, 600), vm);
    const double order = roundPrice(l.priceAt(320), 5), alert = roundPrice(l.priceAt(400), 5);
    struct Row {
        const char* name;
        bool pending;
        std::string path;
    };
    const Row rows[] = {{"pending order", true, "/client/pending/12"}, {"alert", false, "/client/alerts"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        install(accountJson(nlohmann::json::array(), {pendingJson(12, order)}, {alertJson(5, alert)}));
        sim.clearRequests();
        vm.setSelectedPendingID(row.pending ? std::optional<std::int64_t>(12) : std::nullopt);
        vm.setSelectedAlertID(row.pending ? std::nullopt : std::optional<std::int64_t>(5));
        const auto preview = [&] { return row.pending ? vm.pendingDrag() : vm.alertDrag(); };
        const auto sentPrice = [&] { return sim.lastRequest(row.path)->json()["price"].get<double>(); };
        const double price = row.pending ? order : alert;
        const QPoint from(300, int(std::lround(l.y(price))) + 2);
        const QPoint firstDrop = from + QPoint(0, 40), secondStep = from - QPoint(0, 30),
                     secondDrop = from - QPoint(0, 60);

        sim.holdReplies(row.path);
        QTest::mousePress(layer, Qt::LeftButton, {}, from);
        QTest::mouseMove(layer, firstDrop);
        QTest::mouseRelease(layer, Qt::LeftButton, {}, firstDrop);
        ASSERT_TRUE(waitFor([&] { return sim.requestCount(row.path) == 1; }));
        EXPECT_DOUBLE_EQ(sentPrice(), roundPrice(l.priceAt(firstDrop.y()), 5));
        ASSERT_TRUE(preview()) << "the dropped line waits for its reply";

        // The second drag takes the line while the first request is out.
        QTest::mousePress(layer, Qt::LeftButton, {}, from);
        QTest::mouseMove(layer, secondStep);
        ASSERT_TRUE(preview());
        EXPECT_DOUBLE_EQ(preview()->price, l.priceAt(secondStep.y()));
        sim.releaseReplies(row.path);
        const double first = roundPrice(l.priceAt(firstDrop.y()), 5);
        ASSERT_TRUE(waitFor([&] {
            return row.pending ? model.pending()[0].price == first
                               : model.alerts().size() == 1 && model.alerts()[0].price == first;
        }));
        ASSERT_TRUE(preview()) << "the first reply leaves the second drag's line alone";
        QTest::mouseMove(layer, secondDrop);
        ASSERT_TRUE(preview());
        EXPECT_DOUBLE_EQ(preview()->price, l.priceAt(secondDrop.y())) << "the line still follows the pointer";
        QTest::mouseRelease(layer, Qt::LeftButton, {}, secondDrop);

        const double second = roundPrice(l.priceAt(secondDrop.y()), 5);
        ASSERT_TRUE(waitFor([&] { return sim.requestCount(row.path) == 2; })) << "the second drop is sent";
        EXPECT_DOUBLE_EQ(sentPrice(), second);
        ASSERT_TRUE(waitFor([&] {
            return row.pending ? model.pending()[0].price == second
                               : model.alerts().size() == 1 && model.alerts()[0].price == second;
        }));
        EXPECT_TRUE(waitFor([&] { return !preview(); })) << "its own reply ends its preview";
        EXPECT_FALSE(layer->commits().notice());
    }
}

// A pick's drag whose release never came picks nothing: the pick stays armed
// and its price goes; the next press starts the pick afresh and its release
// is the one sent.
TEST_F(InteractionSimTest, APickDragWithoutItsReleaseSendsNothing)
{
    const ChartLayout l = ChartLayout::make(QSizeF(800, 600), vm);
    install(accountJson(nlohmann::json::array(), {pendingJson(12, roundPrice(l.priceAt(300), 5))}));
    layer->setPick(ChartPick::pendSL(12));
    QTest::mousePress(layer, Qt::LeftButton, {}, {300, 200});
    QTest::mouseMove(layer, {300, 240});
    ASSERT_TRUE(layer->pickPrice());
    layer->hide();
    EXPECT_FALSE(layer->pickPrice());
    EXPECT_EQ(layer->pick(), ChartPick::pendSL(12));
    layer->show();
    QTest::mouseRelease(layer, Qt::LeftButton, {}, {300, 240});
    EXPECT_EQ(layer->pick(), ChartPick::pendSL(12)) << "the late release finds no drag";

    QTest::mousePress(layer, Qt::LeftButton, {}, {300, 260});
    QTest::mouseMove(layer, {300, 280});
    QTest::mousePress(layer, Qt::LeftButton, {}, {300, 420});
    EXPECT_EQ(layer->pick(), ChartPick::pendSL(12));
    ASSERT_TRUE(layer->pickPrice());
    EXPECT_DOUBLE_EQ(*layer->pickPrice(), l.priceAt(420));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, {300, 420});
    EXPECT_FALSE(layer->pick());
    const double sl = roundPrice(l.priceAt(420), 5);
    ASSERT_TRUE(waitFor([&] { return model.pending()[0].sl == sl; }));
    EXPECT_EQ(sim.requestCount("/client/pending/12"), 1u);
}

// A drag that pans tells the pane's canvas while it lasts (it scrolls its
// plot layer then), and the window's frame after the release is a whole one.
TEST(InteractionPaneTest, ThePanOfADragReachesTheCanvasUntilTheRelease)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    APIClient dead(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel vm(defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, dead);
    vm.setCandles(waveBars(800));
    vm.setBarCount(120);
    ChartPane pane(model, vm, [] {});
    pane.setRefresher([](bool) -> QCoro::Task<> { co_return; });
    pane.resize(900, 600);
    pane.show();
    QCoreApplication::processEvents();
    ChartCanvas* canvas = pane.canvas();
    canvas->setClock([] { return 1.7e12; });
    QWidget* layer = pane.interaction();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, layer->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(layer, &e);
        QCoreApplication::processEvents();
    };
    const QPointF press(300, 40);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    for (int dx = 7; dx <= 70; dx += 7)
        send(QEvent::MouseMove, press + QPointF(dx, 0), Qt::LeftButton);
    EXPECT_GT(vm.offset(), 0);
    EXPECT_TRUE(canvas->panning());
    EXPECT_TRUE(canvas->plotLayerScrolled());
    send(QEvent::MouseButtonRelease, press + QPointF(70, 0), Qt::NoButton);
    EXPECT_FALSE(canvas->panning());
    const auto pixels = [](QWidget& widget) {
        return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage shown = pixels(*canvas);
    ChartCanvas fresh(vm);
    fresh.setInputs(canvas->inputs());
    fresh.setColors(ChartColors::forDark(pane.isDark()));
    fresh.setClock([] { return 1.7e12; });
    fresh.resize(canvas->size());
    EXPECT_FALSE(canvas->plotLayerScrolled());
    EXPECT_TRUE(shown == pixels(fresh));
}

// The pane feeds the layer: wheel notches through its monitor, Escape and
// Delete keys, which stand aside while a sheet is shown.
TEST(InteractionPaneTest, TheMonitorDrivesTheLayersRules)
{
    test::PaneModels models;
    TerminalModel& model = models.model;
    ChartViewModel& vm = models.vm;
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, models.api);
    vm.setCandles(waveBars(800));
    ChartPane pane(model, vm, [] {});
    pane.resize(900, 600);
    pane.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane.interaction()->isVisible());
    EXPECT_EQ(pane.interaction()->geometry(), pane.canvas()->geometry());
    EXPECT_EQ(pane.interaction()->digits(), 5) << "an unknown instrument";

    quint64 stamp = 0;
    const auto wheel = [&](QPoint pixel, QPoint angle) {
        QWidget* target = pane.interaction();
        const QPointF at(200, 200);
        QWheelEvent e(at, target->mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        e.setTimestamp(++stamp);
        QApplication::sendEvent(target, &e);
    };
    vm.setBarCount(90);
    wheel({}, {0, 120});
    EXPECT_NEAR(vm.barCount(), 97.2, 1e-9);
    for (int i = 0; i < 5; ++i)
        wheel({0, 24}, {0, 24}); // a touchpad: 120 pixels make one step
    EXPECT_NEAR(vm.barCount(), 97.2 * 1.08, 1e-9);
    vm.setBarCount(595);
    wheel({}, {0, 240});
    EXPECT_EQ(vm.barCount(), 600) << "beyond the menu's 400";

    const auto key = [&](QWidget* to, int code) {
        QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier);
        e.setTimestamp(++stamp);
        QApplication::sendEvent(to, &e);
    };
    vm.setTool(DrawTool::horizontal);
    pane.interaction()->dragChanged({{100, 100}, {100, 100}}, pane.interaction()->size());
    pane.interaction()->dragEnded({{100, 100}, {100, 100}}, pane.interaction()->size());
    ASSERT_EQ(vm.drawings().size(), 1u);
    // With the style sheet open Backspace belongs to it.
    pane.interaction()->setShowStyle(true);
    QWidget* style = pane.interaction()->sheet(ChartInteraction::Sheet::style);
    ASSERT_TRUE(style);
    key(style, Qt::Key_Backspace);
    EXPECT_EQ(vm.drawings().size(), 1u);
    VLDesign::VLScrim::dismiss(style);
    ASSERT_TRUE(waitFor([&] { return !pane.interaction()->sheet(ChartInteraction::Sheet::style); }));
    // The strip's volume field holds the keyboard: Delete is its own until a
    // press on the chart takes the focus (this one lands on the new line, so it
    // stays selected).
    QWidget* volume = QApplication::focusWidget();
    ASSERT_TRUE(volume && ChartEventMonitor::isTextEntry(volume));
    key(&pane, Qt::Key_Delete);
    EXPECT_EQ(vm.drawings().size(), 1u);
    QTest::mouseClick(pane.interaction(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(QApplication::focusWidget(), pane.interaction());
    key(&pane, Qt::Key_Delete);
    EXPECT_TRUE(vm.drawings().empty());

    pane.setArmedPick(ChartPick::pending());
    EXPECT_EQ(pane.interaction()->pick(), ChartPick::pending());
    key(&pane, Qt::Key_Escape);
    EXPECT_FALSE(pane.armedPick()) << "the layer disarms the pane's pick";
}

// The readout during a pan, a trend line in progress and the text prompt,
// light and dark at scale 2. VELMO_PNG_DIR names a folder; skipped otherwise.
TEST(InteractionPictures, WritePicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    enum Scene { readout, drawing, prompt, selection };
    for (Scene scene : {readout, drawing, prompt, selection}) {
        for (bool dark : {false, true}) {
            test::PaneModels models;
            TerminalModel& model = models.model;
            ChartViewModel& vm = models.vm;
            vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, models.api);
            vm.setCandles(waveBars(200));
            vm.setBarCount(120);
            test::SnapshotPane shown(model, vm, dark, {900, 520});
            ChartInteraction* layer = shown.pane->interaction();
            const QSizeF size = layer->size();
            const char* name = "";
            switch (scene) {
            case readout:
                layer->dragChanged({{500, 200}, {500, 200}}, size);
                layer->dragChanged({{500, 200}, {540, 220}}, size);
                name = "readout";
                break;
            case drawing:
                vm.setTool(DrawTool::trend);
                layer->dragChanged({{200, 300}, {200, 300}}, size);
                layer->dragEnded({{200, 300}, {202, 301}}, size);
                layer->rubberBand(QPointF(520, 140), size);
                name = "drawing-in-progress";
                break;
            case prompt:
                vm.setTool(DrawTool::text);
                layer->dragChanged({{300, 200}, {300, 200}}, size);
                layer->dragEnded({{300, 200}, {300, 200}}, size);
                name = "text-prompt";
                break;
            case selection: {
                const ChartLayout l = ChartLayout::make(size, vm);
                velmo::test::install(model, AccountState::fromJson(
                    accountJson({positionJson(7, l.priceAt(260), l.priceAt(360), std::nullopt)})));
                layer->select({300, l.y(l.priceAt(260))}, l, 1000);
                vm.setTool(DrawTool::trend);
                layer->dragChanged({{420, 120}, {420, 120}}, size);
                layer->dragEnded({{420, 120}, {600, 200}}, size);
                name = "selection";
                break;
            }
            }
            QCoreApplication::processEvents();
            EXPECT_TRUE(velmo::test::savePicture(velmo::test::renderPicture(shown.frame, Qt::transparent),
                                                 QStringLiteral("chart-interaction-%1-%2.png")
                                                     .arg(QLatin1String(name), dark ? "dark" : "light")));
        }
    }
}

} // namespace
} // namespace velmo::chart
