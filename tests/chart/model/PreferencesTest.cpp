/*
 * Tests that ChartViewModel preferences survive a restart and that stored values are checked when
 * read back. launch reopens Defaults from the same file and builds a model over it, as a new run
 * of the program would. The manual clock lets the waiting drawings save be written before the
 * first model goes. A table of raw stored values, each in a fresh store, shows which values are
 * taken and which leave the defaults. A last test checks that setters write to the store even when
 * the value is unchanged.
 */
#include "ChartTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    std::unique_ptr<ChartViewModel> launch()
    {
        // The old store is replaced here, so any model built over it must already be destroyed.
        defaults = folder.reopen();
        return std::make_unique<ChartViewModel>(*defaults, clock.makeCall());
    }

    test::SettingsFolder folder;
    std::unique_ptr<Defaults> defaults;
    test::ManualClock clock;
};

TEST_F(PreferencesTest, ARestartRestoresEverything)
{
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    IndicatorSettings indicators;
    indicators.bbOn = true;
    indicators.bbPeriod = 30;
    indicators.psarMax = 0.3;
    ChartStyle style;
    style.background = 0x101010;
    style.showGrid = false;
    DrawStyle thick;
    thick.lineWidth = 4;
    {
        auto vm = launch();
        vm->setChartType(ChartType::area);
        vm->setStyle(style);
        vm->setIndicators(indicators);
        vm->setHiddenIndicators({QStringLiteral("bb")});
        vm->setIndicatorColors({{QStringLiteral("sma"), 0xABCDEFu}});
        vm->configure(QStringLiteral("EURUSD"), vm->tf(), api);
        // The timeframe is set after configure, and this new value is the one a restart reads
        // back.
        vm->setTimeframe(Timeframe::h1, api);
        // The remembered ray style is given to the ray committed next.
        vm->rememberStyle(thick, DrawTool::ray);
        vm->setTool(DrawTool::ray);
        vm->commitPoints({{60000, 1}, {120000, 2}});
        // Lets the 500 ms drawings save run while the model is alive. forget then drops the call
        // that is destroyed with the model.
        clock.advance(500);
        clock.forget();
    }
    auto vm = launch();
    EXPECT_EQ(vm->chartType(), ChartType::area);
    EXPECT_EQ(vm->style(), style);
    EXPECT_EQ(vm->indicators(), indicators);
    EXPECT_EQ(vm->hiddenIndicators(), QSet<QString>{QStringLiteral("bb")});
    EXPECT_EQ(vm->indicatorColor(QStringLiteral("sma"), 0), 0xABCDEFu);
    EXPECT_EQ(vm->tf(), Timeframe::h1);
    EXPECT_EQ(vm->styleFor(DrawTool::ray), thick);
    ASSERT_EQ(vm->drawingsBySymbol().value(QStringLiteral("EURUSD")).size(), 1u);
    EXPECT_EQ(vm->drawingsBySymbol().value(QStringLiteral("EURUSD"))[0].style, thick);
}

TEST_F(PreferencesTest, StoredValuesReadBackOrLeaveTheDefaults)
{
    // Each row writes raw values into a fresh store, then checks the model built over it and, for
    // some rows, the stored value itself.
    struct Row {
        const char* name;
        std::function<void(Defaults&)> store;
        std::function<void(const ChartViewModel&, Defaults&)> check;
    };
    const QString type = QStringLiteral("velmo.chartType");
    const QString tf = QStringLiteral("velmo.chartTF");
    const QString colors = QStringLiteral("velmo.chart.indicatorColors");
    const QString hidden = QStringLiteral("velmo.chart.hidden");
    // A stored 240 gives H4, while 2 and the text "60" both leave the default M15.
    const Row rows[] = {
        {"line chart", [&](Defaults& d) { d.setString(type, QStringLiteral("line")); },
         [&](const ChartViewModel& vm, Defaults& d) {
             EXPECT_EQ(vm.chartType(), ChartType::line);
             EXPECT_EQ(d.string(type), QStringLiteral("line"));
         }},
        {"capitalised type is kept but ignored", [&](Defaults& d) { d.setString(type, QStringLiteral("Line")); },
         [&](const ChartViewModel& vm, Defaults& d) {
             // Matching of chart type names is case sensitive, and loading leaves the stored text
             // that did not match as it was.
             EXPECT_EQ(vm.chartType(), ChartType::candles);
             EXPECT_EQ(d.string(type), QStringLiteral("Line"));
         }},
        {"H4", [&](Defaults& d) { d.setInteger(tf, 240); },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_EQ(vm.tf(), Timeframe::h4); }},
        {"2 minutes", [&](Defaults& d) { d.setInteger(tf, 2); },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_EQ(vm.tf(), Timeframe::m15); }},
        {"timeframe as text", [&](Defaults& d) { d.setString(tf, QStringLiteral("60")); },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_EQ(vm.tf(), Timeframe::m15); }},
        {"a colour that is text", [&](Defaults& d) {
             // A valid integer map is written first and then overwritten with bytes that are not
             // one, so the colours start empty.
             d.setIntegerMap(colors, {{QStringLiteral("sma"), 5}});
             d.setData(colors, "x"); // not a map of integers any more
         },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_TRUE(vm.indicatorColors().isEmpty()); }},
        {"colour with a top byte", [&](Defaults& d) { d.setIntegerMap(colors, {{QStringLiteral("sma"), 0x1FF00FF00ll}}); },
         [&](const ChartViewModel& vm, Defaults&) {
             // The 33-bit stored value keeps its low 32 bits, 0xFF00FF00, and indicatorColor then
             // drops the top byte, which gives 0x00FF00.
             EXPECT_EQ(vm.indicatorColors().value(QStringLiteral("sma")), 0xFF00FF00u);
             EXPECT_EQ(vm.indicatorColor(QStringLiteral("sma"), 0), 0x00FF00u);
         }},
        {"hidden list", [&](Defaults& d) { d.setStringList(hidden, {QStringLiteral("rsi")}); },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_TRUE(vm.hiddenIndicators().contains(QStringLiteral("rsi"))); }},
        {"style with only a background", [&](Defaults& d) { d.setData(QStringLiteral("velmo.chartStyle"), R"({"background":0})"); },
         [&](const ChartViewModel& vm, Defaults&) {
             // A stored style with only a background keeps every other field at its default.
             ChartStyle expected;
             expected.background = 0;
             EXPECT_EQ(vm.style(), expected);
         }},
        {"indicators lacking a key", [&](Defaults& d) {
             IndicatorSettings s;
             s.smaOn = true;
             auto j = nlohmann::json::parse(s.encode()->toStdString());
             // Without the volOn key the whole settings object is rejected, so not even smaOn is
             // kept.
             j.erase("volOn");
             d.setData(QStringLiteral("velmo.chart.indicators"), QByteArray::fromStdString(j.dump()));
         },
         [&](const ChartViewModel& vm, Defaults&) { EXPECT_EQ(vm.indicators(), IndicatorSettings{}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        Defaults store(dir.filePath(QStringLiteral("defaults.json")));
        row.store(store);
        ChartViewModel vm(store, clock.makeCall());
        row.check(vm, store);
        // The model dies at the end of each pass, so the clock drops its call before the next row
        // makes a new one.
        clock.forget();
    }
}

TEST_F(PreferencesTest, EveryAssignmentIsWrittenEvenWhenEqual)
{
    auto vm = launch();
    QSignalSpy changed(vm.get(), &ChartViewModel::chartTypeChanged);
    // Setting the chart type it already has emits nothing, but the value is still written to the
    // store.
    vm->setChartType(ChartType::candles);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(defaults->string(QStringLiteral("velmo.chartType")), QStringLiteral("candles"));
    // Equal indicator settings are written as well.
    vm->setIndicators(vm->indicators());
    EXPECT_TRUE(defaults->data(QStringLiteral("velmo.chart.indicators")));
}

} // namespace
} // namespace velmo::chart
