// The files sheet, a bot's view in it and the sheets it presents, walked by
// Tab and Shift+Tab as they stand in the window: every control is reached in
// the order the trader sees it, each named, and the keys go round inside the
// sheet, never out of it and never onto the card itself.
#include "BotViewsTestSupport.h"

#include "bots/ui/ConfigureSheet.h"
#include "bots/ui/FilesSheet.h"
#include "bots/ui/InstanceDetail.h"
#include "bots/ui/WebhookSheet.h"
#include "design/FocusRing.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"
#include "design/VLSelect.h"
#include "design/detail/MenuPopup.h"
#include "scripting/VeskLibrary.h"
#include "support/RingShows.h"
#include "support/TabWalk.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

class KeyWalkTest : public BotViewsTest {
protected:
    void SetUp() override
    {
        BotViewsTest::SetUp();
        // No reload between two keys: the walk is of one state of the lists.
        store = std::make_unique<BotsStore>(BotsStoreTiming{.reconnectDelayMs = 60, .reloadPeriodMs = 600000});
        vesk = std::make_unique<VeskLibrary>(*defaults);
        host = std::make_unique<QWidget>();
        host->resize(1000, 900);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void TearDown() override
    {
        host.reset();
        settleFor(30);
        vesk.reset();
        BotViewsTest::TearDown();
    }

    FilesSheet* presentFiles()
    {
        auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
        VLDesign::VLScrim::present(host.get(), files);
        EXPECT_TRUE(eventually([&] { return store->limits() && !store->bundles().empty(); }));
        roundTrip();
        QApplication::processEvents();
        return files;
    }

    std::unique_ptr<VeskLibrary> vesk;
    std::unique_ptr<QWidget> host;
};

// The names of the stops, less the scrolling areas: an area is a stop only
// while its content is taller than it, which depends on the window's size.
QStringList shown(const TabWalk& walk)
{
    QStringList names;
    for (const QPointer<QWidget>& stop : walk.stops)
        if (!qobject_cast<QScrollArea*>(stop))
            names << stopName(stop);
    return names;
}

QStringList reversedBeforeLast(const QStringList& names)
{
    QStringList back(names.rbegin() + 1, names.rend());
    back << names.back();
    return back;
}

} // namespace

TEST_F(KeyWalkTest, TabGoesRoundEachSheetInTheOrderShown)
{
    const QString close = QStringLiteral("Close");
    struct Case {
        const char* name;
        // Shows the sheet and answers it with the button the walk starts on.
        std::function<std::pair<QWidget*, QAbstractButton*>()> show;
        QStringList stops; // after the start, forward, ending on it again
    };
    FilesSheet* files = presentFiles();
    const auto filesOn = [&](FilesTab tab) {
        store->select(std::nullopt);
        files->setTab(tab);
        roundTrip();
        settleFor(50);
        return std::pair<QWidget*, QAbstractButton*>{files, files->closeButton()};
    };
    const auto detailOn = [&](InstanceDetail::Pane pane) {
        filesOn(FilesTab::bots);
        store->select(QStringLiteral("inst-1"));
        // The journal and the statistics come after the detail: the walk waits for them.
        EXPECT_TRUE(eventually([&] {
            return files->instanceDetail() != nullptr && !store->journal().empty() && store->stats().has_value();
        }));
        files->instanceDetail()->setPane(pane);
        settleFor(50);
        return std::pair<QWidget*, QAbstractButton*>{files, files->closeButton()};
    };
    const QStringList head{"Indicators", "Bots"};
    // Each of the library's indicators: its two buttons. The listing is let finish
    // first: the walk counts what it lists.
    ASSERT_TRUE(eventually([&] { return !vesk->bundles().empty(); }));
    roundTrip();
    settleFor(100);
    QStringList indicatorRows;
    for (std::size_t i = 0; i < vesk->bundles().size(); ++i)
        indicatorRows << "Add to Chart" << "Delete";
    const QStringList detailHead = head + QStringList{"Webhook address", "Stop"};
    const Case cases[] = {
        {"files, indicators tab",
         [&] { return filesOn(FilesTab::indicators); },
         head + QStringList{QString::fromUtf8("Search your indicators\u2026"), "Add a File"} + indicatorRows + QStringList{close}},
        // The configured bots' rows and the bot files stand above the footer's Stop All Bots.
        {"files, bots tab",
         [&] { return filesOn(FilesTab::bots); },
         head + QStringList{QString::fromUtf8("Search your bots\u2026"), "Add a File", "Trend on gold",
                            "Stop Trend on gold", "Trend on euro", "Start Trend on euro", "Configure", "Delete", "Stop All Bots", close}},
        {"a bot's journal",
         [&] { return detailOn(InstanceDetail::Pane::journal); },
         detailHead + QStringList{"Journal", "Journal level", "Journal", "Stop All Bots", close}},
        {"a bot's inputs",
         [&] { return detailOn(InstanceDetail::Pane::inputs); },
         detailHead + QStringList{"Inputs", "Fast period", "Slow period", "Save", "Stop All Bots", close}},
        {"a bot's performance",
         [&] { return detailOn(InstanceDetail::Pane::performance); },
         detailHead + QStringList{"Performance", "Stop All Bots", close}},
        // The inputs arrive after the footer was made; the footer still comes last.
        {"configure sheet",
         [&] {
             const BotBundle bundle = BotBundle::fromJson(sim.bots()["bundles"][0]);
             auto* sheet = new ConfigureSheet(*model, *store, bundle, [] {});
             VLDesign::VLScrim::present(host.get(), sheet);
             await(sheet->load());
             QApplication::processEvents();
             return std::pair<QWidget*, QAbstractButton*>{sheet, sheet->closeButton()};
         },
         {"Name", "Instrument", "Timeframe", "Fast period", "Slow period", "Cancel", "Save", close}},
        {"webhook sheet",
         [&] {
             auto* sheet = new WebhookSheet(QStringLiteral("http://127.0.0.1:1/hooks/inst-1/abc"), [] {});
             VLDesign::VLScrim::present(host.get(), sheet);
             QApplication::processEvents();
             return std::pair<QWidget*, QAbstractButton*>{sheet, sheet->closeButton()};
         },
         {"Webhook address", "Copy", "Done", close}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [sheet, start] = c.show();
        ASSERT_TRUE(sheet && start);

        const TabWalk forward = walkTabs(start);
        EXPECT_TRUE(forward.cameRound);
        EXPECT_EQ(shown(forward).join(" | ").toStdString(), c.stops.join(" | ").toStdString());
        for (const QPointer<QWidget>& stop : forward.stops) {
            ASSERT_TRUE(stop);
            EXPECT_TRUE(sheet->isAncestorOf(stop)) << qPrintable(stopName(stop)) << " is outside the sheet";
            EXPECT_TRUE(stop->isVisible()) << qPrintable(stopName(stop));
            // Text entries show the keys by their caret and border; the rest by the ring.
            if (!qobject_cast<QLineEdit*>(stop)) {
                EXPECT_TRUE(VLDesign::FocusRing::isMarked(stop)) << qPrintable(stopName(stop)) << " shows no ring";
            }
            // The whole ring shows: nothing covers or cuts a side of it.
            if (VLDesign::FocusRing::isMarked(stop)) {
                stop->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                ASSERT_EQ(VLDesign::FocusRing::ringed(), stop.data());
                EXPECT_EQ(velmo::test::hiddenRingSides(stop).join(", ").toStdString(), "")
                    << qPrintable(stopName(stop)) << "'s ring is hidden there";
            }
        }
        const TabWalk back = walkTabs(start, true);
        EXPECT_TRUE(back.cameRound) << "Shift+Tab goes round too";
        EXPECT_EQ(shown(back).join(" | ").toStdString(), reversedBeforeLast(c.stops).join(" | ").toStdString());

        if (sheet != files)
            VLDesign::VLScrim::dismiss(sheet);
        settleFor(20);
    }
}

// The configure sheet's pickers by keys: Tab reaches the box with the ring,
// Space opens the menu, Down and Return choose, and the keys are back on the box.
TEST_F(KeyWalkTest, TheConfigureSheetsPickersWorkByKeys)
{
    const BotBundle bundle = BotBundle::fromJson(sim.bots()["bundles"][0]);
    auto* sheet = new ConfigureSheet(*model, *store, bundle, [] {});
    VLDesign::VLScrim::present(host.get(), sheet);
    await(sheet->load());
    QApplication::processEvents();
    VLDesign::VLSelect* timeframe = sheet->timeframeSelect();
    ASSERT_EQ(sheet->timeframe(), "M15");

    sheet->nameField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* box = QApplication::focusWidget();
    ASSERT_EQ(box, timeframe->focusProxy());
    EXPECT_EQ(VLDesign::FocusRing::ringed(), box);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), "Timeframe");
    EXPECT_EQ(read->text(QAccessible::Value), "M15");

    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return timeframe->menu()->isVisible(); }));
    QTest::keyClick(timeframe->menu(), Qt::Key_End);
    QTest::keyClick(timeframe->menu(), Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return !timeframe->menu()->isVisible(); }));
    EXPECT_EQ(QVariant(sheet->timeframe()), timeframe->options().back().value) << "End and Return chose the last";
    EXPECT_EQ(read->text(QAccessible::Value), sheet->timeframe());
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    EXPECT_EQ(QApplication::focusWidget(), box) << "the keys are back on the picker";
}

} // namespace velmo::test
