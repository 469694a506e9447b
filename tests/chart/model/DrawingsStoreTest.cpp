/*
 * Tests how ChartViewModel creates, edits, deletes and persists drawings for the configured
 * symbol. Each test configures the model for EURUSD and places drawings through setTool and
 * commitPoints. It then reads back what was saved under velmo.chart.drawings by decoding it. Saves
 * go through a delayed call on a manual clock, so the test decides when 500 ms have passed. A save
 * still waiting is also written when the model is destroyed, and unreadable stored values are set
 * aside under keys ending in .unreadable.
 */
#include "ChartTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

const QString kDrawings = QStringLiteral("velmo.chart.drawings");

class DrawingsStoreTest : public ::testing::Test {
protected:
    // The symbol is configured before every test, so committed drawings are filed under EURUSD.
    void SetUp() override { vm->configure(QStringLiteral("EURUSD"), vm->tf(), *api); }

    std::optional<DrawingsBySymbol> stored() const
    {
        const auto data = defaults->data(kDrawings);
        // A missing key gives nullopt without any decoding.
        return data ? decodeDrawings(*data) : std::nullopt;
    }
    // Places a drawing with `tool` and returns its id.
    QUuid place(DrawTool tool, std::vector<DataPoint> points = {{60000, 1.5}, {120000, 1.6}})
    {
        vm->setTool(tool);
        vm->commitPoints(std::move(points));
        // Relies on commitPoints selecting the drawing it has just created.
        return *vm->selectedDrawingID();
    }

    // Members are destroyed in reverse order, so the model goes first and its final save still
    // reaches a live store and folder.
    test::SettingsFolder folder;
    std::unique_ptr<Defaults> defaults = folder.reopen();
    test::ManualClock clock;
    // Never answers: configure only needs a client to start its load with.
    std::unique_ptr<APIClient> api = std::make_unique<APIClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // The model's delayed call comes from the manual clock, so a save waits for clock.advance.
    std::unique_ptr<ChartViewModel> vm = std::make_unique<ChartViewModel>(*defaults, clock.makeCall());
};

TEST_F(DrawingsStoreTest, CommitMakesASelectedDrawingWithTheToolsStyle)
{
    // Stale pending points are set first, so the test can see the commit clear them.
    vm->setPendingPoints({{1, 2}});
    const std::vector<DataPoint> points{{60000, 1}, {120000, 2}, {180000, 1.5}};
    const QUuid id = place(DrawTool::fib, points);
    ASSERT_EQ(vm->drawings().size(), 1u);
    const Drawing& drawing = vm->drawings().front();
    EXPECT_EQ(drawing.id, id);
    EXPECT_EQ(drawing.tool, DrawTool::fib);
    EXPECT_EQ(drawing.points, points);
    EXPECT_EQ(drawing.style, DrawStyle{});
    EXPECT_TRUE(drawing.text.isEmpty());
    // A commit returns the tool to cursor, and a tool other than text leaves no text entry
    // waiting.
    EXPECT_EQ(vm->tool(), DrawTool::cursor);
    EXPECT_TRUE(vm->pendingPoints().empty());
    EXPECT_EQ(vm->pendingTextDrawingID(), std::nullopt);
    EXPECT_EQ(vm->selectedDrawing(), drawing);
}

TEST_F(DrawingsStoreTest, DefaultStyle)
{
    // With no style remembered for the ellipse tool, the style holds these defaults and fontSize
    // stays unset.
    const DrawStyle style = vm->styleFor(DrawTool::ellipse);
    EXPECT_EQ(style.colorHex, 0x2F6FEBu);
    EXPECT_EQ(style.lineWidth, 1.6);
    EXPECT_EQ(style.opacity, 1.0);
    EXPECT_EQ(style.fillOpacity, 0.12);
    EXPECT_FALSE(style.dashed);
    EXPECT_FALSE(style.fontSize);
}

TEST_F(DrawingsStoreTest, TextEntry)
{
    const QUuid id = place(DrawTool::text, {{60000, 1}});
    // A text drawing waits for its text until finishTextEntry, which trims the whitespace around
    // it.
    EXPECT_EQ(vm->pendingTextDrawingID(), id);
    vm->finishTextEntry(QStringLiteral("  Support \n"));
    EXPECT_EQ(vm->pendingTextDrawingID(), std::nullopt);
    EXPECT_EQ(vm->drawings().front().text, QStringLiteral("Support"));

    place(DrawTool::text, {{60000, 1}});
    // Text that is all blanks deletes the waiting drawing and clears the selection.
    vm->finishTextEntry(QStringLiteral("   "));
    EXPECT_EQ(vm->drawings().size(), 1u);
    EXPECT_EQ(vm->selectedDrawingID(), std::nullopt);

    // Cut to 60 user-perceived characters; a flag is one of them.
    place(DrawTool::text, {{60000, 1}});
    // Two regional-indicator code points show as one flag, so 59 x's plus the flag make exactly 60
    // characters and every y is cut.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    vm->finishTextEntry(QString(59, u'x') + flag + QString(20, u'y'));
    EXPECT_EQ(vm->drawings().back().text, QString(59, u'x') + flag);
    // updateSelectedText also cuts at 60, but unlike finishTextEntry an empty value keeps the
    // drawing.
    vm->updateSelectedText(QString(80, u'z'));
    EXPECT_EQ(vm->selectedDrawing()->text, QString(60, u'z'));
    vm->updateSelectedText(QString());
    ASSERT_TRUE(vm->selectedDrawing());
    EXPECT_TRUE(vm->selectedDrawing()->text.isEmpty());

    // Nothing waits any more: nothing changes.
    QSignalSpy writes(vm.get(), &ChartViewModel::drawingsBySymbolChanged);
    vm->finishTextEntry(QStringLiteral("late"));
    EXPECT_EQ(writes.count(), 0);
}

TEST_F(DrawingsStoreTest, EditsGoToTheSelectedDrawingOnly)
{
    const QUuid first = place(DrawTool::trend);
    const QUuid second = place(DrawTool::rectangle);
    vm->setSelectedDrawingID(first);
    // Only the selected first drawing takes the new points.
    vm->setSelectedPoints({{1, 1}});
    EXPECT_EQ(vm->drawings()[0].points, (std::vector<DataPoint>{{1, 1}}));

    DrawStyle red;
    red.colorHex = 0xFF0000;
    // The style also becomes the one remembered for trend, and it is stored under velmo.drawStyles
    // at once, without any clock advance.
    vm->updateSelectedStyle(red);
    EXPECT_EQ(vm->drawings()[0].style, red);
    EXPECT_EQ(vm->drawings()[1].style, DrawStyle{});
    EXPECT_EQ(vm->styleFor(DrawTool::trend), red);
    EXPECT_EQ(decodeStyles(*defaults->data(QStringLiteral("velmo.drawStyles")))->value(QStringLiteral("trend")), red);

    // Deleting leaves the second drawing and clears the selection.
    vm->deleteSelected();
    ASSERT_EQ(vm->drawings().size(), 1u);
    EXPECT_EQ(vm->drawings()[0].id, second);
    EXPECT_EQ(vm->selectedDrawingID(), std::nullopt);

    QSignalSpy writes(vm.get(), &ChartViewModel::drawingsBySymbolChanged);
    // With an id that matches no drawing, none of these edits changes anything or emits a signal.
    vm->setSelectedDrawingID(QUuid::createUuid());
    vm->setSelectedPoints({{2, 2}});
    vm->updateSelectedText(QStringLiteral("x"));
    vm->updateSelectedStyle(red);
    EXPECT_EQ(writes.count(), 0);
}

TEST_F(DrawingsStoreTest, EachInstrumentKeepsItsOwnDrawings)
{
    place(DrawTool::trend);
    vm->setCandles(test::candles(3)); // so the switch back is not skipped as "same symbol"
    // After the switch only GBPUSD's drawings show, and the trend stays filed under EURUSD.
    vm->configure(QStringLiteral("GBPUSD"), vm->tf(), *api);
    EXPECT_TRUE(vm->drawings().empty());
    place(DrawTool::ray);
    place(DrawTool::ray);
    vm->configure(QStringLiteral("EURUSD"), vm->tf(), *api);
    ASSERT_EQ(vm->drawings().size(), 1u);
    EXPECT_EQ(vm->drawings()[0].tool, DrawTool::trend);

    // Clearing is saved as an empty EURUSD entry that keeps its key, and GBPUSD's two rays stay
    // stored.
    vm->setDrawings({});
    clock.advance(500);
    EXPECT_EQ(stored()->value(QStringLiteral("EURUSD")).size(), 0u);
    EXPECT_TRUE(stored()->contains(QStringLiteral("EURUSD")));
    EXPECT_EQ(stored()->value(QStringLiteral("GBPUSD")).size(), 2u);
}

TEST_F(DrawingsStoreTest, ABurstOfEditsIsSavedOnceAfterTheLastOne)
{
    place(DrawTool::trend);
    clock.advance(100);
    // This edit comes 100 ms after the commit and restarts the 500 ms wait, so nothing is stored
    // 499 ms later and the save lands at 500.
    vm->setSelectedPoints({{5, 5}, {6, 6}});
    clock.advance(499);
    EXPECT_FALSE(defaults->contains(kDrawings));
    clock.advance(1);
    const auto saved = stored();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->value(QStringLiteral("EURUSD")).size(), 1u);
    EXPECT_EQ(saved->value(QStringLiteral("EURUSD"))[0].points, (std::vector<DataPoint>{{5, 5}, {6, 6}}));
}

TEST_F(DrawingsStoreTest, APendingSaveIsWrittenWhenTheModelGoes)
{
    place(DrawTool::vertical, {{60000, 1}});
    // Destroying the model writes the save that was still waiting. The clock then forgets its
    // call, because that object was destroyed with the model.
    vm.reset();
    clock.forget();
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->value(QStringLiteral("EURUSD")).size(), 1u);
}

TEST_F(DrawingsStoreTest, UnreadableStoredDrawingsAreKeptAside)
{
    // The first model is removed before the raw values are written, so the next model reads them
    // when it is constructed.
    vm.reset();
    clock.forget();
    // The EURUSD entry cannot be decoded, so the whole value is rejected, GBPUSD's empty list
    // included.
    const QByteArray bad = R"({"EURUSD":[{"id":"x","tool":"pen"}],"GBPUSD":[]})";
    defaults->setData(kDrawings, bad);
    // An array where styles are expected is unreadable too, and the remembered styles start empty.
    defaults->setData(QStringLiteral("velmo.drawStyles"), "[]");
    vm = std::make_unique<ChartViewModel>(*defaults, clock.makeCall());
    vm->configure(QStringLiteral("EURUSD"), vm->tf(), *api);
    EXPECT_TRUE(vm->drawingsBySymbol().isEmpty());
    EXPECT_TRUE(vm->lastStyles().isEmpty());
    place(DrawTool::trend);
    clock.advance(500);
    EXPECT_EQ(stored()->value(QStringLiteral("EURUSD")).size(), 1u);
    // After the save, the original unreadable bytes of both keys are still found under keys with
    // the .unreadable suffix.
    EXPECT_EQ(defaults->data(kDrawings + QStringLiteral(".unreadable")), bad);
    EXPECT_EQ(defaults->data(QStringLiteral("velmo.drawStyles.unreadable")), QByteArray("[]"));

    // A later unreadable value never replaces the copy kept first.
    vm.reset();
    clock.forget();
    defaults->setData(kDrawings, "{broken");
    vm = std::make_unique<ChartViewModel>(*defaults, clock.makeCall());
    EXPECT_EQ(defaults->data(kDrawings + QStringLiteral(".unreadable")), bad);
}

} // namespace
} // namespace velmo::chart
