// A trader's whole session, undisturbed: sign in through the broker search,
// watch a symbol on the chart, trade it from the ticket, set and delete an
// alert, put an uploaded indicator on the chart, start and stop a bot, close
// the trade and find it in today's history, sign out while another close is
// still on its way.
#include "TraderSession.h"

#include "ScriptIndicator.h"

#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "chart/model/ChartViewModel.h"
#include "scripting/VeskLibrary.h"
#include "core/Fmt.h"
#include "support/Await.h"
#include "support/InputMethod.h"
#include "trading/OrderEditorSheets.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicket.h"
#include "trading/TicketTextField.h"
#include "trading/detail/SheetControls.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace velmo::e2e {

TEST_F(TraderSession, ATradersSessionRunsThroughTheRealWindow)
{
    step("1 sign in");
    ASSERT_NO_FATAL_FAILURE(searchBroker(QStringLiteral("velmo"), QStringLiteral("Velmo Markets")));
    // The third argument turns on Keep Me Signed In, which the token check at the end of this step
    // depends on; the restart in step 6b also relies on it to sign in again without the form.
    ASSERT_NO_FATAL_FAILURE(enterCredentials(QStringLiteral("5001234"), QStringLiteral("secret"), true));
    ASSERT_TRUE(click(signIn()->signInButton()));
    ASSERT_TRUE(reached([&] { return live() != nullptr; }, "the live face"));
    // The count starts from this session's first request, so a second login sent by a retry or a
    // double click would fail the test here.
    EXPECT_EQ(sent("/client/login"), 1u);
    ASSERT_TRUE(reached([&] { return stripShows(simState()["snapshot"]); },
                        "the strip's figures from the simulator"));
    EXPECT_TRUE(Keychain::get(Keychain::tokenKey).has_value()) << "Keep Me Signed In stores the token";

    step("2 pick a symbol");
    ASSERT_NO_FATAL_FAILURE(pickInWatch(QStringLiteral("GBPUSD")));
    ASSERT_NO_FATAL_FAILURE(expectChartOf(QStringLiteral("GBPUSD")));

    step("2b indicators popover");
    ASSERT_NO_FATAL_FAILURE(openIndicators());
    // The same switch is pressed twice. The first press turns the SMA on and is checked on the
    // drawn chart. The second turns it off and is checked on the chart model's settings.
    ASSERT_NO_FATAL_FAILURE(pressIndicatorSwitch(&chart::IndicatorSettings::smaOn));
    ASSERT_TRUE(reached([&] { return smaLineShown(); }, "the SMA line on the chart"));
    ASSERT_NO_FATAL_FAILURE(pressIndicatorSwitch(&chart::IndicatorSettings::smaOn));
    ASSERT_TRUE(reached([&] { return !app->chart().indicators().smaOn; }, "the SMA switched off again"));
    ASSERT_NO_FATAL_FAILURE(closeIndicators());

    step("3 market order");
    // The order count is taken before the ticket opens. The later check is then relative and holds
    // whatever requests earlier steps or polls made.
    const auto ordersBefore = sent("/client/orders");
    ASSERT_NO_FATAL_FAILURE(openTicket());
    ASSERT_TRUE(click(ticket()->buyButton()));
    ASSERT_TRUE(click(ticket()->sendButton()));
    // Both the test's ticket accessor and the search of shown widgets must come up empty, so a
    // ticket that is hidden but still referenced does not pass.
    ASSERT_TRUE(reached([&] { return ticket() == nullptr && !findShown<OrderTicket>(); },
                        "the ticket closes after a successful send"));
    EXPECT_EQ(sent("/client/orders"), ordersBefore + 1);
    // The next assertion treats a non-positive id as no new GBPUSD position in the simulator, and
    // dumps the simulator's positions to help diagnose it.
    const std::int64_t id = newPositionId(QStringLiteral("GBPUSD"));
    ASSERT_GT(id, 0) << "the simulator holds the new position: " << simState()["positions"].dump();
    ASSERT_NO_FATAL_FAILURE(expectPositionShown(id));

    step("4 drag the stop loss");
    const std::string positionPath = "/client/positions/" + std::to_string(id);
    // An empty result means the drag produced no stop loss, and the whole step stops there.
    const std::optional<double> sl = pullStopLoss(id, 60);
    ASSERT_TRUE(sl.has_value());
    // The simulator records a request's body after the request itself.
    ASSERT_TRUE(reached(
        [&] {
            const auto request = sim.lastRequest(positionPath);
            return request && request->json().is_object();
        },
        "the chart commits the stop loss"));
    // The request is read again after the wait, so its method and body come from the request that
    // passed the wait.
    const auto patch = sim.lastRequest(positionPath);
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->method, "PATCH");
    const nlohmann::json body = patch->json();
    ASSERT_TRUE(body.is_object()) << patch->body;
    // The default of 0.0 makes a missing "sl" key fail the check. Exact equality expects the chart
    // to send the same double it reports.
    EXPECT_EQ(body.value("sl", 0.0), *sl) << patch->body;
    ASSERT_TRUE(reached([&] { return stopLossOf(id) == *sl; }, "the position carries the new stop loss"));
    const std::size_t polls = sent("/client/state");
    // The wait lasts until two more state polls have gone out, which gives any duplicate PATCH
    // time to arrive. Meanwhile the position path must have been hit exactly once.
    EXPECT_TRUE(quietlyReached([&] { return sent("/client/state") >= polls + 2; },
                               [&] { return sent(positionPath) == 1; }, "exactly one PATCH"));

    step("4b type a stop loss in Arabic-Indic digits");
    // Under the dragged stop, typed as an Arabic input method sends it ("١٫٢٦١٥٠").
    const QString stopText = Fmt::price(*sl - 0.001, 5);
    QString arabicStop;
    for (const QChar c : stopText)
        arabicStop += c == u'.' ? QChar(0x066B) : QChar(0x0660 + (c.unicode() - u'0'));
    ASSERT_NO_FATAL_FAILURE(pressModify(id));
    ModifySheet* modify = nullptr;
    ASSERT_TRUE(reached([&] { return (modify = findShown<ModifySheet>()) != nullptr; }, "the Modify sheet"));
    QLineEdit* slEntry = modify->slField()->entry();
    ASSERT_TRUE(click(slEntry));
    // Select-all followed by Backspace empties the field first, so the committed text replaces the
    // dragged value instead of being appended to it.
    QTest::keyClick(slEntry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(slEntry, Qt::Key_Backspace);
    // The text arrives as an input-method commit rather than as key presses, as an Arabic keyboard
    // would deliver it.
    velmo::test::commitText(slEntry, arabicStop);
    // The sheet's state keeps the Arabic-Indic digits but turns the Arabic separator into '.'.
    EXPECT_EQ(modify->state().slText(), QString(arabicStop).replace(QChar(0x066B), u'.'));
    ASSERT_TRUE(click(modify->saveButton()));
    ASSERT_TRUE(reached(
        [&] {
            const auto request = sim.lastRequest(positionPath);
            // A count of 2 means the drag's PATCH plus this save.
            return sent(positionPath) == 2 && request && request->json().is_object();
        },
        "the sheet saves the stop loss"));
    const nlohmann::json typedBody = sim.lastRequest(positionPath)->json();
    ASSERT_TRUE(typedBody["sl"].is_number()) << typedBody.dump();
    // The C locale reads only ASCII digits, so this passes only if the app turned the Arabic-Indic
    // digits into a plain number before sending.
    EXPECT_DOUBLE_EQ(typedBody["sl"].get<double>(), QLocale::c().toDouble(stopText)) << typedBody.dump();
    ASSERT_TRUE(reached([&] { return findShown<ModifySheet>() == nullptr; }, "the Modify sheet closes"));
    ASSERT_TRUE(reached([&] { return stopLossOf(id) == QLocale::c().toDouble(stopText); },
                        "the position carries the typed stop loss"));

    step("5 price alert");
    ASSERT_NO_FATAL_FAILURE(addAlert(QStringLiteral("1.3")));
    // An id of 0 means no alert at that symbol and price, which is also how the removal is
    // detected below.
    const std::int64_t alertId = alertIdAt(QStringLiteral("GBPUSD"), 1.3);
    ASSERT_GT(alertId, 0);
    ASSERT_NO_FATAL_FAILURE(deleteAlert(alertId));
    ASSERT_TRUE(reached([&] { return alertIdAt(QStringLiteral("GBPUSD"), 1.3) == 0; }, "the alert leaves the tab"));
    // The alert's own path must be requested exactly once, which rules out a repeated delete.
    EXPECT_EQ(sent("/client/alerts/" + std::to_string(alertId)), 1u);

    step("6 script indicator");
    ASSERT_NO_FATAL_FAILURE(openFiles());
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Add to Chart")));
    ASSERT_TRUE(reached([&] { return filesButton(QStringLiteral("Remove from Chart")); },
                        "the row offers removal"));
    // Adding the indicator fetched its bundle bytes once.
    EXPECT_EQ(sent("/client/bots/bnd-rsi/bytes"), 1u);

    step("6a add a file through the chooser");
    const QString bundlePath = dir.filePath(QStringLiteral("close-plot.vli"));
    {
        QFile out(bundlePath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string bytes = closePlotBundle();
        out.write(bytes.data(), qint64(bytes.size()));
    }
    const std::size_t uploads = sim.requestCount("POST", "/client/bots");
    ASSERT_NO_FATAL_FAILURE(addFileThroughChooser(bundlePath));
    ASSERT_TRUE(reached([&] { return sim.requestCount("POST", "/client/bots") == uploads + 1; },
                        "the chosen file is uploaded"));
    // The name is read from the last bundle the simulator holds, which is the just-uploaded one
    // only if uploads are appended.
    const QString uploaded = QString::fromStdString(sim.bots()["bundles"].back().value("name", ""));
    ASSERT_TRUE(reached(
        [&] {
            // The label must sit inside the files sheet, so the same text shown elsewhere does not
            // count.
            return findShown<QLabel>([&](QLabel* l) { return l->text() == uploaded && files()->isAncestorOf(l); });
        },
        "the uploaded file's row"));
    ASSERT_NO_FATAL_FAILURE(closeFiles());
    ASSERT_TRUE(reached([&] { return scriptPlotShown(QStringLiteral("bnd-rsi")); },
                        "the indicator's plot on the chart"));

    step("6b quit and start again");
    const std::size_t listings = sent("/client/bots");
    ASSERT_NO_FATAL_FAILURE(restartTerminal());
    // Kept signed in: the terminal signs in again by itself.
    ASSERT_TRUE(reached([&] { return live() != nullptr && !app->chart().candles().empty(); }, "the live face"));
    // The plot must come back while the files sheet stays closed throughout. That shows the
    // indicator is restored at startup, not by opening the sheet.
    ASSERT_TRUE(quietlyReached([&] { return scriptPlotShown(QStringLiteral("bnd-rsi")); },
                               [&] { return files() == nullptr; },
                               "the indicator's plot on the chart without the files sheet"));
    // A fresh listing of bots after the restart shows the terminal asked the platform again
    // instead of only reusing what it had before.
    EXPECT_GT(sent("/client/bots"), listings);

    step("7 files sheet");
    ASSERT_NO_FATAL_FAILURE(openBotsTab());
    ASSERT_NO_FATAL_FAILURE(pressBotButton(QStringLiteral("Trend on euro"), QStringLiteral("Start")));
    // The simulator's own instance state is checked first, then the row's button, so both the
    // platform and the window must agree.
    ASSERT_TRUE(reached([&] { return simInstanceRunning("inst-2"); }, "the simulator runs the bot"));
    ASSERT_TRUE(reached([&] { return botButton(QStringLiteral("Trend on euro"), QStringLiteral("Stop")); },
                        "the row offers Stop"));
    ASSERT_NO_FATAL_FAILURE(pressBotButton(QStringLiteral("Trend on euro"), QStringLiteral("Stop")));
    ASSERT_TRUE(reached([&] { return !simInstanceRunning("inst-2"); }, "the simulator stops the bot"));
    ASSERT_TRUE(reached([&] { return botButton(QStringLiteral("Trend on euro"), QStringLiteral("Start")); },
                        "the row offers Start again"));
    EXPECT_EQ(sent("/client/bot-instances/inst-2/start"), 1u);
    EXPECT_EQ(sent("/client/bot-instances/inst-2/stop"), 1u);
    // The indicator comes off the chart again.
    QAbstractButton* indicatorsTab =
        findShown<QAbstractButton>([](QAbstractButton* b) { return b->text() == QStringLiteral("Indicators"); });
    ASSERT_TRUE(click(indicatorsTab));
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Remove from Chart")));
    // The plot must leave the shared script library's plots, not just the drawn chart.
    ASSERT_TRUE(reached([&] { return !VeskLibrary::shared().plots().contains(QStringLiteral("bnd-rsi")); },
                        "the indicator's plot leaves the chart"));
    ASSERT_NO_FATAL_FAILURE(closeFiles());

    step("8 close the position");
    ASSERT_NO_FATAL_FAILURE(pressClose(id));
    ASSERT_TRUE(reached([&] { return !hasPosition(id); }, "the position leaves the trade table"));
    EXPECT_EQ(sent("/client/positions/" + std::to_string(id) + "/close"), 1u);
    // The closed trade must appear among today's deals for the same symbol.
    ASSERT_NO_FATAL_FAILURE(expectDealToday(QStringLiteral("GBPUSD")));

    step("8b press Close as a poll takes the row above away");
    ASSERT_NO_FATAL_FAILURE(pressCloseAsTheRowAboveGoes(42001, 42002, 42003));

    step("9 sign out with a close in flight");
    // The platform closes the other position at once but its reply is slow;
    // the trader signs out before it comes.
    const std::int64_t other = 41001;
    // This position must already be open in the simulator before its close is held.
    ASSERT_TRUE(hasPosition(other));
    const std::string closePath = "/client/positions/" + std::to_string(other) + "/close";
    // Holding the replies keeps the close in flight. The wait that follows counts only the
    // request's arrival, not an answer.
    sim.holdReplies(closePath);
    ASSERT_NO_FATAL_FAILURE(pressClose(other));
    ASSERT_TRUE(reached([&] { return sent(closePath) == 1; }, "the platform carries out the close"));
    ASSERT_NO_FATAL_FAILURE(signOutFromChip());
    // The reply is released only after sign-out, so it reaches a model that has already left the
    // session.
    sim.releaseReplies(closePath);
    // This counts replies written by the simulator, which is what the brokers call below is
    // ordered after.
    ASSERT_TRUE(reached([&] { return sim.repliesSent(closePath) == 1; }, "the close's reply goes out"));
    // Answered after the close's reply was written, so that reply has been handled.
    test::await(app->model().api().brokers(QStringLiteral("velmo"), 1));
    EXPECT_TRUE(signIn() != nullptr) << "the sign-in face stays";
    EXPECT_EQ(app->model().phase(), TerminalModel::Phase::signedOut);
    EXPECT_FALSE(app->model().session());
    EXPECT_FALSE(app->model().account());
    // Positions and history must both be empty, which shows the late close reply did not refill
    // them after sign-out.
    EXPECT_TRUE(app->model().positions().empty());
    EXPECT_TRUE(app->model().history().empty());
    // The stored session key must stay absent even though the reply came back after sign-out.
    EXPECT_FALSE(defaults->contains(TerminalModel::sessionKey)) << "the late reply saves no session";
    // The close was in flight as the session ended: the window says it is in doubt, nothing more.
    EXPECT_EQ(shownMessages(), QStringList{"The close of Buy 0.1 EURUSD was sent and its outcome is not known yet."});
}

} // namespace velmo::e2e
