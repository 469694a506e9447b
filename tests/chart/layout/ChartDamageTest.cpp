// What a quote or a refresh of the newest bars repaints: bands and columns
// while the picture's geometry holds, the whole canvas once it moves.
#include "chart/layout/ChartDamage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace velmo::chart {
namespace {

// 100 one-minute bars priced 1..2, all visible on a 1000 × 600 canvas with a
// 58-point price axis and a 20-point time axis; prices 0.5..2.5 fill the plot.
ShownFrame frame(std::vector<Candle> bars = {}, std::optional<BidAsk> quote = BidAsk{1.5, 1.6})
{
    if (bars.empty()) {
        for (int i = 0; i < 100; ++i)
            bars.push_back(Candle{.t = 60000LL * i, .o = 1, .h = 2, .l = 1, .c = 1.5, .v = std::nullopt});
    }
    ChartLayout layout;
    layout.size = QSizeF(1000, 600);
    layout.start = 0;
    layout.end = int(bars.size());
    layout.candles = std::make_shared<const std::vector<Candle>>(std::move(bars));
    layout.mainRect = QRectF(0, 0, 942, 580);
    layout.lo = 0.5;
    layout.hi = 2.5;
    layout.slot = 9.42;
    return {layout, quote};
}

// The union's bounding box, enough to say where the damage lies.
QRectF bounds(const std::vector<QRectF>& rects)
{
    QRectF all;
    for (const QRectF& r : rects)
        all |= r;
    return all;
}

TEST(ChartDamage, OnlyWhatMovedIsRepaintedWhileTheGeometryHolds)
{
    struct Row {
        std::string name;
        std::function<void(ShownFrame&)> change;
        bool whole;       // the whole canvas
        QRectF inside;    // else: every damaged rectangle lies inside this
        QPointF touching; // and the damage covers this point
    };
    const Row rows[] = {
        {"nothing changed", [](ShownFrame&) {}, false, QRectF(), QPointF(-1, -1)},
        {"a new bid and ask: their old and new bands, price axis included",
         [](ShownFrame& f) { f.quote = BidAsk{1.7, 1.8}; }, false, QRectF(0, 100, 1000, 260), QPointF(990, 290)},
        {"the quote goes away: its old bands",
         [](ShownFrame& f) { f.quote.reset(); }, false, QRectF(0, 240, 1000, 120), QPointF(500, 290)},
        {"the newest bar moved: its column and the one before it, to the right edge",
         [](ShownFrame& f) {
             auto bars = *f.layout.candles;
             bars.back().c = 1.9;
             f.layout.candles = std::make_shared<const std::vector<Candle>>(bars);
         },
         false, QRectF(900, 0, 100, 590), QPointF(999, 10)},
        {"the same bars in a new list: nothing",
         [](ShownFrame& f) { f.layout.candles = std::make_shared<const std::vector<Candle>>(*f.layout.candles); },
         false, QRectF(), QPointF(-1, -1)},
        {"the price range moved", [](ShownFrame& f) { f.layout.hi = 2.6; }, true, {}, {}},
        {"the window scrolled", [](ShownFrame& f) { f.layout.start = 1; }, true, {}, {}},
        {"the canvas was resized", [](ShownFrame& f) { f.layout.size = QSizeF(1000, 601); }, true, {}, {}},
        {"a bar was added",
         [](ShownFrame& f) {
             auto bars = *f.layout.candles;
             bars.push_back(bars.back());
             bars.back().t += 60000;
             f.layout.candles = std::make_shared<const std::vector<Candle>>(bars);
         },
         true, {}, {}},
        {"a bar moved in time (the time axis with it)",
         [](ShownFrame& f) {
             auto bars = *f.layout.candles;
             bars.back().t += 1000;
             f.layout.candles = std::make_shared<const std::vector<Candle>>(bars);
         },
         true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ShownFrame before = frame();
        ShownFrame after = before;
        row.change(after);
        const auto damage = frameDamage(before, after);
        if (row.whole) {
            EXPECT_FALSE(damage);
            continue;
        }
        ASSERT_TRUE(damage);
        if (row.touching.x() < 0) {
            EXPECT_TRUE(damage->empty());
            continue;
        }
        EXPECT_TRUE(row.inside.contains(bounds(*damage))) << bounds(*damage).x() << "," << bounds(*damage).y() << " "
                                                          << bounds(*damage).width() << "x"
                                                          << bounds(*damage).height();
        EXPECT_TRUE(bounds(*damage).contains(row.touching));
    }
}

TEST(ChartDamage, AnEarlierBarRepaintsEverythingAfterItAndTheLowerPanes)
{
    // An average over the changed bar moves every later value, and a lower
    // pane's scale follows its values: the panes repaint whole.
    ShownFrame before = frame();
    before.layout.mainRect = QRectF(0, 0, 942, 460);
    before.layout.lowerRects = {QRectF(0, 460, 942, 120)};
    ShownFrame after = before;
    auto bars = *before.layout.candles;
    bars[50].h = 2.2;
    after.layout.candles = std::make_shared<const std::vector<Candle>>(bars);

    const auto damage = frameDamage(before, after);
    ASSERT_TRUE(damage);
    const QRectF all = bounds(*damage);
    const QRectF column = damage->front();
    EXPECT_LE(column.left(), before.layout.x(49));
    EXPECT_GT(column.left(), before.layout.x(47));
    EXPECT_GE(column.right(), 1000);
    EXPECT_GE(all.bottom(), 580);
    bool panesWhole = false;
    for (const QRectF& r : *damage)
        panesWhole |= r.contains(QRectF(0, 460, 1000, 120));
    EXPECT_TRUE(panesWhole);
}

TEST(ChartDamage, QuoteBandsHoldTheBoxesAndTheCountdown)
{
    const ShownFrame f = frame();
    const std::vector<QRectF> bands = quoteBands(f.layout, f.quote);
    ASSERT_EQ(bands.size(), 2u);
    const double yBid = f.layout.y(1.5);
    const double yAsk = f.layout.y(1.6);
    // The ask box sits 17 points above a bid closer than that.
    EXPECT_LE(bands[0].top(), std::min(yAsk, yBid - 17) - 8);
    EXPECT_GE(bands[1].bottom(), yBid + 9 + 14); // the countdown under the bid's box
    EXPECT_EQ(bands[1].width(), 1000);
    // A price outside the range draws nothing.
    EXPECT_TRUE(quoteBands(f.layout, BidAsk{3, 3.1}).empty());
}

} // namespace
} // namespace velmo::chart
