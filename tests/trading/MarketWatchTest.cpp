// The market watch pane and its symbol picker over a real model: rows follow
// the watch list, a click selects and remembers the symbol, the row menu
// removes, the bid marker follows the per-frame quotes, and the picker
// toggles symbols and keeps its search across openings.
#include "trading/MarketWatch.h"
#include "support/ModelState.h"

#include "QtPrinters.h"
#include "core/AccountState.h"
#include "core/Defaults.h"
#include "core/FrameTimer.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/TextImages.h"
#include "design/Theme.h"
#include "design/VLSearchField.h"
#include "design/detail/MenuPopup.h"
#include "trading/SymbolPicker.h"
#include "trading/WatchList.h"
#include "support/Pictures.h"
#include "tools/sim-platform/SimPlatform.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using velmo::AccountState;
using velmo::FlashTone;
using velmo::MarketWatch;
using velmo::Quote;
using velmo::SymbolSpec;

namespace {

// Holds at most one pending frame callback; tick() runs it once. The fixture and every
// HandFrameTimer the model creates share one instance, so a frame fires only when a test calls
// tick().
struct HandFrames {
    std::function<void()> pending;
    void tick()
    {
        // The callback is taken out before it runs, so a callback that arms again while running
        // leaves a fresh pending callback for the next tick instead of being cleared or run twice.
        if (auto fire = std::exchange(pending, nullptr))
            fire();
    }
};

// A FrameTimer that never fires on its own time; its frames run only through HandFrames::tick().
class HandFrameTimer final : public velmo::FrameTimer {
public:
    explicit HandFrameTimer(std::shared_ptr<HandFrames> frames) : m_frames(std::move(frames)) {}
    // While a callback is pending, later arms are dropped, so any number of changes before one
    // tick produce a single frame.
    void arm(std::function<void()> fire) override
    {
        if (!m_frames->pending)
            m_frames->pending = std::move(fire);
    }
    // Reports the shared pending callback, so it answers the same for every timer built on the
    // same HandFrames.
    bool armed() const override { return bool(m_frames->pending); }

private:
    std::shared_ptr<HandFrames> m_frames;
};

// Every spec gets five digits; open=false marks an instrument the model leaves out of the seeded
// watch list (BTCUSD below).
SymbolSpec watchSpec(const QString& sym, const QString& group, const QString& name = {}, bool open = true)
{
    SymbolSpec s;
    s.sym = sym;
    s.name = name;
    s.group = group;
    s.digits = 5;
    s.open = open;
    return s;
}

// Each test gets a fresh temporary directory for the defaults file, a model whose frames are
// driven by hand, and a shown 280 x 300 pane.
struct WatchFixture : ::testing::Test {
    QTemporaryDir dir;
    // Declared after dir so the directory exists when its path is taken; members are built in
    // declaration order.
    velmo::Defaults defaults{dir.filePath("defaults.json")};
    std::shared_ptr<HandFrames> frames = std::make_shared<HandFrames>();
    std::unique_ptr<velmo::TerminalModel> model;
    // Declared after model, so the pane is destroyed before the model it reads.
    std::unique_ptr<MarketWatch> watch;

    void SetUp() override
    {
        velmo::TerminalModelTiming timing;
        // The lambda holds its own copy of the shared pointer, so every timer the model makes
        // shares the fixture's frames.
        timing.frameTimer = [f = frames] { return std::make_unique<HandFrameTimer>(f); };
        model = std::make_unique<velmo::TerminalModel>(defaults, timing);
        // The tick publishes the quotes before the pane is built, so its rows start from EURUSD
        // bid 1.1; the bid marker test depends on that.
        install({{"EURUSD", {1.1, 1.1002}}});
        frames->tick();
        watch = std::make_unique<MarketWatch>(*model, defaults);
        watch->resize(280, 300);
        watch->show();
    }

    // Each call installs the same four symbols and only the quotes vary; a symbol left out of
    // quotes has no quote after the next tick.
    void install(const std::vector<std::pair<QString, Quote>>& quotes)
    {
        AccountState state;
        state.symbols = {watchSpec("EURUSD", "Forex", "Euro vs US Dollar"), watchSpec("GBPUSD", "Forex"),
                         watchSpec("BTCUSD", "Crypto", "Bitcoin", false), watchSpec("US500", "")};
        for (const auto& [sym, q] : quotes)
            state.quotes.insert(sym, q);
        velmo::test::install(*model, std::move(state));
    }

    void clickRow(int row)
    {
        // Clicks 30 px from the left and 5 px below the top of the given row, e.g. row 1 lands at
        // y = rowHeight + 5.
        QTest::mouseClick(watch->list(), Qt::LeftButton, {},
                          QPoint(30, int(row * velmo::WatchList::rowHeight + 5)));
    }
};

} // namespace

// BTCUSD is built with open=false, so the seeded list holds the other three; US500 is kept even
// with an empty group.
TEST_F(WatchFixture, RowsFollowTheWatchListAndAClickSelectsAndRemembers)
{
    // The model seeded the watch list with the open instruments.
    ASSERT_EQ(model->watchlist(), (QStringList{"EURUSD", "GBPUSD", "US500"}));
    EXPECT_EQ(watch->list()->rowCount(), 3);
    EXPECT_EQ(model->activeSymbol(), "EURUSD");

    clickRow(1);
    EXPECT_EQ(model->activeSymbol(), "GBPUSD");
    // A click both changes the active symbol and stores it in the defaults file under symbolKey.
    EXPECT_EQ(defaults.string(velmo::TerminalModel::symbolKey), "GBPUSD");

    // Clicking the active row again still writes the key.
    defaults.remove(velmo::TerminalModel::symbolKey);
    // GBPUSD is already active here, so this checks the write is not skipped when the choice does
    // not change.
    clickRow(1);
    EXPECT_EQ(defaults.string(velmo::TerminalModel::symbolKey), "GBPUSD");
}

TEST_F(WatchFixture, KeysChooseARowAndRowsReadTheirQuotes)
{
    velmo::WatchList* list = watch->list();
    list->setFocus(Qt::TabFocusReason);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason); // no window is active offscreen
    QApplication::sendEvent(list, &in);
    EXPECT_EQ(list->currentRow(), 0) << "the keyboard starts on the active symbol";
    // Each step presses one key, then checks the keyboard row and the active symbol: arrows, Home
    // and End move only the row; Return and Space choose it. With three rows, Down at row 2 and Up
    // at row 0 stay put.
    const struct {
        const char* name;
        Qt::Key key;
        int row;
        const char* active;
    } steps[] = {
        {"Down moves without choosing", Qt::Key_Down, 1, "EURUSD"},
        {"Return chooses", Qt::Key_Return, 1, "GBPUSD"},
        {"End", Qt::Key_End, 2, "GBPUSD"},
        {"Down stays at the end", Qt::Key_Down, 2, "GBPUSD"},
        {"Space chooses", Qt::Key_Space, 2, "US500"},
        {"Home", Qt::Key_Home, 0, "US500"},
        {"Up stays at the start", Qt::Key_Up, 0, "US500"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(list, step.key);
        EXPECT_EQ(list->currentRow(), step.row);
        EXPECT_EQ(model->activeSymbol(), step.active);
    }

    // The list exposes one accessible child per row; each row has three children, the first named
    // "Bid" with a non-empty value.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(access);
    ASSERT_EQ(access->childCount(), 3);
    QAccessibleInterface* row = access->child(0);
    EXPECT_EQ(row->text(QAccessible::Name), "EURUSD");
    // After Home the keyboard row is 0, and that row reports itself selected.
    EXPECT_TRUE(row->state().selected) << "the keyboard's row";
    ASSERT_EQ(row->childCount(), 3);
    EXPECT_EQ(row->child(0)->text(QAccessible::Name), "Bid");
    EXPECT_FALSE(row->child(0)->text(QAccessible::Value).isEmpty());
    // The press action on row 1 chooses its symbol as a click would.
    access->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->activeSymbol(), "GBPUSD");
}

TEST_F(WatchFixture, RemovingTheActiveSymbolMovesToTheFirstRemaining)
{
    // GBPUSD is made active first so the removal below hits the active symbol.
    watch->select("GBPUSD");
    watch->openRowMenu("GBPUSD", watch->mapToGlobal(QPoint(20, 60)));
    ASSERT_NE(watch->rowMenu(), nullptr);
    EXPECT_EQ(watch->rowMenu()->titles(), (QStringList{"Show on Chart", "Remove from Market Watch"}));
    // Index 1 is "Remove from Market Watch", per the titles checked just above.
    watch->rowMenu()->choose(1);
    EXPECT_EQ(model->watchlist(), (QStringList{"EURUSD", "US500"}));
    EXPECT_EQ(model->activeSymbol(), "EURUSD");
    EXPECT_EQ(watch->list()->rowCount(), 2);
    // The removal does not write the remembered symbol.
    EXPECT_EQ(defaults.string(velmo::TerminalModel::symbolKey), "GBPUSD");
}

TEST_F(WatchFixture, BidMarkerFollowsFramesOnOneTimer)
{
    velmo::WatchList& list = *watch->list();
    // The row saw 1.1 when it was built: the first change shows nothing.
    install({{"EURUSD", {1.2, 1.2002}}});
    frames->tick();
    EXPECT_FALSE(list.flashOf("EURUSD"));
    EXPECT_FALSE(list.fadeTimer().isActive());

    // Bid 1.2 to 1.3 rises, so the row gets an up marker and the list's fade timer starts.
    install({{"EURUSD", {1.3, 1.3002}}});
    frames->tick();
    auto flash = list.flashOf("EURUSD");
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->first, FlashTone::up);
    EXPECT_TRUE(list.fadeTimer().isActive());

    // Bid 1.3 to 1.25 falls; the same marker turns to down.
    install({{"EURUSD", {1.25, 1.2502}}});
    frames->tick();
    EXPECT_EQ(list.flashOf("EURUSD")->first, FlashTone::down);

    // An ask-only change shows no new marker; the fade ends and the timer stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.flashOf("EURUSD") && !list.fadeTimer().isActive(); }, 30000));
    EXPECT_FALSE(list.flashOf("EURUSD"));
    EXPECT_FALSE(list.fadeTimer().isActive());
    // Bid stays 1.25 while the ask moves from 1.2502 to 1.26.
    install({{"EURUSD", {1.25, 1.2600}}});
    frames->tick();
    EXPECT_FALSE(list.flashOf("EURUSD"));

    // Missing, then back: no marker on its return.
    install({});
    frames->tick();
    install({{"EURUSD", {1.4, 1.4002}}});
    frames->tick();
    EXPECT_FALSE(list.flashOf("EURUSD"));
}

namespace {

// The regions painted on each watched widget.
class PaintLog : public QObject {
public:
    // Union of all regions painted on the widget since the last clear.
    QRegion of(QObject* widget) const { return m_regions.value(widget); }
    int count(QObject* widget) const { return m_counts.value(widget); }
    std::string text(QObject* widget) const
    {
        // Only the bounding rectangle goes into the failure text, e.g. "painted 0,24 280x25".
        const QRect r = of(widget).boundingRect();
        return QStringLiteral("painted %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
    void clear()
    {
        m_regions.clear();
        m_counts.clear();
    }

protected:
    // Returns false so every paint still reaches the widget; the filter only records the region
    // and counts the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_regions[watched] += static_cast<QPaintEvent*>(event)->region();
            ++m_counts[watched];
        }
        return false;
    }

private:
    QHash<QObject*, QRegion> m_regions;
    QHash<QObject*, int> m_counts;
};

} // namespace

TEST_F(WatchFixture, AQuoteAndAFadeStepRepaintTheListAloneAndOnlyWhereTheyChange)
{
    velmo::WatchList& list = *watch->list();
    // Paint events arrive only once the window is exposed, so the log would otherwise stay empty.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(watch.get()));
    install({{"EURUSD", {1.1, 1.1002}}, {"GBPUSD", {1.3, 1.3002}}});
    frames->tick();
    // Flushes paints left over from the install above so they are not logged with the change under
    // test.
    QCoreApplication::processEvents();
    PaintLog log;
    // Both pane and list are filtered, so a paint of the pane behind the list can be told apart
    // from the list's own.
    watch->installEventFilter(&log);
    list.installEventFilter(&log);

    // GBPUSD's bid moves: its row is repainted, on the list only; the pane
    // behind (translucent views further up) is not.
    install({{"EURUSD", {1.1, 1.1002}}, {"GBPUSD", {1.31, 1.3102}}});
    frames->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(&list) > 0; }, 30000));
    // Row 1 spans from rowHeight to 2 * rowHeight; the rectangle allows one pixel more below the
    // row's end.
    const QRect gbp(0, int(velmo::WatchList::rowHeight), list.width(), int(velmo::WatchList::rowHeight) + 1);
    EXPECT_TRUE(gbp.contains(log.of(&list).boundingRect())) << log.text(&list);
    EXPECT_EQ(log.count(watch.get()), 0);
    // The bid rose from 1.3 to 1.31, so a fade is running for GBPUSD.
    ASSERT_TRUE(list.fadeTimer().isActive());

    // A fade step repaints the marker's strip of that row, again on the list only.
    log.clear();
    // After the clear, the next paint on the list comes from a fade step, not from a quote.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(&list) > 0; }, 30000));
    // The strip covers the row's left flashWidth pixels plus one.
    const QRect strip(0, gbp.top(), int(velmo::WatchList::flashWidth) + 1, gbp.height());
    EXPECT_TRUE(strip.contains(log.of(&list).boundingRect())) << log.text(&list);
    EXPECT_EQ(log.count(watch.get()), 0);

    // Once the marker is gone, an ask-only change repaints the ask and the
    // spread; the symbol and the bid stay as they are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.fadeTimer().isActive(); }, 30000));
    // Lets the last fade paint arrive before the log is cleared, so it is not taken for the ask
    // change.
    QCoreApplication::processEvents();
    log.clear();
    // Only GBPUSD's ask moves, from 1.3102 to 1.3110, with the bid held at 1.31.
    install({{"EURUSD", {1.1, 1.1002}}, {"GBPUSD", {1.31, 1.3110}}});
    frames->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(&list) > 0; }, 30000));
    const auto cols = velmo::WatchList::columns(list.width(), velmo::WatchList::sidePadding,
                                                velmo::WatchList::sidePadding, velmo::WatchList::minimumCell,
                                                velmo::WatchList::minimumCell, velmo::WatchList::spreadWidth);
    const QRect painted = log.of(&list).boundingRect();
    // cols.x[2] is where the ask cell starts (the width test reads the ask from w[2]); the paint
    // may start cellSlack plus one pixel left of it, but no further, so the symbol and bid cells
    // stay out.
    EXPECT_GE(painted.left(), int(cols.x[2] - velmo::WatchList::cellSlack) - 1) << log.text(&list);
    EXPECT_TRUE(gbp.contains(painted)) << log.text(&list);
    EXPECT_FALSE(list.flashOf("GBPUSD"));
}

TEST_F(WatchFixture, RowsRepaintedInPartsShowWhatAWholePaintShows)
{
    velmo::WatchList& list = *watch->list();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(watch.get()));
    PaintLog log;
    list.installEventFilter(&log);
    // Bids, asks and both, up and down, across rows: each frame repaints only
    // some cells of some rows.
    const std::vector<std::vector<std::pair<QString, Quote>>> frameQuotes = {
        {{"EURUSD", {1.1, 1.1002}}, {"GBPUSD", {1.3, 1.3002}}, {"US500", {5000, 5000.5}}},
        {{"EURUSD", {1.1001, 1.1002}}, {"GBPUSD", {1.3, 1.3009}}, {"US500", {5000, 5000.5}}},
        {{"EURUSD", {1.1001, 1.1012}}, {"GBPUSD", {1.2999, 1.3009}}, {"US500", {5001, 5001.25}}},
        {{"EURUSD", {1.1001, 1.1012}}, {"GBPUSD", {1.2999, 1.3009}}},
        {{"EURUSD", {1.1001, 1.1020}}, {"GBPUSD", {1.2999, 1.3019}}},
    };
    // Each frame waits for at least one paint, so the next frame's changes land on a list that has
    // drawn the last ones. The fourth frame drops US500's quote.
    for (const auto& quotes : frameQuotes) {
        log.clear();
        install(quotes);
        frames->tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(&list) > 0; }, 30000));
    }
    // The fades run out, and the screen then holds what a fresh paint draws.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.fadeTimer().isActive(); }, 30000));
    // Runs pending paints so the screen is up to date before it is grabbed.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // grabWindow reads the pixels on screen, built from the partial paints; grab() renders the
    // pane anew. Both are converted to RGB32 so their formats match for the comparison.
    const QImage shown = watch->screen()->grabWindow(watch->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = watch->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), whole.size());
    EXPECT_TRUE(shown == whole);
}

// The list copies the pixels of cell texts it drew before: the copies show
// what drawing each text shows, on the active, the hovered and a plain row,
// at scale 1 and 2, whole and in part.
TEST_F(WatchFixture, CopiedCellTextsShowWhatDrawnTextsShow)
{
    install({{"EURUSD", {1.1, 1.1002}}, {"GBPUSD", {1.31234, 1.31251}}, {"US500", {5001.25, 5001.5}}});
    frames->tick();
    velmo::WatchList& list = *watch->list();
    // No marker fading between two paints.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.fadeTimer().isActive(); }, 30000));
    // Halfway down row 1, so GBPUSD is hovered while EURUSD stays the active row; row 2 is the
    // plain one.
    const QPoint over(30, int(velmo::WatchList::rowHeight * 1.5));
    QMouseEvent move(QEvent::MouseMove, over, list.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &move);
    ASSERT_EQ(list.hoveredRow(), 1);
    // Renders the region of the list on black at the given scale.
    const auto render = [&](qreal scale, const QRegion& region) {
        return velmo::test::renderPicture(list, Qt::black, region, QWidget::RenderFlags(), scale);
    };
    for (const qreal scale : {1.0, 2.0}) {
        // The second region is two overlapping rectangles that cut across cells, so texts are
        // copied only in part.
        for (const QRegion& region : {QRegion(list.rect()), QRegion(0, 0, 120, 30) + QRegion(150, 20, 100, 40)}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << region.rectCount() << " rectangles");
            VLDesign::TextImages::setCopying(false);
            // With copying off, every text is drawn, giving the reference image.
            const QImage drawn = render(scale, region);
            VLDesign::TextImages::setCopying(true);
            // Seen, kept, copied.
            for (int pass = 0; pass < 3; ++pass)
                EXPECT_TRUE(render(scale, region) == drawn) << "pass " << pass;
        }
    }
}

TEST_F(WatchFixture, PickerTogglesAndKeepsItsSearch)
{
    // Opens the picker; three symbols are watched after the fixture's seeding.
    watch->toggleAdding();
    ASSERT_TRUE(watch->adding());
    velmo::SymbolPicker* picker = watch->picker();
    EXPECT_EQ(picker->countText(), "3 in Market Watch");

    // Adding goes to the end; the picker stays open.
    picker->toggle("BTCUSD");
    EXPECT_EQ(model->watchlist().last(), "BTCUSD");
    EXPECT_EQ(picker->countText(), "4 in Market Watch");
    EXPECT_TRUE(watch->adding());

    // Removing the active symbol moves to the first remaining one.
    picker->toggle("EURUSD");
    EXPECT_EQ(model->watchlist(), (QStringList{"GBPUSD", "US500", "BTCUSD"}));
    EXPECT_EQ(model->activeSymbol(), "GBPUSD");

    picker->searchField()->entry()->setFocus();
    // The typed leading space is kept in the search; only the Forex section still matches "eur".
    QTest::keyClicks(picker->searchField()->entry(), " eur");
    EXPECT_EQ(watch->search(), " eur");
    ASSERT_EQ(picker->list()->sections().size(), 1u);
    EXPECT_EQ(picker->list()->sections()[0].group, "Forex");

    QTest::keyClicks(picker->searchField()->entry(), "x");
    EXPECT_TRUE(picker->list()->sections().empty());
    // The text quotes the search without its leading space.
    EXPECT_EQ(picker->emptyText(), QString::fromUtf8("No instruments match \u201Ceurx\u201D"));

    // Closing and reopening the picker keeps the search in both the picker and its field.
    watch->toggleAdding();
    EXPECT_FALSE(watch->adding());
    watch->toggleAdding();
    ASSERT_TRUE(watch->adding());
    EXPECT_EQ(watch->picker()->search(), " eurx");
    EXPECT_EQ(watch->picker()->searchField()->text(), " eurx");
}

// The picker is a popover beside the pane: its own 340 x 460 on a rounded
// card with a soft outline, not a bare square window flush with the pane.
TEST_F(WatchFixture, ThePickerOpensOnARoundedCardBesideThePane)
{
    // Runs once per palette; the pane's palette is set before the picker opens so the card is
    // built in it.
    for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        VLDesign::Env::palette.set(watch.get(), palette);
        watch->toggleAdding();
        ASSERT_TRUE(watch->adding());
        QWidget* card = watch->picker()->window();
        EXPECT_EQ(watch->picker()->size(), QSize(340, 460));
        // The card is one pixel larger than the picker on each side, 340 + 2 by 460 + 2.
        EXPECT_EQ(card->size(), QSize(342, 462));
        // The card's top left sits 6 px right of the pane's right edge, level with its top.
        EXPECT_EQ(card->mapToGlobal(QPoint(0, 0)), watch->mapToGlobal(QPoint(watch->width() + 6, 0)));

        const QImage picture = velmo::test::writePicture(
            *card, palette, palette.isDark() ? "market-watch-picker-dark.png" : "market-watch-picker-light.png");
        // At scale 2: beyond the curve the window shows through; the top
        // edge is the outline; within it, the picker.
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), palette.windowBackground().rgb());
        // At scale 2, x = card width is the card's horizontal middle and y = 1 is inside its top
        // edge.
        EXPECT_EQ(picture.pixelColor(card->width(), 1).rgb(), palette.borderSoft().rgb());
        // Image y 40 is 20 px down in the card, inside the picker's sheet.
        EXPECT_EQ(picture.pixelColor(card->width(), 40).rgb(), palette.sheetFill().rgb());
        // Four image pixels in from the bottom-right corner lies beyond the rounded curve.
        const QPoint corner(2 * card->width() - 4, 2 * card->height() - 4);
        EXPECT_EQ(picture.pixelColor(corner).rgb(), palette.windowBackground().rgb());
        // Closes the picker so the next palette's toggle opens it again.
        watch->toggleAdding();
    }
}

TEST_F(WatchFixture, PickerRowClickToggles)
{
    watch->toggleAdding();
    velmo::SymbolPicker* picker = watch->picker();
    // Waits until the picker has laid out its rows and BTCUSD has a rectangle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->list()->rowRect("BTCUSD").isEmpty(); }, 30000));
    const QRectF row = picker->list()->rowRect("BTCUSD");
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(picker->list(), Qt::LeftButton, {}, row.center().toPoint());
    EXPECT_TRUE(model->watchlist().contains("BTCUSD"));
    // The same point is clicked again: the row has not moved, and the second click takes BTCUSD
    // out.
    QTest::mouseClick(picker->list(), Qt::LeftButton, {}, row.center().toPoint());
    EXPECT_FALSE(model->watchlist().contains("BTCUSD"));
}

TEST_F(WatchFixture, AHiddenPaneStartsAgainWithAnEmptySearch)
{
    watch->toggleAdding();
    ASSERT_TRUE(watch->adding());
    watch->picker()->setSearch("eur");
    EXPECT_EQ(watch->search(), "eur");

    // Hiding the pane closes the picker and clears its search; the next opening starts empty.
    watch->hide();
    watch->show();
    EXPECT_FALSE(watch->adding());
    EXPECT_TRUE(watch->search().isEmpty());
    watch->toggleAdding();
    ASSERT_TRUE(watch->adding());
    EXPECT_TRUE(watch->picker()->search().isEmpty());
    EXPECT_TRUE(watch->picker()->searchField()->text().isEmpty());
}

TEST_F(WatchFixture, APickerRowKeepsItsHoverThroughAToggle)
{
    watch->toggleAdding();
    velmo::PickerList* list = watch->picker()->list();
    // Gives the list time to lay out its rows before one is read.
    QTest::qWait(10);
    const QPoint at = list->rowRect("BTCUSD").center().toPoint();
    QTest::mouseMove(list, at);
    const int hovered = list->hovered();
    ASSERT_GE(hovered, 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, at);
    ASSERT_TRUE(model->watchlist().contains("BTCUSD"));
    // The toggle changes the row's state but leaves the hovered index where it was.
    EXPECT_EQ(list->hovered(), hovered);
}

TEST_F(WatchFixture, PickerRowsReadTheirSymbolAndPlace)
{
    watch->toggleAdding();
    velmo::PickerList* list = watch->picker()->list();
    QAccessibleInterface* listAccess = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(listAccess);
    // One accessible child per symbol row, in rowSymbols order, as checked below with
    // indexOfChild.
    ASSERT_EQ(listAccess->childCount(), int(list->rowSymbols().size()));
    // Finds a row by its accessible name; after the press it is looked up again instead of reusing
    // the old pointer.
    const auto rowOf = [&](const QString& sym) -> QAccessibleInterface* {
        for (int i = 0; i < listAccess->childCount(); ++i) {
            if (listAccess->child(i)->text(QAccessible::Name) == sym)
                return listAccess->child(i);
        }
        return nullptr;
    };
    QAccessibleInterface* row = rowOf("BTCUSD");
    ASSERT_TRUE(row);
    // A check box: its checked state is what the platform bridge carries.
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    EXPECT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    EXPECT_EQ(row->text(QAccessible::Value), "Not in Market Watch");
    EXPECT_EQ(listAccess->indexOfChild(row), int(list->rowSymbols().indexOf("BTCUSD")));

    // Pressing it through accessibility toggles like a click; the value follows.
    ASSERT_TRUE(row->actionInterface());
    // The press toggles BTCUSD in the same way a click would.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model->watchlist().contains("BTCUSD"));
    EXPECT_EQ(rowOf("BTCUSD")->text(QAccessible::Name), "BTCUSD");
    EXPECT_EQ(rowOf("BTCUSD")->text(QAccessible::Value), "In Market Watch");
    EXPECT_TRUE(rowOf("BTCUSD")->state().checked);
}

// At the default width of the pane (220) every bid and ask reads whole:
// each price the simulator quotes, and five-figure prices with two decimals
// (Bitcoin), measured in the font its cell paints with, not cut at the tail.
TEST(WatchWidth, PricesReadWholeAtTheDefaultWidth)
{
    QTemporaryDir dir;
    velmo::Defaults defaults(dir.filePath("defaults.json"));
    // No timing is given, so this model keeps its own frame timer; the test never ticks it.
    velmo::TerminalModel model(defaults);
    velmo::sim::SimPlatform sim;
    // The simulator's account state as JSON, with "quotes" keyed by symbol and a "symbols" array
    // holding digits.
    const nlohmann::json served = sim.accountState();
    ASSERT_FALSE(served["quotes"].empty());
    AccountState state;
    // Each quoted symbol joins group "Served" with the digits of its matching "symbols" entry;
    // with no match it keeps watchSpec's five.
    for (const auto& [sym, quote] : served["quotes"].items()) {
        SymbolSpec spec = watchSpec(QString::fromStdString(sym), "Served");
        for (const auto& s : served["symbols"])
            if (s["sym"] == sym)
                spec.digits = s["digits"].get<int>();
        state.symbols.push_back(spec);
        state.quotes.insert(spec.sym, Quote{quote["bid"].get<double>(), quote["ask"].get<double>()});
    }
    // Crypto prices with two decimals; 99999.99 is the widest five-figure price that has two
    // decimals.
    for (const auto& [sym, bid, ask] : {std::tuple{"BTCUSD", 67195.12, 67230.45}, {"BTCUSD2", 68142.5, 68158.0},
                                        {"BTCUSD3", 99999.99, 99999.99}}) {
        SymbolSpec spec = watchSpec(sym, "Crypto");
        spec.digits = 2;
        state.symbols.push_back(spec);
        state.quotes.insert(spec.sym, Quote{bid, ask});
    }
    velmo::test::install(model, std::move(state));
    MarketWatch watch(model, defaults);
    // 220 is the pane's default width.
    watch.resize(220, 400);
    watch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&watch));
    velmo::WatchList* list = watch.list();
    using velmo::WatchList;
    // The same column split the list uses, here for its actual width; w[1] is the bid cell and
    // w[2] the ask cell.
    const WatchList::Columns cols = WatchList::columns(list->width(), WatchList::sidePadding, WatchList::sidePadding,
                                                       WatchList::minimumCell, WatchList::minimumCell,
                                                       WatchList::spreadWidth);
    for (const QString& sym : model.watchlist()) {
        const auto quote = model.quotes().value(sym);
        const int digits = int(model.spec(sym)->digits);
        for (const bool ask : {false, true}) {
            const QString price = velmo::watchPrice(quote, ask, digits);
            SCOPED_TRACE((sym + (ask ? " ask " : " bid ") + price).toStdString());
            const qreal room = cols.w[ask ? 2 : 1];
            // fitted may shrink the font to fit room; the checks require the text uncut, its
            // advance within room, and the font no smaller than minimumTextScale times the number
            // font.
            const WatchList::FittedText shown = WatchList::fitted(WatchList::numberFont(), price, room, true);
            EXPECT_EQ(shown.text, price);
            EXPECT_LE(QFontMetricsF(shown.font, list).horizontalAdvance(price), room);
            EXPECT_GE(shown.font.pointSizeF(), WatchList::numberFont().pointSizeF() * WatchList::minimumTextScale);
        }
    }
}
