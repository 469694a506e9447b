// The price alert sheet and the alerts list sheet against the simulator:
// starting values, the enabled rule, a save, a refused save, a close while
// the request runs, and deletes with their refresh and closing.
#include "trading/AlertSheets.h"

#include "QtPrinters.h"
#include "core/ModelTestSupport.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "support/Pictures.h"

#include <QLabel>
#include <QLineEdit>

using velmo::AlertsListSheet;
using velmo::PriceAlertSheet;
using velmo::test::alertJson;
using velmo::test::errorFault;
using velmo::test::delayFault;

namespace {

// live() seeds the simulator's account state with the given alerts, signs in and awaits a refresh,
// so m.alerts() already holds them before any sheet is built from the model.
class AlertSheetsTest : public velmo::test::ModelTest {
protected:
    velmo::TerminalModel& live(nlohmann::json alerts = nlohmann::json::array())
    {
        nlohmann::json state = velmo::test::stateJson();
        state["alerts"] = std::move(alerts);
        sim.setAccountState(state);
        velmo::TerminalModel& m = signedInModel(600'000);
        velmo::test::await(m.refresh());
        return m;
    }
    // Every sheet gets the same callback, and tests read this count to tell whether a sheet closed
    // itself: 0 means still open.
    int dismissed = 0;
    std::function<void()> dismiss() { return [this] { ++dismissed; }; }
};

// Starts from alertJson(id) and sets symbol and op. Any triggeredAt makes the alert count as
// fired, which is why the list tests leave it out of the waiting rows.
nlohmann::json alertOn(std::int64_t id, const std::string& symbol, const std::string& op, bool triggered = false)
{
    nlohmann::json a = alertJson(id);
    a["symbol"] = symbol;
    a["op"] = op;
    if (triggered)
        a["triggeredAt"] = 1765526400000LL;
    return a;
}

} // namespace

TEST_F(AlertSheetsTest, StartsFromTheDraftAndEnablesOnAReadablePrice)
{
    velmo::TerminalModel& m = live();
    PriceAlertSheet above(m, "EURUSD", 1.2, std::nullopt, dismiss());
    EXPECT_EQ(above.title(), "Price Alert");
    EXPECT_EQ(above.op(), "above");
    EXPECT_EQ(above.priceText(), "1.20000");
    // The header shows EURUSD's current quote at the spec's five digits. GBPUSD has no quote, so
    // its header stays empty and its op starts as "above".
    EXPECT_EQ(above.headerPrice(), "1.08500");
    EXPECT_TRUE(above.saveButton()->isEnabled());

    PriceAlertSheet below(m, "EURUSD", 1.0, std::nullopt, dismiss());
    EXPECT_EQ(below.op(), "below");
    PriceAlertSheet noQuote(m, "GBPUSD", 0.5, std::nullopt, dismiss());
    EXPECT_EQ(noQuote.op(), "above");
    EXPECT_EQ(noQuote.headerPrice(), "");

    for (const char* text : {"0", "", "0.0"}) {
        SCOPED_TRACE(text);
        above.setPriceText(text);
        EXPECT_FALSE(above.saveButton()->isEnabled());
    }
    // Typed text is normalised in both the sheet and its field: the comma becomes a point and the
    // stray letter is dropped, which leaves a price that enables Save.
    above.setPriceText("1,25x");
    EXPECT_EQ(above.priceText(), "1.25");
    EXPECT_EQ(above.priceField()->text(), "1.25");
    EXPECT_TRUE(above.saveButton()->isEnabled());
}

TEST_F(AlertSheetsTest, SaveCreatesTheAlertAndCloses)
{
    velmo::TerminalModel& m = live();
    PriceAlertSheet sheet(m, "EURUSD", 1.2, std::nullopt, dismiss());
    sheet.save();
    // busy turns true at once, before the simulator answers, and clears only once the reply has
    // been handled and the sheet dismissed.
    EXPECT_TRUE(sheet.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 30000));
    EXPECT_FALSE(sheet.busy());
    const auto request = sim.lastRequest("/client/alerts");
    ASSERT_TRUE(request);
    // The body carries only symbol, op and price. The price is sent as the number parsed from
    // "1.20000", not as the text.
    EXPECT_EQ(request->json(), (nlohmann::json{{"symbol", "EURUSD"}, {"op", "above"}, {"price", 1.2}}));
    ASSERT_EQ(m.alerts().size(), 1u);
    EXPECT_EQ(m.alerts()[0].price, 1.2);
}

TEST_F(AlertSheetsTest, AServerErrorShowsInTheProblemLineAndReenables)
{
    velmo::TerminalModel& m = live();
    // The fault answers with status 200 and an error message. The sheet still treats it as a
    // refusal: it shows the message, keeps the typed price, re-enables Save and never dismisses.
    sim.setFault("/client/alerts", errorFault(200, "Too many alerts."));
    PriceAlertSheet sheet(m, "EURUSD", 1.2, std::nullopt, dismiss());
    sheet.setPriceText("1.3");
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 30000));
    EXPECT_EQ(sheet.problem(), QString("Too many alerts."));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    EXPECT_TRUE(sheet.saveButton()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.priceText(), "1.3");
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(m.alerts().empty());
}

TEST_F(AlertSheetsTest, AReplacementWhoseOldAlertStaysIsReportedAndTheSheetStays)
{
    velmo::TerminalModel& m = live({alertOn(41, "EURUSD", "above")});
    // Replacing makes the new alert first and then deletes the old one. Only the delete fails
    // here, so both alerts exist afterwards and the sheet stays open with its own message.
    sim.setFault("/client/alerts/41", errorFault(500, "Nope."));
    PriceAlertSheet sheet(m, "EURUSD", 1.2, m.alerts().front(), dismiss());
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 30000));
    EXPECT_EQ(sheet.problem(), QString("The old alert could not be removed."));
    EXPECT_EQ(dismissed, 0);
    ASSERT_EQ(m.alerts().size(), 2u);
    EXPECT_EQ(m.alerts()[0].id, 41);

    // A second save edits the alert just made, not the stuck one.
    sim.clearFaults();
    const std::int64_t made = m.alerts()[1].id;
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 30000));
    // Exactly one request to the new alert's path shows that the second save edited it rather than
    // alert 41 or a third new alert.
    EXPECT_EQ(sim.requestCount("/client/alerts/" + std::to_string(made)), 1u);
    ASSERT_EQ(m.alerts().size(), 2u);
    EXPECT_EQ(m.alerts()[0].id, 41);
}

TEST_F(AlertSheetsTest, ClosingMidRequestIsCleanAndTheAlertIsStillMade)
{
    velmo::TerminalModel& m = live();
    sim.setFault("/client/alerts", delayFault(150));
    auto sheet = std::make_unique<PriceAlertSheet>(m, "EURUSD", 1.2, std::nullopt, dismiss());
    sheet->save();
    // The sheet is destroyed while its delayed create is still running. The model still takes in
    // the alert, and the dismiss callback of the destroyed sheet never runs.
    sheet.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.alerts().size() == 1; }, 30000));
    roundTrip();
    EXPECT_EQ(dismissed, 0);
}

TEST_F(AlertSheetsTest, ListShowsOnlyWaitingAlertsOfTheSymbol)
{
    velmo::TerminalModel& m = live({alertOn(1, "EURUSD", "above"), alertOn(2, "EURUSD", "below"),
                                    alertOn(3, "EURUSD", "above", true), alertOn(4, "GBPUSD", "above")});
    int news = 0;
    // Alert 3 has fired and alert 4 is on GBPUSD, so only 1 and 2 are listed. The new-alert button
    // calls its own callback and does not dismiss.
    AlertsListSheet sheet(m, "EURUSD", [&] { ++news; }, dismiss());
    const auto items = sheet.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[1].id, 2);
    sheet.newButton()->click();
    EXPECT_EQ(news, 1);
    EXPECT_EQ(dismissed, 0);
}

// "New Alert" takes the footer's whole width, 18 pt in from either edge;
// pictures light and dark at scale 2 go to $VELMO_PNG_DIR when it is set.
TEST_F(AlertSheetsTest, NewAlertSpansTheFooter)
{
    velmo::TerminalModel& m = live({alertOn(1, "EURUSD", "above"), alertOn(2, "EURUSD", "below")});
    for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        AlertsListSheet sheet(m, "EURUSD", {}, dismiss());
        VLDesign::Env::palette.set(&sheet, palette);
        sheet.resize(sheet.sizeHint());
        sheet.show();
        QCoreApplication::processEvents();
        const QWidget* button = sheet.newButton();
        // Both the button's left edge and its right edge are checked in sheet coordinates, 18 pt
        // from the matching side of the sheet at its size hint.
        EXPECT_EQ(button->mapTo(&sheet, QPoint(0, 0)).x(), 18);
        EXPECT_EQ(button->mapTo(&sheet, QPoint(button->width(), 0)).x(), sheet.width() - 18);
        if (!velmo::test::picturesWanted())
            continue;
        EXPECT_TRUE(velmo::test::savePicture(
            velmo::test::renderPicture(sheet, palette.windowBackground()),
            QStringLiteral("alerts-list-%1.png").arg(palette.isDark() ? "dark" : "light")));
    }
}

TEST_F(AlertSheetsTest, DeleteRunsSpinnerRequestRefreshAndClosesAfterTheLast)
{
    velmo::TerminalModel& m = live({alertOn(7, "EURUSD", "above"), alertOn(8, "EURUSD", "below")});
    AlertsListSheet sheet(m, "EURUSD", {}, dismiss());
    // A baseline count of state requests, so the check after the delete sees exactly one refresh
    // caused by the delete.
    const std::size_t refreshes = requests("/client/state");

    sheet.remove(sheet.items()[0]);
    EXPECT_EQ(sheet.deletingID(), 7);
    // While alert 7's delete runs, the sheet ignores further removes. The check that alert 8's
    // path got no request confirms it.
    sheet.remove(sheet.items()[1]); // ignored while one runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.deletingID(); }, 30000));
    EXPECT_EQ(sim.lastRequest("/client/alerts/7")->method, "DELETE");
    EXPECT_EQ(requests("/client/alerts/8"), 0u);
    EXPECT_EQ(requests("/client/state"), refreshes + 1);
    EXPECT_EQ(sheet.items().size(), 1u);
    EXPECT_EQ(dismissed, 0);

    sheet.remove(sheet.items()[0]);
    // Deleting the last waiting alert of the symbol closes the sheet through dismiss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 30000));
    EXPECT_TRUE(sheet.items().empty());
}

// The refusal is shown under the rows, as the alerts tab shows it, until the
// next delete starts; the row stays and nothing is refreshed.
TEST_F(AlertSheetsTest, ARefusedDeleteKeepsTheRowAndSaysWhy)
{
    velmo::TerminalModel& m = live({alertOn(7, "EURUSD", "above")});
    // A refused delete leaves the row, sends no state refresh and keeps the message until the next
    // delete starts.
    sim.setFault("/client/alerts/7", errorFault(200, "Alert is locked."));
    AlertsListSheet sheet(m, "EURUSD", {}, dismiss());
    sheet.show();
    const std::size_t refreshes = requests("/client/state");
    sheet.remove(sheet.items()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.deletingID(); }, 30000));
    EXPECT_EQ(sheet.items().size(), 1u);
    EXPECT_EQ(requests("/client/state"), refreshes);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(sheet.problem(), QString("Alert is locked."));
    const auto shown = [&] {
        // The message counts as shown only when a visible label holds exactly that text.
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == "Alert is locked.")
                return true;
        return false;
    };
    EXPECT_TRUE(shown());
    if (velmo::test::picturesWanted()) {
        for (const VLDesign::Palette& palette : {VLDesign::Theme::light(), VLDesign::Theme::dark()}) {
            VLDesign::Env::palette.set(&sheet, palette);
            QCoreApplication::processEvents();
            sheet.resize(sheet.sizeHint());
            QCoreApplication::processEvents();
            EXPECT_TRUE(velmo::test::savePicture(
                velmo::test::renderPicture(sheet, palette.windowBackground()),
                QStringLiteral("alerts-list-refused-%1.png").arg(palette.isDark() ? "dark" : "light")));
        }
    }

    sim.clearFaults();
    // Holding the reply keeps the second delete running, so the test can see the old refusal
    // cleared when the delete starts rather than when it is answered.
    sim.holdReplies("/client/alerts/7");
    sheet.remove(sheet.items()[0]);
    EXPECT_FALSE(sheet.problem()) << "a new delete clears the old refusal";
    EXPECT_FALSE(shown());
    sim.releaseReplies("/client/alerts/7");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 30000));
    EXPECT_FALSE(sheet.problem());
}

TEST_F(AlertSheetsTest, ClosingTheListMidDeleteIsClean)
{
    velmo::TerminalModel& m = live({alertOn(7, "EURUSD", "above")});
    sim.setFault("/client/alerts/7", delayFault(150));
    auto sheet = std::make_unique<AlertsListSheet>(m, "EURUSD", std::function<void()>{}, dismiss());
    sheet->remove(sheet->items()[0]);
    // The list is destroyed while its delayed delete runs. The delete still lands in the model,
    // and the destroyed sheet's dismiss is never called.
    sheet.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.alerts().empty(); }, 30000));
    EXPECT_EQ(dismissed, 0);
}

TEST_F(AlertSheetsTest, AReplacementAnsweredAfterTheSessionEndedLeavesTheSheetAsItWas)
{
    velmo::TerminalModel& m = live({alertOn(41, "EURUSD", "above")});
    PriceAlertSheet sheet(m, "EURUSD", 1.2, m.alerts().front(), dismiss());
    sim.holdReplies("/client/alerts");
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/alerts") == 1; }, 30000));
    // Signing out between the request and its held reply makes the answer belong to an ended
    // session.
    m.signOut();
    sim.releaseReplies("/client/alerts");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, 30000));
    // The alert made belongs to the ended session: the sheet neither reports
    // on it nor takes it as the one a second save would edit.
    EXPECT_FALSE(sheet.problem());
    EXPECT_EQ(dismissed, 0);
    // No request to alert 41's path shows the sheet did not go on to delete the old alert once the
    // session had ended.
    EXPECT_EQ(sim.requestCount("/client/alerts/41"), 0u);
}
