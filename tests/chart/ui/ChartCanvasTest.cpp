#include "chart/ui/ChartCanvas.h"
#include "chart/layout/ChartLayout.h"
#include "chart/sheets/IndicatorSettingsRules.h"
#include "chart/pane/LegendEntry.h"
#include "chart/support/ChartBars.h"
#include "chart/support/PaintRecorder.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/Fmt.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>


#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace velmo::chart {
namespace {

using test::PaintOp;
using test::PaintRecorder;

using test::kFirstBar;
using test::kHour;

// 200 H1 bars of a seeded random walk around 1.0850.
std::vector<Candle> walk(int count)
{
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 0.0009);
    std::uniform_real_distribution<double> wick(0.0001, 0.0008);
    std::vector<Candle> list;
    double close = 1.0850;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = open + step(random) + 0.00002 * std::sin(i * 0.05);
        list.push_back({.t = kFirstBar + i * kHour,
                        .o = open,
                        .h = std::max(open, close) + wick(random),
                        .l = std::min(open, close) - wick(random),
                        .c = close,
                        .v = 1000 + 50 * i});
    }
    return list;
}

// One drawing per tool placed by fractions of the visible window (x) and of
// the price range (y, from the bottom), so that it lands inside the plot.
struct ToolSample {
    DrawTool tool;
    std::vector<std::pair<double, double>> at;
};
const std::vector<ToolSample> toolSamples{
    {DrawTool::measure, {{0.3, 0.35}, {0.6, 0.7}}},
    {DrawTool::trend, {{0.2, 0.3}, {0.7, 0.75}}},
    {DrawTool::ray, {{0.2, 0.3}, {0.5, 0.6}}},
    {DrawTool::arrow, {{0.25, 0.3}, {0.65, 0.7}}},
    {DrawTool::horizontal, {{0.4, 0.62}}},
    {DrawTool::vertical, {{0.55, 0.5}}},
    {DrawTool::fib, {{0.2, 0.2}, {0.5, 0.8}}},
    {DrawTool::rectangle, {{0.25, 0.3}, {0.65, 0.7}}},
    {DrawTool::ellipse, {{0.25, 0.3}, {0.65, 0.7}}},
    {DrawTool::channel, {{0.15, 0.3}, {0.6, 0.6}, {0.3, 0.6}}},
    {DrawTool::fibext, {{0.15, 0.3}, {0.35, 0.6}, {0.5, 0.45}}},
    {DrawTool::fibfan, {{0.2, 0.25}, {0.45, 0.55}}},
    {DrawTool::fibtz, {{0.1, 0.5}, {0.15, 0.5}}},
    {DrawTool::text, {{0.3, 0.6}}},
};

std::vector<DataPoint> placed(const ChartLayout& layout, const std::vector<std::pair<double, double>>& at)
{
    std::vector<DataPoint> points;
    for (const auto& [fx, fy] : at) {
        const int bar = layout.start + int(std::lround(fx * (layout.end - layout.start)));
        points.push_back({double((*layout.candles)[std::size_t(bar)].t), layout.lo + fy * (layout.hi - layout.lo)});
    }
    return points;
}

// A line cut at the edge of a band painted on its own is a shade or two
// off the whole line.
constexpr int kShade = 6;

// The picture fixture: 200 bars, a quote, a long position with a stop loss and
// a 2-level take-profit ladder, a pending order and an alert.
class ChartCanvasTest : public ::testing::Test {
protected:
    ChartCanvasTest()
    {
        // The load this starts fails against a closed port and leaves the candles alone.
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
        vm.setTimeframe(Timeframe::h1, api);
        vm.setCandles(walk(200));
        vm.setBarCount(120);
        const double last = vm.candles().back().c;
        vm.onTick(last, last + 0.00012);

        Position position;
        position.id = 11;
        position.symbol = "EURUSD";
        position.side = "buy";
        position.volume = 1;
        position.openPrice = last + 0.0025;
        position.sl = last - 0.0020;
        position.tps = std::vector<TpLevel>{{.price = last + 0.0050, .volume = 0.5}, {.price = last + 0.0085, .volume = 0.5}};
        position.moneyPerUnit = 100000;
        PendingOrder order;
        order.id = 21;
        order.symbol = "EURUSD";
        order.side = "sell";
        order.kind = "limit";
        order.volume = 0.3;
        order.price = last + 0.0110;
        Alert alert;
        alert.id = 31;
        alert.symbol = "EURUSD";
        alert.op = "above";
        alert.price = last + 0.0125;
        canvas.setInputs({.digits = 5,
                          .symbolName = QStringLiteral("Euro vs US Dollar"),
                          .positions = {position},
                          .pending = {order},
                          .alerts = {alert},
                          .quote = Quote{.bid = last, .ask = last + 0.00012, .observed = true},
                          .marketOpen = true,
                          .currency = QStringLiteral("USD"),
                          .serverOffsetMs = 0});
        canvas.setClock(clock());
    }

    // 23 min 12 s into the newest bar.
    ChartCanvas::Clock clock()
    {
        return [this] { return double(vm.candles().back().t + 23 * 60000 + 12000); };
    }

    std::unique_ptr<PaintRecorder> record(QSize size = {1000, 600})
    {
        auto recorder = std::make_unique<PaintRecorder>(size);
        QPainter painter(recorder.get());
        canvas.paintFrame(painter, size);
        return recorder;
    }

    void showAllOverlays()
    {
        IndicatorSettings all;
        all.smaOn = all.emaOn = all.bbOn = all.psarOn = all.donchianOn = all.keltnerOn = all.envOn = all.superOn =
            all.ichimokuOn = true;
        vm.setIndicators(all);
    }

    // A frame of `on` over black, 1000 x 600 at `dpr`.
    static QImage frameOf(ChartCanvas& on, qreal dpr)
    {
        const QSize size(1000, 600);
        QImage image = velmo::test::blankPicture(size, Qt::black, dpr);
        QPainter painter(&image);
        on.paintFrame(painter, size);
        return image;
    }

    // The frame a new canvas paints, whole, with the same inputs and clock.
    QImage wholeFrame(qreal dpr)
    {
        ChartCanvas fresh(vm);
        fresh.setInputs(canvas.inputs());
        fresh.setClock(clock());
        return frameOf(fresh, dpr);
    }

    // A drag that pans the chart back and forth at `dpr`, the price range
    // staying for some steps and moving for others: `check` gets each frame
    // with the whole one. Some frame must have scrolled the plot layer; the
    // pan has ended on return.
    void pan(qreal dpr, const std::function<void(const QImage& panned, const QImage& whole)>& check)
    {
        vm.setOffset(20);
        canvas.setPanning(true);
        frameOf(canvas, dpr);
        bool scrolled = false;
        for (double offset : {21.0, 23.0, 22.0, 19.0, 15.0, 16.0, 30.0, 4.0}) {
            SCOPED_TRACE(offset);
            vm.setOffset(offset);
            const QImage panned = frameOf(canvas, dpr);
            scrolled = scrolled || canvas.plotLayerScrolled();
            check(panned, wholeFrame(dpr));
        }
        EXPECT_TRUE(scrolled);
        canvas.setPanning(false);
    }

    QImage picture(bool dark, QSize size = {1000, 600})
    {
        canvas.setColors(ChartColors::forDark(dark));
        QImage image =
            velmo::test::blankPicture(size, (dark ? VLDesign::Theme::dark() : VLDesign::Theme::light()).panel());
        QPainter painter(&image);
        canvas.paintFrame(painter, size);
        return image;
    }

    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    APIClient api{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel vm{defaults};
    ChartCanvas canvas{vm};
};

TEST_F(ChartCanvasTest, FewerThanTwoCandlesShowOnlyTheBackground)
{
    for (int count : {0, 1}) {
        vm.setCandles(walk(count));
        const auto recorder = record();
        ASSERT_EQ(recorder->ops.size(), 1u) << count;
        EXPECT_EQ(recorder->ops[0].brush.style(), Qt::LinearGradientPattern);
    }
}

TEST_F(ChartCanvasTest, LayersInTheirOrder)
{
    vm.setCrosshair(CrosshairInfo{.index = 150, .price = vm.candles()[150].c});
    const auto recorder = record();
    auto indexOf = [&](const QString& text) {
        for (std::size_t i = 0; i < recorder->ops.size(); ++i)
            if (recorder->ops[i].text == text)
                return int(i);
        ADD_FAILURE() << text.toStdString();
        return -1;
    };
    std::size_t layer = 0;
    while (recorder->ops[layer].kind != PaintOp::Kind::image)
        ++layer;
    const int bid = indexOf(QString::number(vm.candles().back().c, 'f', 5));
    // The position, order and alert lines (their texts are the level painter's)
    // come as one kept band, the canvas wide, over the plot and its tags.
    int levels = -1;
    for (std::size_t i = layer + 1; i < recorder->ops.size() && levels < 0; ++i)
        if (recorder->ops[i].kind == PaintOp::Kind::image && recorder->ops[i].bounds.width() > 942)
            levels = int(i);
    ASSERT_GE(levels, 0);
    const QRectF band = recorder->ops[std::size_t(levels)].bounds;
    EXPECT_EQ(band.left(), 0);
    EXPECT_EQ(band.top(), -9);
    EXPECT_EQ(band.height(), 580 + 18);
    const int caption = indexOf(QStringLiteral("EURUSD  H1"));
    const int crosshair = indexOf(QStringLiteral("09 Mar 06:00"));
    EXPECT_LT(int(layer), bid);
    EXPECT_LT(bid, levels);
    EXPECT_LT(levels, caption);
    EXPECT_LT(caption, crosshair);
    EXPECT_GE(indexOf(QStringLiteral("Euro vs US Dollar")), 0);
    // The countdown reads the injected clock: 36 min 48 s left of the H1 bar.
    EXPECT_GE(indexOf(QStringLiteral("36:48")), 0);
    // The plot layer covers mainRect exactly.
    EXPECT_EQ(recorder->ops[layer].bounds, QRectF(0, 0, 942, 580));
}

TEST_F(ChartCanvasTest, ASteadyFrameRecomputesNoIndicator)
{
    IndicatorSettings s;
    s.smaOn = s.bbOn = s.ichimokuOn = true;
    vm.setIndicators(s);
    vm.setChartType(ChartType::heikin);
    record();
    const int computed = vm.candles().empty() ? 0 : canvas.seriesCache().computations();
    vm.setCrosshair(CrosshairInfo{.index = 180, .price = 1.08});
    vm.setSelectedPositionID(11);
    record();
    EXPECT_EQ(canvas.seriesCache().computations(), computed);
    // A merged bar is a new candle list: everything shown is computed again.
    std::vector<Candle> merged = vm.candles();
    merged.back().c += 0.0001;
    vm.setCandles(merged);
    record();
    EXPECT_EQ(canvas.seriesCache().computations(), computed + 4);
}

// The index of the first value of a series; -1 when it has none.
int firstValue(const TA::Series& series)
{
    for (std::size_t i = 0; i < series.size(); ++i)
        if (series[i])
            return int(i);
    return -1;
}

// Every period the settings sheet offers is drawn as set: with each whole row
// of an indicator at the top of its range, the frame's series starts where
// the formula's warm-up ends, and the legend names those periods.
TEST_F(ChartCanvasTest, PeriodsAtTheTopOfTheSettingsSheetAreDrawnAsSet)
{
    vm.setCandles(walk(700));
    vm.setBarCount(400);
    using Pick = const TA::Series& (*)(const OverlaySeries&, const PaneSeries&);
    struct Row {
        const char* key;
        Pick series;
        int warmUp; // the formula's first index with a value at the periods below
    };
    const Row rows[] = {
        {"sma", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return *o.sma; }, 499},
        {"ema", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return *o.ema; }, 499},
        {"bb", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return o.bollinger->upper; }, 199},
        {"donchian", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return o.donchian->upper; }, 499},
        // Bands from max(EMA period − 1, ATR period) = max(199, 200).
        {"keltner", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return o.keltner->upper; }, 200},
        {"env", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return o.envelopes->upper; }, 499},
        {"super", [](const OverlaySeries& o, const PaneSeries&) -> const TA::Series& { return o.supertrend->line; }, 200},
        {"rsi", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return *p.rsi; }, 200},
        // The line from slow − 1 = 199, the signal 100 − 1 bars later.
        {"macd", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return p.macd->signal; }, 298},
        // %K from 99, %D 50 − 1 bars later.
        {"stoch", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return p.stoch->d; }, 148},
        {"atr", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return *p.atr; }, 200},
        {"cci", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return *p.cci; }, 199},
        {"williams", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return *p.williams; }, 199},
        {"roc", [](const OverlaySeries&, const PaneSeries& p) -> const TA::Series& { return *p.roc; }, 200},
    };
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        SCOPED_TRACE(row.key);
        IndicatorSettings s;
        *s.switchFor(key) = true;
        std::vector<QString> shown;
        for (const sheetrules::BuiltInRow& input : sheetrules::builtInRows(key)) {
            if (!input.whole)
                continue;
            s = input.write(s, input.hi);
            shown.push_back(input.text(s));
        }
        ASSERT_FALSE(shown.empty());
        vm.setIndicators(s);
        record();
        // What the frame drew, read back from its results without computing anything again.
        SeriesCache drawn = canvas.seriesCache();
        const int computed = drawn.computations();
        const OverlaySeries overlays = drawn.overlays(vm.sharedCandles(), vm.drawnIndicators());
        const PaneSeries panes =
            s.lowerPaneIDs().isEmpty() ? PaneSeries{} : drawn.panes(vm.sharedCandles(), vm.drawnIndicators());
        ASSERT_EQ(drawn.computations(), computed);
        EXPECT_EQ(firstValue(row.series(overlays, panes)), row.warmUp);

        std::optional<LegendEntry> legend = LegendEntry::pane(key, s);
        for (const LegendEntry& entry : LegendEntry::active(s))
            if (entry.id == key)
                legend = entry;
        ASSERT_TRUE(legend);
        for (const QString& period : shown)
            EXPECT_TRUE(legend->params.contains(period)) << legend->params.toStdString() << " lacks " << period.toStdString();
    }
}

// The plot layer is kept between frames; every input it was painted from
// must still show at once. Probes the body of a tall rising candle.
TEST_F(ChartCanvasTest, KeptLayersFollowWhatTheyWerePaintedFrom)
{
    const QSize size(1000, 600);
    const ChartLayout layout = ChartLayout::make(size, vm);
    int rising = -1;
    double tallest = 0;
    for (int i = layout.start; i < layout.end - 1; ++i) {
        const Candle& c = vm.candles()[std::size_t(i)];
        if (c.c - c.o > tallest) {
            tallest = c.c - c.o;
            rising = i;
        }
    }
    ASSERT_GE(rising, 0);
    const Candle& c = vm.candles()[std::size_t(rising)];
    const QPoint probe(int(layout.x(rising) * 2), int(layout.y((c.o + c.c) / 2) * 2));
    EXPECT_EQ(picture(true).pixelColor(probe), QColor(0x16, 0xB8, 0x77));
    vm.setCrosshair(CrosshairInfo{.index = rising + 1, .price = c.c});
    EXPECT_EQ(picture(true).pixelColor(probe), QColor(0x16, 0xB8, 0x77));
    ChartStyle blue = vm.style();
    blue.candleUpBody = 0x0000FF;
    vm.setStyle(blue);
    EXPECT_EQ(picture(true).pixelColor(probe), QColor(0, 0, 0xFF));
    // A new candle list: the series moves with it.
    std::vector<Candle> shifted = vm.candles();
    for (Candle& bar : shifted)
        bar.o = bar.c = bar.l = bar.h = shifted.front().l - 1;
    vm.setCandles(shifted);
    EXPECT_NE(picture(true).pixelColor(probe), QColor(0, 0, 0xFF));
}

// After bars change in place, the plot layer is painted again only from the
// bar before the first changed one; the frame must be the one a canvas
// painting everything gives, pixel for pixel, for every series type with
// every overlay, at both pixel ratios.
TEST_F(ChartCanvasTest, ANewestBarRepaintsItsColumnsAsAWholeFrameWould)
{
    showAllOverlays();
    const auto frame = &frameOf;
    struct Row {
        const char* name;
        ChartType type;
        qreal dpr;
        int barsBack; // the first changed bar, from the newest
        bool inPart;  // repainted from a column inside the layer
    };
    const Row rows[] = {
        {"candles, the newest bar", ChartType::candles, 2, 1, true},
        {"candles at ratio 1, the newest two bars", ChartType::candles, 1, 2, true},
        {"Heikin-Ashi (each bar from the one before)", ChartType::heikin, 2, 2, true},
        {"bars", ChartType::bars, 2, 1, true},
        {"line", ChartType::line, 2, 1, true},
        {"area", ChartType::area, 1, 1, true},
        {"a bar near the window's left edge: all of it", ChartType::candles, 2, 118, false},
    };
    const std::vector<Candle> original = vm.candles();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vm.setCandles(original);
        vm.setChartType(row.type);
        frame(canvas, row.dpr);
        // Closes moved a little towards their bars' middles: the price range stays.
        std::vector<Candle> moved = original;
        for (std::size_t i = moved.size() - std::size_t(row.barsBack); i < moved.size(); ++i)
            moved[i].c += ((moved[i].h + moved[i].l) / 2 - moved[i].c) * 0.2;
        vm.setCandles(moved);
        const QImage pieced = frame(canvas, row.dpr);
        if (row.inPart) {
            EXPECT_GT(canvas.plotRepaintedFrom(), 0);
        } else {
            EXPECT_EQ(canvas.plotRepaintedFrom(), 0);
        }
        EXPECT_TRUE(pieced == wholeFrame(row.dpr));
    }
    // Bars changed beyond the window's right end: the layer stays as it was.
    vm.setChartType(ChartType::candles);
    vm.setCandles(original);
    vm.setOffset(30);
    frame(canvas, 2);
    std::vector<Candle> later = original;
    later.back().c = later.back().l;
    vm.setCandles(later);
    frame(canvas, 2);
    EXPECT_EQ(canvas.plotRepaintedFrom(), 2 * 942);
}

// While a drag pans, a frame that only moves the bars scrolls the plot layer
// and paints its edges, and one that moves the price range paints the layer
// in bands at once. With a slot of whole pixels (942 / 157 = 6 points) the
// frames are the ones a canvas painting everything gives, at both ratios,
// but for a shade where a line crosses a band's edge. Off whole pixels a
// scrolled frame is only close: the frame after the pan is painted afresh.
TEST_F(ChartCanvasTest, APanScrollsThePlotLayerAndTheFrameAfterItIsAWholeOne)
{
    showAllOverlays();
    const auto frame = &frameOf;
    vm.setBarCount(157);
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        pan(dpr, [](const QImage& panned, const QImage& whole) {
            EXPECT_LE(velmo::test::shadesOff(panned, whole), kShade);
        });
        frame(canvas, dpr);
        EXPECT_FALSE(canvas.plotLayerScrolled());
    }
    vm.setBarCount(120);
    vm.setOffset(20);
    canvas.setPanning(true);
    frame(canvas, 2);
    // Bar by bar until a step keeps the price range.
    for (double offset = 21; offset < 40 && !canvas.plotLayerScrolled(); ++offset) {
        vm.setOffset(offset);
        frame(canvas, 2);
    }
    ASSERT_TRUE(canvas.plotLayerScrolled());
    canvas.setPanning(false);
    EXPECT_TRUE(frame(canvas, 2) == wholeFrame(2));
}

// While a pan lasts the drawings on the bars scroll with the plot layer: with
// whole-pixel steps the frames are the whole ones but for a shade where a
// line crosses the edge of a band painted apart. A measure's readout and the
// fan's labels stay inside the plot, painted on top during the pan; the
// frame after it is a whole one again.
TEST_F(ChartCanvasTest, APanScrollsTheDrawingsWithThePlotLayer)
{
    vm.setBarCount(157);
    vm.setOffset(20);
    const ChartLayout layout = ChartLayout::make({1000, 600}, vm);
    std::vector<Drawing> onBars, all;
    for (const ToolSample& sample : toolSamples) {
        Drawing d{.id = QUuid::createUuid(), .tool = sample.tool, .points = placed(layout, sample.at),
                  .style = vm.styleFor(sample.tool), .text = QStringLiteral("Note")};
        if (!hasPartsOnView(sample.tool))
            onBars.push_back(d);
        all.push_back(std::move(d));
    }
    for (const auto* drawings : {&onBars, &all}) {
        vm.setDrawings(*drawings);
        vm.setSelectedDrawingID(drawings->front().id);
        for (qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << drawings->size() << " drawings at " << dpr);
            pan(dpr, [&](const QImage& panned, const QImage& whole) {
                // Drawn apart, a readout lies over the drawings placed after
                // it until the pan ends; the whole frame paints the selected
                // drawing between the layers below and above it.
                if (drawings == &onBars)
                    EXPECT_LE(velmo::test::shadesOff(panned, whole), kShade);
                else
                    EXPECT_LT(velmo::test::pixelsOff(panned, whole, kShade), panned.width() * panned.height() / 30);
            });
            EXPECT_TRUE(frameOf(canvas, dpr) == wholeFrame(dpr));
        }
    }
}

// Records the region of every paint the canvas receives.
class PaintRegions : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST_F(ChartCanvasTest, AQuoteRepaintsItsBandsAndTheWindowShowsTheWholeNewFrame)
{
    canvas.setColors(ChartColors::forDark(true));
    canvas.resize(1000, 600);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    PaintRegions paints;
    canvas.installEventFilter(&paints);
    const auto painted = [&] {
        const std::size_t before = paints.regions.size();
        return QTest::qWaitFor([&] { return paints.regions.size() > before; }, 30000);
    };

    // A quote inside the range: its bands, across the plot and the price axis.
    ChartCanvas::Inputs inputs = canvas.inputs();
    inputs.quote->bid += 0.0004;
    inputs.quote->ask += 0.0004;
    canvas.setInputs(inputs);
    ASSERT_TRUE(painted());
    QRect band = paints.regions.back().boundingRect();
    EXPECT_EQ(band.width(), 1000);
    EXPECT_LT(band.height(), 150);

    // The newest bar moves: the columns at the right edge.
    std::vector<Candle> bars = vm.candles();
    bars.back().c = (bars.back().h + bars.back().l) / 2;
    vm.setCandles(bars);
    ASSERT_TRUE(painted());
    const QRect column = paints.regions.back().boundingRect();
    EXPECT_GT(column.left(), 800);
    EXPECT_EQ(column.right(), 999);

    // What the window holds is the frame a whole repaint gives.
    const auto shownNow = [&] {
        return canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage pieced = shownNow();
    canvas.repaint();
    const QImage whole = shownNow();
    ASSERT_EQ(pieced.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x)
            differing += pieced.pixel(x, y) != whole.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);

    // A change of style repaints everything.
    ChartStyle style = vm.style();
    style.candleUpBody = 0x0000FF;
    vm.setStyle(style);
    ASSERT_TRUE(painted());
    EXPECT_EQ(paints.regions.back().boundingRect(), canvas.rect());
    canvas.removeEventFilter(&paints);
}

TEST_F(ChartCanvasTest, WritePicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    vm.setCrosshair(CrosshairInfo{.index = 150, .price = vm.candles()[150].c + 0.001});
    for (ChartType type : allChartTypes) {
        vm.setChartType(type);
        for (bool dark : {false, true})
            EXPECT_TRUE(velmo::test::savePicture(
                picture(dark), QStringLiteral("chart-%1-%2.png").arg(rawValue(type), dark ? "dark" : "light")));
    }
    // Every overlay at once, a selected position with its stop loss being dragged.
    IndicatorSettings s;
    s.smaOn = s.emaOn = s.bbOn = s.psarOn = s.donchianOn = s.keltnerOn = s.envOn = s.superOn = s.ichimokuOn = true;
    vm.setIndicators(s);
    vm.setChartType(ChartType::candles);
    vm.setSelectedPositionID(11);
    vm.setLevelDrag(ChartViewModel::LevelDrag{11, ChartViewModel::LevelKind::sl, vm.candles().back().c - 0.0012, {}});
    for (bool dark : {false, true})
        EXPECT_TRUE(velmo::test::savePicture(picture(dark, {1200, 700}),
                                             QStringLiteral("chart-overlays-%1.png").arg(dark ? "dark" : "light")));
    // The RSI, MACD and Volume panes under the plot.
    IndicatorSettings panes;
    panes.smaOn = panes.rsiOn = panes.macdOn = panes.volOn = true;
    vm.setIndicators(panes);
    vm.setLevelDrag(std::nullopt);
    for (bool dark : {false, true})
        EXPECT_TRUE(velmo::test::savePicture(picture(dark, {1200, 800}),
                                             QStringLiteral("chart-panes-%1.png").arg(dark ? "dark" : "light")));
}

TEST_F(ChartCanvasTest, DrawingsLieOverThePanesAndUnderTheCaption)
{
    IndicatorSettings panes;
    panes.rsiOn = true;
    vm.setIndicators(panes);
    const ChartLayout layout = ChartLayout::make({1000, 600}, vm);
    Drawing fib{.id = QUuid::createUuid(), .tool = DrawTool::fib, .points = placed(layout, {{0.2, 0.2}, {0.5, 0.8}}),
                .style = {}, .text = {}};
    vm.setDrawings({fib});
    vm.setTool(DrawTool::trend);
    vm.setPendingPoints(placed(layout, {{0.6, 0.4}}));
    const auto recorder = record();
    std::vector<int> plotImages;
    int panesLayer = -1, caption = -1, guideTag = -1;
    for (std::size_t i = 0; i < recorder->ops.size(); ++i) {
        const PaintOp& op = recorder->ops[i];
        if (op.kind == PaintOp::Kind::image && op.bounds == layout.mainRect)
            plotImages.push_back(int(i));
        if (op.kind == PaintOp::Kind::image && op.bounds.top() > 0)
            panesLayer = int(i);
        if (op.text == QStringLiteral("EURUSD  H1"))
            caption = int(i);
        if (op.text == Fmt::price(vm.pendingPoints()[0].price, 5))
            guideTag = int(i);
    }
    // The plot layer, the panes, the placed drawings' layer, the preview's guide, the caption.
    ASSERT_EQ(plotImages.size(), 2u);
    EXPECT_LT(plotImages[0], panesLayer);
    EXPECT_LT(panesLayer, plotImages[1]);
    EXPECT_LT(plotImages[1], guideTag);
    EXPECT_LT(guideTag, caption);
}

// The placed drawings are kept in a layer between frames; a change of the
// records or the selection must still show at once.
TEST_F(ChartCanvasTest, KeptDrawingsLayerFollowsTheRecordsAndTheSelection)
{
    const QSize size(1000, 600);
    const ChartLayout layout = ChartLayout::make(size, vm);
    DrawStyle solid;
    solid.fillColorHex = 0xFF00FF;
    solid.fillOpacity = 1;
    Drawing box{.id = QUuid::createUuid(), .tool = DrawTool::rectangle,
                .points = placed(layout, {{0.2, 0.2}, {0.4, 0.4}}), .style = solid, .text = {}};
    vm.setDrawings({box});
    auto screen = [&](const DataPoint& p) { return QPointF(layout.xForTime(p.t, 60), layout.y(p.price)); };
    const QPoint probe = (screen(box.points[0]) + screen(box.points[1])).toPoint(); // the centre, at scale 2
    EXPECT_EQ(picture(true).pixelColor(probe), QColor(0xFF, 0, 0xFF));
    vm.setCrosshair(CrosshairInfo{.index = 10, .price = 1.08}); // a steady frame: the kept layer
    EXPECT_EQ(picture(true).pixelColor(probe), QColor(0xFF, 0, 0xFF));
    // Selected: a white handle on the first point.
    const QPoint corner = (screen(box.points[0]) * 2).toPoint();
    EXPECT_NE(picture(true).pixelColor(corner), QColor(Qt::white));
    vm.setSelectedDrawingID(box.id);
    EXPECT_EQ(picture(true).pixelColor(corner), QColor(Qt::white));
    // Moved away: gone from the old place.
    box.points = placed(layout, {{0.6, 0.6}, {0.7, 0.7}});
    vm.setDrawings({box});
    EXPECT_NE(picture(true).pixelColor(probe), QColor(0xFF, 0, 0xFF));
}

// While a drawing is selected (and dragged) it is painted every frame
// between the kept layers of the drawings below and above it: moving it
// paints no layer, and the frame is the one a canvas painting everything
// gives; moving another drawing, or a zoom, paints the layers anew.
TEST_F(ChartCanvasTest, TheSelectedDrawingIsPaintedBetweenKeptLayers)
{
    const QSize size(1000, 600);
    const ChartLayout layout = ChartLayout::make(size, vm);
    std::vector<Drawing> drawings;
    for (const ToolSample& sample : toolSamples)
        drawings.push_back({.id = QUuid::createUuid(), .tool = sample.tool, .points = placed(layout, sample.at),
                            .style = vm.styleFor(sample.tool), .text = QStringLiteral("Note")});
    // Three opaque boxes on one spot amid them, the middle one selected.
    std::vector<Drawing> boxes;
    for (std::uint32_t fill : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
        DrawStyle solid;
        solid.fillColorHex = fill;
        solid.fillOpacity = 1;
        boxes.push_back({.id = QUuid::createUuid(), .tool = DrawTool::rectangle,
                         .points = placed(layout, {{0.82, 0.06}, {0.94, 0.16}}), .style = solid, .text = {}});
    }
    drawings.insert(drawings.begin() + 7, boxes.begin(), boxes.end());
    const std::size_t selected = 8;
    vm.setDrawings(drawings);
    vm.setSelectedDrawingID(drawings[selected].id);
    auto screen = [&](const DataPoint& p) { return QPointF(layout.xForTime(p.t, 60), layout.y(p.price)); };
    const QPointF centre = (screen(boxes[0].points[0]) + screen(boxes[0].points[1])) / 2;
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        std::vector<Drawing> moved = drawings;
        vm.setDrawings(moved);
        QImage frame = frameOf(canvas, dpr);
        // The last box placed lies on top of the selected one.
        EXPECT_EQ(frame.pixelColor((centre * dpr).toPoint()), QColor(0, 0, 0xFF));
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(step);
            for (DataPoint& p : moved[selected].points)
                p.price += 0.0004;
            vm.setDrawings(moved);
            frame = frameOf(canvas, dpr);
            EXPECT_FALSE(canvas.drawingsRepainted());
            EXPECT_TRUE(frame == wholeFrame(dpr));
        }
        moved[0].points[0].price += 0.0004;
        vm.setDrawings(moved);
        frameOf(canvas, dpr);
        EXPECT_TRUE(canvas.drawingsRepainted());
        vm.setBarCount(100);
        EXPECT_TRUE(frameOf(canvas, dpr) == wholeFrame(dpr));
        EXPECT_TRUE(canvas.drawingsRepainted());
        vm.setBarCount(120);
    }
}

// The selected drawing is painted straight onto the canvas, over the kept
// layers: a level or upright line of it lies at its price and time, through
// its handles, also when the canvas sits away from its window's corner, in
// what the window shows and in the window rendered at other scales.
// Pictures of each, light and dark, go to $VELMO_PNG_DIR when it is set.
TEST_F(ChartCanvasTest, ASelectedStraightLineLiesOnItsHandlesInTheWindow)
{
    const QSize size(1000, 600);
    const QPoint corner(200, 90); // the canvas's, in the window
    QWidget window;
    window.resize(1300, 760);
    window.setAutoFillBackground(true);
    auto* shown = new ChartCanvas(vm, &window);
    ChartCanvas::Inputs bare = canvas.inputs();
    bare.positions.clear();
    bare.pending.clear();
    bare.alerts.clear();
    shown->setInputs(bare);
    shown->setClock(clock());
    shown->setGeometry(QRect(corner, size));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // What the window shows, painted at once, and the window rendered at 1.5 and 2.
    const auto pictures = [&] {
        window.repaint();
        std::vector<std::pair<QString, QImage>> all{
            {QStringLiteral("window"), window.screen()->grabWindow(window.winId()).toImage()}};
        for (const qreal ratio : {1.5, 2.0}) {
            QImage image = velmo::test::blankPicture(window.size(), Qt::black, ratio);
            window.render(&image);
            all.emplace_back(QStringLiteral("at%1").arg(ratio), image);
        }
        return all;
    };

    const ChartLayout layout = ChartLayout::make(size, vm);
    DrawStyle magenta;
    magenta.colorHex = 0xFF00FF;
    magenta.lineWidth = 3;
    const auto isLine = [](QColor c) { return c.red() > 200 && c.blue() > 200 && c.green() < 90; };
    const struct {
        const char* name;
        DrawTool tool;
        std::vector<std::pair<double, double>> at;
    } cases[] = {
        {"horizontal", DrawTool::horizontal, {{0.4, 0.62}}},
        {"vertical", DrawTool::vertical, {{0.55, 0.5}}},
        {"level trend", DrawTool::trend, {{0.2, 0.45}, {0.7, 0.45}}},
        {"upright ray", DrawTool::ray, {{0.5, 0.3}, {0.5, 0.7}}},
        {"level arrow", DrawTool::arrow, {{0.25, 0.35}, {0.65, 0.35}}},
    };
    for (const bool dark : {false, true})
        for (const auto& c : cases) {
            shown->setColors(ChartColors::forDark(dark));
            // Under the canvas, as the chart pane has it.
            QPalette ground = window.palette();
            ground.setColor(QPalette::Window, (dark ? VLDesign::Theme::dark() : VLDesign::Theme::light()).panel());
            window.setPalette(ground);
            const Drawing d{.id = QUuid::createUuid(), .tool = c.tool, .points = placed(layout, c.at),
                            .style = magenta, .text = {}};
            vm.setDrawings({d});
            vm.setSelectedDrawingID(d.id);
            std::vector<QPointF> handles; // in the window, in points
            for (const DataPoint& p : d.points)
                handles.push_back(QPointF(layout.xForTime(p.t, 60), layout.y(p.price)) + corner);
            const bool upright =
                c.tool == DrawTool::vertical || (handles.size() > 1 && handles[0].x() == handles[1].x());
            // Across the line between its handles (or between the canvas's
            // corner and its one handle).
            const QPointF across = (handles[0] + (handles.size() > 1 ? handles[1] : QPointF(corner))) / 2;
            for (const auto& [source, image] : pictures()) {
                SCOPED_TRACE(testing::Message() << c.name << (dark ? ", dark, " : ", light, ") << source.toStdString());
                EXPECT_TRUE(velmo::test::savePicture(image, QStringLiteral("selected-%1-%2-%3.png")
                                                                .arg(rawValue(c.tool), dark ? "dark" : "light", source)));
                ASSERT_EQ(image.deviceIndependentSize(), QSizeF(window.size()));
                const qreal ratio = image.devicePixelRatio();
                for (const QPointF& handle : handles)
                    EXPECT_EQ(image.pixelColor((handle * ratio).toPoint()), QColor(Qt::white));
                // The middle of the pixels in the line's colour, in points.
                const int from = int((upright ? corner.x() : corner.y()) * ratio);
                const int to = from + int((upright ? size.width() : size.height()) * ratio);
                double sum = 0;
                int count = 0;
                for (int i = from; i < to; ++i) {
                    const QPoint probe =
                        upright ? QPoint(i, int(across.y() * ratio)) : QPoint(int(across.x() * ratio), i);
                    if (isLine(image.pixelColor(probe)))
                        sum += (i + 0.5) / ratio, ++count;
                }
                if (count == 0) {
                    ADD_FAILURE() << "no line across " << (upright ? "row " : "column ")
                                  << (upright ? across.y() : across.x());
                    continue;
                }
                EXPECT_NEAR(sum / count, upright ? handles[0].x() : handles[0].y(), 1.0);
            }
        }
}

TEST_F(ChartCanvasTest, WriteDrawingPicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    ChartCanvas::Inputs bare = canvas.inputs();
    bare.positions.clear();
    bare.pending.clear();
    bare.alerts.clear();
    canvas.setInputs(bare);
    // Each tool plain, selected and as a preview, side by side.
    const QSize frame(560, 340);
    const ChartLayout layout = ChartLayout::make(frame, vm);
    for (const ToolSample& sample : toolSamples) {
        Drawing d{.id = QUuid::createUuid(), .tool = sample.tool, .points = placed(layout, sample.at),
                  .style = vm.styleFor(sample.tool), .text = {}};
        if (sample.tool == DrawTool::text)
            d.text = QStringLiteral("Breakout zone");
        for (bool dark : {false, true}) {
            QImage sheet = velmo::test::blankPicture(QSize(frame.width() * 3 + 8, frame.height()), Qt::gray);
            QPainter painter(&sheet);
            for (int state = 0; state < 3; ++state) {
                vm.setTool(state == 2 ? sample.tool : DrawTool::cursor);
                vm.setPendingPoints(state == 2 ? d.points : std::vector<DataPoint>{});
                vm.setDrawings(state == 2 ? std::vector<Drawing>{} : std::vector<Drawing>{d});
                vm.setSelectedDrawingID(state == 1 ? std::optional(d.id) : std::nullopt);
                painter.drawImage(QPointF(state * (frame.width() + 4), 0), picture(dark, frame));
            }
            painter.end();
            EXPECT_TRUE(velmo::test::savePicture(
                sheet, QStringLiteral("drawing-%1-%2.png").arg(rawValue(sample.tool), dark ? "dark" : "light")));
        }
    }
    // Every tool at once over the RSI, MACD and Volume panes, the trend selected.
    IndicatorSettings panes;
    panes.rsiOn = panes.macdOn = panes.volOn = true;
    vm.setIndicators(panes);
    const ChartLayout big = ChartLayout::make({1200, 800}, vm);
    std::vector<Drawing> all;
    for (const ToolSample& sample : toolSamples) {
        if (sample.tool == DrawTool::fib || sample.tool == DrawTool::fibfan || sample.tool == DrawTool::measure)
            continue; // drawn over the others they hide them; each has its own sheet
        all.push_back({.id = QUuid::createUuid(), .tool = sample.tool, .points = placed(big, sample.at),
                       .style = vm.styleFor(sample.tool), .text = QStringLiteral("Note")});
    }
    vm.setDrawings(all);
    vm.setSelectedDrawingID(all[0].id);
    vm.setTool(DrawTool::measure);
    vm.setPendingPoints(placed(big, {{0.75, 0.3}, {0.92, 0.7}}));
    for (bool dark : {false, true})
        EXPECT_TRUE(velmo::test::savePicture(picture(dark, {1200, 800}),
                                             QStringLiteral("drawing-all-%1.png").arg(dark ? "dark" : "light")));
}

} // namespace
} // namespace velmo::chart
