/*
 * Tests that levelLines turns positions, pending orders and alerts, along with the selection and
 * drag state in LevelInputs, into ordered LevelLine records of price, colour, tag, width, dash and
 * handle. They also test that drawLevelLines paints only the records inside the layout's price
 * range. The painting is checked through a PaintRecorder, whose recorded strokes and paths are
 * inspected by kind and order.
 */
#include "chart/render/LevelPainter.h"
#include "chart/support/PaintRecorder.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using test::PaintOp;
using test::PaintRecorder;

// Every expected colour below is compared against this light theme.
const ChartColors& levelColors = ChartColors::light();

// The side text is passed as given; the tests use "BUY", "buy" and an empty side to cover letter
// case and a missing side.
Position position(std::int64_t id, const char* side, double open)
{
    Position p;
    p.id = id;
    p.side = side;
    p.volume = 1;
    p.openPrice = open;
    return p;
}

// Keeps the order levelLines returns, so comparing against a list also checks the drawing order.
QStringList tags(const std::vector<LevelLine>& lines)
{
    QStringList out;
    for (const LevelLine& line : lines)
        out << line.tag;
    return out;
}

TEST(LevelPainterTest, TagTextsInDrawingOrder)
{
    Position buy = position(1, "BUY", 1.1);
    buy.sl = 1.099;
    buy.tp = 1.2; // ignored: the ladder has two levels
    buy.tps = std::vector<TpLevel>{{.price = 1.102, .volume = 0.5}, {.price = 1.104, .volume = 0.25}};
    Position sell = position(2, "", 1.1);
    sell.volume = 0.5;
    sell.tp = 1.098;
    sell.tps = std::vector<TpLevel>{{.price = 1.05, .volume = 1}}; // one level: the single tp shows
    PendingOrder limit;
    limit.id = 3;
    limit.side = "buy";
    limit.kind = "limit";
    limit.volume = 0.1;
    limit.price = 1.09;
    limit.sl = 1.08;
    limit.tp = 1.12;
    PendingOrder stop = limit;
    stop.id = 4;
    stop.side = "sell";
    stop.kind = "STOP";
    stop.volume = 1500;
    stop.sl.reset();
    stop.tp.reset();
    Alert above{.id = 5, .symbol = "X", .op = "above", .price = 1.2, .note = {}, .triggeredAt = {}, .createdAt = {}};
    Alert other = above;
    other.id = 6;
    other.op = "Above";
    Alert fired = above;
    fired.id = 7;
    fired.triggeredAt = FlexibleDate{};
    const std::vector positions{buy, sell};
    const std::vector pending{limit, stop};
    const std::vector alerts{above, other, fired};
    const LevelInputs in{.positions = &positions, .pending = &pending, .alerts = &alerts, .digits = 5,
                         .currency = "USD", .selectedAlertID = 7, .alertDrag = ChartViewModel::AlertDrag{7, 1.1}};
    // Twelve tags: the buy's entry, SL and two ladder levels; the sell's entry and single TP; the
    // limit's entry, SL and TP; the stop alone; two from the three alerts. SL: 1.1 − 1.099 =
    // 0.001, which is 10.0 pips at 5 digits; the sell's TP 1.1 − 1.098 gives +20.0 pips.
    const QStringList expected{
        "Buy 1.00", "SL  -10.0 pips", "TP 1  0.5 Lots", "TP 2  0.25 Lots",
        "Sell 0.5", "TP  +20.0 pips",
        "Buy Limit 0.1", "SL", "TP",
        "Sell Stop 1500",
        QString::fromUtf8("Alert ≥"), QString::fromUtf8("Alert ≤"),
    };
    EXPECT_EQ(tags(levelLines(in, levelColors)), expected);
    const auto lines = levelLines(in, levelColors);
    // Index 0 is the buy entry and index 4 the sell entry, so side picks the up or down colour.
    EXPECT_EQ(lines[0].color, levelColors.up);
    EXPECT_FALSE(lines[0].dashed);
    EXPECT_EQ(lines[4].color, levelColors.down);
    EXPECT_TRUE(lines[1].dashed);
    EXPECT_NEAR(lines[1].color.alphaF(), 0.95, 0.01);
    // Index 10 is the first alert's line.
    EXPECT_NEAR(lines[10].color.alphaF(), 0.9, 0.01);
}

TEST(LevelPainterTest, SelectionThickensAndHandlesOnlyTheOwnLines)
{
    Position p = position(1, "buy", 1.1);
    p.sl = 1.09;
    PendingOrder o;
    o.id = 2;
    o.side = "buy";
    o.price = 1.08;
    o.sl = 1.07;
    o.tp = 1.12;
    const std::vector positions{p};
    const std::vector pending{o};
    // The position gives its entry and SL, and the order its entry, SL and TP, making five lines
    // in that order.
    const auto lines = levelLines({.positions = &positions, .pending = &pending, .selectedPositionID = 1,
                                   .selectedPendingID = 2},
                                  levelColors);
    ASSERT_EQ(lines.size(), 5u);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(lines[std::size_t(i)].width, 1.6);
        EXPECT_TRUE(lines[std::size_t(i)].handle);
    }
    // The pending order's SL and TP stay at width 1.0 without handles, although the order is
    // selected.
    for (int i : {3, 4}) {
        EXPECT_EQ(lines[std::size_t(i)].width, 1.0);
        EXPECT_FALSE(lines[std::size_t(i)].handle);
    }
}

TEST(LevelPainterTest, DragPreviewsMoveOnlyTheDraggedLine)
{
    Position p = position(1, "buy", 1.1);
    p.moneyPerUnit = 100000;
    p.tps = std::vector<TpLevel>{{.price = 1.11, .volume = 1}, {.price = 1.12, .volume = 1}, {.price = 1.13, .volume = 1}};
    PendingOrder o;
    o.id = 9;
    o.side = "sell";
    o.price = 1.2;
    const std::vector positions{p};
    const std::vector pending{o};
    // A stop loss dragged out of a position that has none, with its readout at the dragged price.
    auto lines = levelLines({.positions = &positions, .digits = 5, .currency = "USD",
                             .levelDrag = ChartViewModel::LevelDrag{1, ChartViewModel::LevelKind::sl, 1.0988, {}}},
                            levelColors);
    // The entry, three ladder levels and the dragged SL make five lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].price, 1.0988);
    // 1.1 − 1.0988 = 0.0012, or 12.0 pips; 0.0012 × moneyPerUnit 100000 × volume 1 = 120.00 USD.
    EXPECT_EQ(lines[1].tag, "SL  -12.0 pips  -120.00 USD");
    // The second ladder level follows its drag; its tag keeps its own volume.
    lines = levelLines({.positions = &positions, .pending = &pending, .digits = 5,
                        .levelDrag = ChartViewModel::LevelDrag{1, ChartViewModel::LevelKind::tp, 1.125, 1},
                        .pendingDrag = ChartViewModel::AlertDrag{9, 1.25}},
                       levelColors);
    // The entry, three ladder levels and the dragged pending order make five; the last field of
    // the drag, 1, is the zero-based ladder index.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].price, 1.11);
    EXPECT_EQ(lines[2].price, 1.125);
    EXPECT_EQ(lines[2].tag, "TP 2  1.00 Lots");
    EXPECT_EQ(lines[3].price, 1.13);
    EXPECT_EQ(lines[4].price, 1.25);
}

TEST(LevelPainterTest, OnlyLevelsInsideTheRangeAreDrawn)
{
    const ChartLayout layout = test::handLayout(3, 100, 200);
    // The lines sit just below, exactly at, and just above the layout's 100 to 200 range; only the
    // two on the bounds must be drawn.
    const std::vector<LevelLine> lines{
        {.price = 99.99, .color = Qt::red, .tag = "below", .width = 1, .dashed = true, .handle = false},
        {.price = 100, .color = Qt::red, .tag = "at lo", .width = 1, .dashed = true, .handle = false},
        {.price = 200, .color = Qt::red, .tag = "at hi", .width = 1.6, .dashed = false, .handle = true},
        {.price = 200.01, .color = Qt::red, .tag = "above", .width = 1, .dashed = true, .handle = false},
    };
    PaintRecorder recorder;
    QPainter painter(&recorder);
    drawLevelLines(painter, layout, lines, 2);
    painter.end();
    EXPECT_EQ(recorder.findText("below"), nullptr);
    EXPECT_EQ(recorder.findText("above"), nullptr);
    ASSERT_NE(recorder.findText("at lo"), nullptr);
    // With 2 digits the price box of the line at 200 reads "200.00".
    ASSERT_NE(recorder.findText("200.00"), nullptr);
    const auto strokes = recorder.only(PaintOp::Kind::line);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].pen.dashPattern(), (QList<qreal>{4, 3}));
    // The dashed line at price 100 lies at y 580 in this layout.
    EXPECT_NEAR(strokes[0].bounds.top(), 580, 1e-9);
    EXPECT_NEAR(strokes[0].pen.color().alphaF(), 0.85, 0.01);
    EXPECT_EQ(strokes[1].pen.style(), Qt::SolidLine);
    EXPECT_EQ(strokes[1].pen.widthF(), 1.6);
    // Tag box 5 × 5 characters + 10 wide; price box 55; handle 12 × 12 filled, then outlined.
    const auto boxes = recorder.only(PaintOp::Kind::path);
    // Two of these paths are boxes of the line at 100, and four are drawn for the line at 200,
    // whose handle is index 4.
    ASSERT_EQ(boxes.size(), 2u + 4u);
    EXPECT_NEAR(boxes[0].bounds.width(), 35, 0.01);
    EXPECT_NEAR(boxes[1].bounds.width(), 55, 0.01);
    EXPECT_NEAR(boxes[4].bounds.width(), 12, 0.01);
    // The handle's left edge is 12 left of 942, so its right edge sits at 942.
    EXPECT_NEAR(boxes[4].bounds.left(), 942 - 12, 0.01);
}

} // namespace
} // namespace velmo::chart
