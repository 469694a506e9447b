// The drag and click rules of the gesture layer over a fixed layout, without
// a widget.
#include "chart/support/SquareLayout.h"
#include "chart/ui/ChartDragRules.h"
#include "chart/ui/ChartSelectionRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmo::chart {
namespace {

using test::squareLayout;

DataPoint rulesPoint(int bar, double price)
{
    return test::squarePoint(bar, price);
}

Position position(std::int64_t id, QString symbol, QString side, double open)
{
    Position p;
    p.id = id;
    p.symbol = std::move(symbol);
    p.side = std::move(side);
    p.openPrice = open;
    return p;
}

PendingOrder order(std::int64_t id, QString symbol, double price)
{
    PendingOrder o;
    o.id = id;
    o.symbol = std::move(symbol);
    o.price = price;
    return o;
}

// Any triggeredAt value, even a default date, marks the alert as triggered.
Alert alert(std::int64_t id, double price, bool triggered = false)
{
    Alert a;
    a.id = id;
    a.symbol = QStringLiteral("EURUSD");
    a.price = price;
    if (triggered)
        a.triggeredAt = FlexibleDate{};
    return a;
}

// Each drawing gets a fresh id, so click selection can tell them apart.
Drawing line(DrawTool tool, std::vector<DataPoint> points)
{
    Drawing d;
    d.id = QUuid::createUuid();
    d.tool = tool;
    d.points = std::move(points);
    return d;
}

// One EURUSD chart: a buy (id 1) with stop 200 and target 400 from 300; a sell
// (id 5) from 100 with a ladder at 80 and 60 and no stop; a GBPUSD buy (id 9);
// orders at 450 (id 2), 205 (id 6) and a GBPUSD one (id 7); a waiting alert at
// 150 (id 3) and a triggered one at 520 (id 4); a trend line at 560 from bar
// 20 to 40 (x 205…405, y 40) and a horizontal line at 455 (y 145).
struct Scene {
    std::vector<Position> positions;
    std::vector<PendingOrder> pending{order(2, "EURUSD", 450), order(6, "EURUSD", 205), order(7, "GBPUSD", 350)};
    std::vector<Alert> alerts{alert(3, 150), alert(4, 520, true)};
    Drawing trend = line(DrawTool::trend, {rulesPoint(20, 560), rulesPoint(40, 560)});
    Drawing horizontal = line(DrawTool::horizontal, {rulesPoint(10, 455)});
    // Copies of trend and horizontal keep their ids, which lets selection results be compared with
    // scene.trend.id.
    std::vector<Drawing> drawings{trend, horizontal};

    Scene()
    {
        Position buy = position(1, "EURUSD", "buy", 300);
        buy.sl = 200;
        buy.tp = 400;
        Position sell = position(5, "EURUSD", "sell", 100);
        sell.tps = std::vector<TpLevel>{TpLevel{.price = 80, .volume = 0.1}, TpLevel{.price = 60, .volume = 0.1}};
        positions = {buy, sell, position(9, "GBPUSD", "buy", 250)};
    }

    // drawings is passed by address, so the returned items are valid only while this Scene lives.
    ChartItems items() const
    {
        return {.symbol = QStringLiteral("EURUSD"),
                .positions = positions,
                .pending = pending,
                .alerts = alerts,
                .drawings = &drawings,
                .tfMinutes = 1};
    }
};

TEST(ChartDragRules, WhatADragDoesIsDecidedWhereItBegins)
{
    const ChartLayout layout = squareLayout();
    const Scene scene;
    enum Selected { none, buy, sell, gbpBuy, order450, gbpOrder, alert150, trend };
    struct Case {
        const char* name;
        Selected selected;
        QPointF start;
        DragMode mode;
        std::optional<ChartViewModel::LevelKind> kind = std::nullopt;
        std::optional<int> tpIndex = std::nullopt;
        std::optional<ChartViewModel::AlertDrag> lineDrag = std::nullopt;
        int handleIndex = 0;
    };
    using Kind = ChartViewModel::LevelKind;
    // In squareLayout, y = 600 − price and x = 10·bar + 5. The buy's stop at 200 sits at y 400, so
    // 415 (15 away) grabs it and 416 pans. The sell's entry at 100 is y 500 and its second step at
    // 60 is y 540. The order at 450 and the alert at 150 are 10 pt away from the starts at y 160
    // and y 450. The axis strip begins at x 594.
    const Case cases[] = {
        {"the stop, 15 away", buy, {100, 415}, DragMode::level, Kind::sl},
        {"the stop, 16 away: a pan", buy, {100, 416}, DragMode::pan},
        {"the target", buy, {100, 200}, DragMode::level, Kind::tp},
        {"a line wins over the axis strip", buy, {598, 400}, DragMode::level, Kind::sl},
        {"the entry when both lines are set: a pan", buy, {100, 300}, DragMode::pan},
        {"the ladder's second step", sell, {100, 540}, DragMode::level, Kind::tp, 1},
        {"a line out of the entry, 19 away", sell, {100, 481}, DragMode::level},
        {"a position of another symbol", gbpBuy, {100, 350}, DragMode::pan},
        {"the order's line", order450, {100, 160}, DragMode::pendingMove, {}, {}, ChartViewModel::AlertDrag{2, 450}},
        {"an order of another symbol", gbpOrder, {100, 250}, DragMode::pan},
        {"the alert's line", alert150, {100, 450}, DragMode::alertMove, {}, {}, ChartViewModel::AlertDrag{3, 150}},
        {"an unselected line", none, {100, 450}, DragMode::pan},
        {"the axis strip", none, {594, 300}, DragMode::scaleY},
        {"left of the axis strip", none, {593.9, 300}, DragMode::pan},
        {"the drawing's second point", trend, {400, 45}, DragMode::handle, {}, {}, {}, 1},
        {"the drawing's body", trend, {300, 50}, DragMode::move},
        {"beside the drawing", trend, {300, 60}, DragMode::pan},
        {"an unselected drawing", none, {300, 40}, DragMode::pan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartItems items = scene.items();
        switch (c.selected) {
        case buy: items.selectedPositionID = 1; break;
        case sell: items.selectedPositionID = 5; break;
        case gbpBuy: items.selectedPositionID = 9; break;
        case order450: items.selectedPendingID = 2; break;
        case gbpOrder: items.selectedPendingID = 7; break;
        case alert150: items.selectedAlertID = 3; break;
        case trend: items.selectedDrawing = &scene.trend; break;
        case none: break;
        }
        const DragStart start = startDrag(c.start, layout, items);
        EXPECT_EQ(start.mode, c.mode);
        EXPECT_EQ(start.levelKind, c.kind);
        EXPECT_EQ(start.tpIndex, c.tpIndex);
        EXPECT_EQ(start.lineDrag, c.lineDrag);
        // A position is captured only for level drags.
        EXPECT_EQ(start.position.has_value(), c.mode == DragMode::level);
        EXPECT_EQ(start.handleIndex, c.handleIndex);
        const bool drawingDrag = c.mode == DragMode::move || c.mode == DragMode::handle;
        // Only drawing drags keep the original points to move or restore.
        EXPECT_EQ(start.original, drawingDrag ? scene.trend.points : std::vector<DataPoint>{});
    }
}

TEST(ChartDragRules, AReleaseCommitsClicksOrNeither)
{
    struct Case {
        const char* name;
        DragMode mode;
        double moved;
        bool previewed;
        DragRelease want;
    };
    // Level-type drags commit only past 6 and only with a preview, while a move of exactly 6 does
    // nothing. Drawing drags under 8 count as a tap. A scaleY click selects nothing, and NaN does
    // nothing.
    const Case cases[] = {
        {"a drawing moved 7.9: a tap on it", DragMode::move, 7.9, false, {.drawingTap = true}},
        {"a drawing's point moved 7.9", DragMode::handle, 7.9, false, {.drawingTap = true}},
        {"a drawing moved 8: a move", DragMode::move, 8, false, {}},
        {"a level beyond 6", DragMode::level, 6.1, true, {.commit = true}},
        {"a level without a preview", DragMode::level, 20, false, {}},
        {"a level at exactly 6: neither", DragMode::level, 6, true, {}},
        {"a level below 6: a click", DragMode::level, 5.9, true, {.click = true, .select = true}},
        {"an order's line beyond 6", DragMode::pendingMove, 7, true, {.commit = true}},
        {"an alert's line below 6", DragMode::alertMove, 2, true, {.click = true, .select = true}},
        {"a pan below 6", DragMode::pan, 0, false, {.click = true, .select = true}},
        {"a pan of 6", DragMode::pan, 6, false, {}},
        {"the axis strip: a click that selects nothing", DragMode::scaleY, 1, false, {.click = true}},
        {"a NaN length", DragMode::pan, std::nan(""), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(releaseDrag(c.mode, c.moved, c.previewed), c.want);
    }
}

TEST(ChartDragRules, MovesPreviewWithinTheirBounds)
{
    const ChartLayout layout = squareLayout();
    using Kind = ChartViewModel::LevelKind;
    // A line out of the entry is a target on the side of profit.
    const Position buy = position(1, "EURUSD", "BUY", 300), sell = position(2, "EURUSD", "sell", 300);
    // For a buy, a line at or above the entry is a target. For a sell, the entry itself counts as
    // a stop. The uppercase side BUY is still read as a buy.
    EXPECT_EQ(levelKindFromEntry(buy, 301), Kind::tp);
    EXPECT_EQ(levelKindFromEntry(buy, 300), Kind::tp);
    EXPECT_EQ(levelKindFromEntry(buy, 299), Kind::sl);
    EXPECT_EQ(levelKindFromEntry(sell, 300), Kind::sl);
    EXPECT_EQ(levelKindFromEntry(sell, 299), Kind::tp);
    // A price that rounds to nothing sensible keeps the last good one.
    EXPECT_EQ(levelPrice(1.23456, 5, std::nullopt), 1.23456);
    // 0.001 at 2 digits rounds to 0, so the last good price 1.5 is kept. NaN with no earlier price
    // gives nothing.
    EXPECT_EQ(levelPrice(0.001, 2, 1.5), 1.5);
    EXPECT_EQ(levelPrice(std::nan(""), 5, std::nullopt), std::nullopt);
    // Negative and infinite line prices are rejected.
    EXPECT_EQ(linePrice(-1), std::nullopt);
    EXPECT_EQ(linePrice(INFINITY), std::nullopt);
    EXPECT_EQ(linePrice(2), 2);
    // A drag of (6, 0) has length 6 and is not a move, while (5, 4) has length √41 ≈ 6.4 and is.
    EXPECT_FALSE(levelDragMoved({6, 0}));
    EXPECT_TRUE(levelDragMoved({5, 4}));
    // 60 bars shown on 600 pt: 10 pt a bar, the offset at most 50 (the tenth-oldest bar).
    EXPECT_DOUBLE_EQ(panOffset(5, 30, layout, 60), 8);
    EXPECT_DOUBLE_EQ(panOffset(5, -100, layout, 60), 0);
    EXPECT_DOUBLE_EQ(panOffset(5, 10000, layout, 60), 50);
    // 1000 bars on 600 pt give 0.6 pt a slot, raised to 1, so 5 + 30 = 35.
    EXPECT_DOUBLE_EQ(panOffset(5, 30, layout, 1000), 35) << "a slot is at least 1 pt";
    EXPECT_DOUBLE_EQ(dragPriceScale(1, 300, 140), std::exp(1.0));
    // The extreme drags stop at 6 and at 0.3.
    EXPECT_DOUBLE_EQ(dragPriceScale(1, 300, -1000), 6);
    EXPECT_DOUBLE_EQ(dragPriceScale(1, 300, 2000), 0.3);
    const std::vector<DataPoint> points{rulesPoint(1, 10), rulesPoint(2, 20)};
    // Every point shifts by the anchors' difference: one bar and 5 in price.
    EXPECT_EQ(movedPoints(points, rulesPoint(0, 0), rulesPoint(1, 5)),
              (std::vector<DataPoint>{rulesPoint(2, 15), rulesPoint(3, 25)}));
    EXPECT_EQ(handleMoved(points, 1, rulesPoint(9, 9)), (std::vector<DataPoint>{rulesPoint(1, 10), rulesPoint(9, 9)}));
    // An index past the end leaves the points unchanged.
    EXPECT_EQ(handleMoved(points, 2, rulesPoint(9, 9)), points);
    // The axis's double click: within 14 pt of the plot edge and 0.35 s.
    EXPECT_TRUE(axisDoubleClick({586, 300}, layout, 10.3, 10));
    EXPECT_FALSE(axisDoubleClick({585.9, 300}, layout, 10.3, 10));
    EXPECT_FALSE(axisDoubleClick({590, 300}, layout, 10.4, 10));
}

TEST(ChartSelectionRules, AClickTakesPositionsThenOrdersThenAlertsThenDrawings)
{
    const ChartLayout layout = squareLayout();
    const Scene scene;
    struct Case {
        const char* name;
        QPointF at;
        ClickSelection want;
    };
    // The entry's reach is under 14 pt and an order's under 12. At y 397 the order at 205 (y 395)
    // is nearer than the stop at 200 (y 400), yet the position wins. At y 148 the order at 450
    // beats the horizontal line at 455 (y 145). The triggered alert at 520 (y 80) is never picked.
    // The horizontal line still takes a click 10 pt off.
    const Case cases[] = {
        {"a position's entry, 13.9 away", {100, 313.9}, {.positionID = 1}},
        {"a position's entry, 14 away", {100, 314}, {}},
        {"a position's stop", {100, 410}, {.positionID = 1}},
        {"a ladder step", {100, 525}, {.positionID = 5}},
        {"a stop over an order", {100, 397}, {.positionID = 1}},
        {"a position of another symbol", {100, 350}, {}},
        {"an order, 11.9 away", {100, 161.9}, {.pendingID = 2}},
        {"an order, 12 away", {100, 162}, {}},
        {"an order over a drawing", {100, 148}, {.pendingID = 2}},
        {"an order of another symbol", {100, 250}, {}},
        {"a waiting alert", {100, 460}, {.alertID = 3}},
        {"a triggered alert", {100, 80}, {}},
        {"a drawing", {300, 45}, {.drawingID = scene.trend.id}},
        {"a horizontal line, 10 away", {300, 135}, {.drawingID = scene.horizontal.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clickSelection(c.at, layout, scene.items()), c.want);
    }
    ChartItems noDrawings = scene.items();
    // Without a drawings list, a click on the trend line selects nothing.
    noDrawings.drawings = nullptr;
    EXPECT_EQ(clickSelection({300, 45}, layout, noDrawings), ClickSelection{});
}

} // namespace
} // namespace velmo::chart
