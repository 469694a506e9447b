// The same session with the platform failing at every step: a refusal, a
// 500, maintenance, a dropped stream and a connection cut before the reply.
// Each failed action shows the platform's or the client's message and is
// sent once; the background loops recover without a word; the session goes on.
#include "TraderSession.h"

#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "bots/ui/FilesSheet.h"
#include "chart/pane/ChartPane.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartInteraction.h"
#include "design/VLModal.h"
#include "scripting/VeskLibrary.h"
#include "trading/AlertsTab.h"
#include "trading/OrderTicket.h"
#include "trading/TerminalPanel.h"
#include "trading/TicketBlocks.h"
#include "trading/detail/SheetControls.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace velmo::e2e {

namespace {

sim::Fault refusal(const std::string& message)
{
    sim::Fault fault;
    fault.error = message;
    return fault;
}

sim::Fault serverError()
{
    sim::Fault fault;
    fault.status = 500;
    return fault;
}

sim::Fault maintenance()
{
    sim::Fault fault;
    fault.maintenance = true;
    return fault;
}

// The platform acts on the request, then the connection breaks inside the
// reply's head: the client cannot know whether it happened.
sim::Fault cutBeforeReply()
{
    sim::Fault fault;
    fault.cutHeadAfterBytes = 12;
    return fault;
}

constexpr const char* kMaintenanceText = "The platform is under maintenance.";

} // namespace

class FaultySession : public TraderSession {
protected:
    // The one message shown now, or empty when none or several show.
    QString message() const
    {
        const QStringList shown = shownMessages();
        return shown.size() == 1 ? shown.first() : QString();
    }

    // Runs `action` under `fault` on `path`, expects `expected` (when empty,
    // any text but the one shown before) as the only message, the request sent exactly once and
    // (when live) still once after two more polls; clears the fault. Returns the message.
    QString failOnce(const std::string& path, sim::Fault fault, const std::function<void()>& action,
                     const QString& expected = {})
    {
        sim.setFault(path, std::move(fault));
        const std::size_t before = sent(path);
        const QString earlier = message();
        action();
        QString shown;
        EXPECT_TRUE(reached(
            [&] {
                shown = message();
                return !shown.isEmpty() && (expected.isEmpty() ? shown != earlier : shown == expected);
            },
            "the failure's message on " + path + (expected.isEmpty() ? "" : ": " + expected.toStdString())))
            << shownMessages().join(" | ").toStdString();
        EXPECT_EQ(sent(path), before + 1) << path << " is sent once";
        if (live()) {
            const std::size_t polls = sent("/client/state");
            EXPECT_TRUE(quietlyReached([&] { return sent("/client/state") >= polls + 2; },
                                       [&] { return sent(path) == before + 1; }, path + " is not sent again"));
        }
        sim.clearFault(path);
        return shown;
    }

    // A background loop's failure: the loop keeps asking (`path` seen
    // `requests` more times), nothing is shown, the face stays live.
    void failQuietly(const std::string& path, sim::Fault fault, std::size_t requests)
    {
        sim.setFault(path, std::move(fault));
        const std::size_t before = sent(path);
        EXPECT_TRUE(quietlyReached([&] { return sent(path) >= before + requests; },
                                   [&] { return shownMessages().isEmpty() && live(); },
                                   path + " fails in the background without a message"))
            << shownMessages().join(" | ").toStdString();
        sim.clearFault(path);
    }
};

TEST_F(FaultySession, ATradersSessionGoesOnThroughFaults)
{
    step("1 sign in");
    ASSERT_TRUE(reached([&] { return signIn() != nullptr; }, "the sign-in face"));
    // A failed broker search says why in the list, not as the sign-in's
    // problem; the next keystroke searches again.
    sim.setFault("/client/brokers", serverError());
    ASSERT_TRUE(type(signIn()->searchField(), QStringLiteral("velmo")));
    ASSERT_TRUE(quietlyReached([&] { return sent("/client/brokers") >= 1 && !signIn()->flow().searching(); },
                               [&] { return shownMessages().isEmpty(); }, "the failed search sets no problem"));
    EXPECT_TRUE(signIn()->brokerRows().empty());
    EXPECT_EQ(signIn()->listHint().toStdString(), "Simulated failure.") << "the platform's message";
    sim.clearFault("/client/brokers");
    ASSERT_NO_FATAL_FAILURE(searchBroker(QStringLiteral("velmo m"), QStringLiteral("Velmo Markets")));
    ASSERT_NO_FATAL_FAILURE(enterCredentials(QStringLiteral("5001234"), QStringLiteral("secret"), true));
    const auto pressSignIn = [&] { ASSERT_TRUE(click(signIn()->signInButton())); };
    failOnce("/client/login", refusal("Invalid login or password."), pressSignIn,
             QStringLiteral("Invalid login or password."));
    failOnce("/client/login", maintenance(), pressSignIn, QString::fromLatin1(kMaintenanceText));
    const QString cut = failOnce("/client/login", cutBeforeReply(), pressSignIn);
    EXPECT_FALSE(cut.isEmpty()) << "the client's own message for a broken connection";
    ASSERT_TRUE(signIn()) << "still signing in";
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey).has_value()) << "no token from a failed sign-in";
    pressSignIn();
    ASSERT_TRUE(reached([&] { return live() != nullptr; }, "the live face"));
    EXPECT_EQ(sent("/client/login"), 4u);

    step("1 background loops");
    // Polls fail with a 500, then with maintenance: nothing shows, then the figures come back.
    failQuietly("/client/state", serverError(), 2);
    failQuietly("/client/state", maintenance(), 2);
    ASSERT_TRUE(reached([&] { return stripShows(simState()["snapshot"]); }, "the strip's figures"));
    // The quote stream drops: the model reopens it without a message and quotes flow again.
    ASSERT_TRUE(reached([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) == 1; }, "the quote stream"));
    const std::size_t streams = sent(sim::SimPlatform::kQuoteStream);
    sim.closeStreams(sim::SimPlatform::kQuoteStream);
    ASSERT_TRUE(quietlyReached(
        [&] {
            return sent(sim::SimPlatform::kQuoteStream) > streams
                   && sim.openStreams(sim::SimPlatform::kQuoteStream) == 1;
        },
        [&] { return shownMessages().isEmpty(); }, "the quote stream reopens quietly"));
    // Then every reopened stream is cut inside its first event for a while:
    // the model keeps reopening it, still without a word.
    sim::Fault cutStream;
    cutStream.dropAfterBytes = 10;
    sim.setFault(sim::SimPlatform::kQuoteStream, cutStream);
    sim.closeStreams(sim::SimPlatform::kQuoteStream);
    failQuietly(sim::SimPlatform::kQuoteStream, cutStream, 3);
    // A stream asked for before the fault was cleared may still be cut: end
    // what is open and wait for one asked for since.
    const std::size_t healthy = sent(sim::SimPlatform::kQuoteStream);
    sim.closeStreams(sim::SimPlatform::kQuoteStream);
    ASSERT_TRUE(quietlyReached(
        [&] {
            return sent(sim::SimPlatform::kQuoteStream) > healthy
                   && sim.openStreams(sim::SimPlatform::kQuoteStream) == 1;
        },
        [&] { return shownMessages().isEmpty(); }, "the quote stream stays open again"));
    // The stream the simulator counts as open may still be a cut one on its way
    // out, or one the client has already left: the quote goes again until it lands.
    ASSERT_TRUE(reached(
        [&] {
            const auto it = app->model().quotes().find(QStringLiteral("EURUSD"));
            if (it != app->model().quotes().end() && it->bid == 1.0861)
                return true;
            sim.sendEvent(sim::SimPlatform::kQuoteStream, "quotes",
                          R"({"EURUSD":{"bid":1.0861,"ask":1.0862,"observed":true}})");
            return false;
        },
        "a quote after the drop reaches the terminal"));

    step("2 pick a symbol");
    // The chart's candle requests fail: it asks again on its own and shows nothing meanwhile.
    // With no bars of the new instrument there is nothing to ask the newest of, so the
    // asking again is the loop's full reload, every 60th pass: the passes are hurried here.
    ASSERT_TRUE(chartPane());
    chartPane()->setRefreshInterval(std::chrono::milliseconds(10));
    sim.setFault("/client/candles", serverError());
    const std::size_t candles = sent("/client/candles");
    ASSERT_NO_FATAL_FAILURE(pickInWatch(QStringLiteral("GBPUSD")));
    ASSERT_TRUE(quietlyReached([&] { return sent("/client/candles") >= candles + 2; },
                               [&] { return shownMessages().isEmpty(); }, "the chart retries quietly"));
    sim.clearFault("/client/candles");
    ASSERT_NO_FATAL_FAILURE(expectChartOf(QStringLiteral("GBPUSD")));
    chartPane()->setRefreshInterval(std::chrono::milliseconds(500));

    step("3 market order");
    ASSERT_NO_FATAL_FAILURE(openTicket());
    ASSERT_TRUE(click(ticket()->buyButton()));
    // With a comment of its own the order is told from another client's like it.
    ticket()->state().setCommentText(QStringLiteral("Breakout"));
    const auto send = [&] { ASSERT_TRUE(click(ticket()->sendButton())); };
    failOnce("/client/orders", refusal("Not enough money."), send, QStringLiteral("Not enough money."));
    failOnce("/client/orders", serverError(), send);
    ASSERT_TRUE(ticket()) << "the ticket stays open after a failure";
    EXPECT_EQ(newPositionId(QStringLiteral("GBPUSD")), 0);
    // The platform opens the position but the reply is lost: the client says
    // so and does not send again; the account shows the position, so the
    // ticket closes as a reply would close it and the window tells it.
    failOnce("/client/orders", cutBeforeReply(), send);
    const std::int64_t id = newPositionId(QStringLiteral("GBPUSD"));
    ASSERT_GT(id, 0) << "the platform opened the position";
    ASSERT_TRUE(reached([&] { return !ticket() && !findShown<OrderTicket>(); }, "the ticket closes"));
    EXPECT_TRUE(reached([&] { return message().contains(QStringLiteral("was placed")); }, "the window's notice"))
        << shownMessages().join(" | ").toStdString();
    ASSERT_NO_FATAL_FAILURE(expectPositionShown(id));
    EXPECT_EQ(sent("/client/orders"), 3u);
    ASSERT_TRUE(reached([&] { return shownMessages().isEmpty(); }, "the notice goes"));

    step("4 drag the stop loss");
    // The chart's notice stays three seconds in the program; here only as
    // long as the check needs.
    chartPane()->interaction()->commits().setNoticeDuration(std::chrono::milliseconds(400));
    const std::string positionPath = "/client/positions/" + std::to_string(id);
    failOnce(positionPath, refusal("Invalid stop loss."), [&] { EXPECT_TRUE(pullStopLoss(id, 60)); },
             QStringLiteral("Invalid stop loss."));
    EXPECT_FALSE(stopLossOf(id).has_value()) << "the refused line is not kept";
    const std::optional<double> sl = pullStopLoss(id, 80);
    ASSERT_TRUE(sl.has_value()) << "the trader pulls the line again";
    ASSERT_TRUE(reached([&] { return stopLossOf(id) == *sl; }, "the position carries the new stop loss"));
    EXPECT_EQ(sent(positionPath), 2u);

    step("5 price alert");
    const auto addAt = [&](const QString& price) { ASSERT_NO_FATAL_FAILURE(typeAlert(price)); };
    failOnce("/client/alerts", maintenance(), [&] { addAt(QStringLiteral("1.3")); },
             QString::fromLatin1(kMaintenanceText));
    EXPECT_EQ(alertIdAt(QStringLiteral("GBPUSD"), 1.3), 0);
    ASSERT_NO_FATAL_FAILURE(addAlert(QStringLiteral("1.3")));
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join(" | ").toStdString();
    const std::int64_t alertId = alertIdAt(QStringLiteral("GBPUSD"), 1.3);
    ASSERT_GT(alertId, 0);
    // A failed delete shows the platform's message; the row stays until it goes through.
    const std::string alertPath = "/client/alerts/" + std::to_string(alertId);
    failOnce(alertPath, refusal("Alert is locked."), [&] { ASSERT_NO_FATAL_FAILURE(deleteAlert(alertId)); },
             QStringLiteral("Alert is locked."));
    EXPECT_EQ(alertIdAt(QStringLiteral("GBPUSD"), 1.3), alertId) << "the alert stays after a failed delete";
    ASSERT_NO_FATAL_FAILURE(deleteAlert(alertId));
    ASSERT_TRUE(reached([&] { return alertIdAt(QStringLiteral("GBPUSD"), 1.3) == 0; }, "the alert leaves the tab"));
    EXPECT_EQ(sent(alertPath), 2u);

    step("6 script indicator");
    // The download fails: the library keeps the platform's message for the
    // chart's legend and nothing is fetched again until the trader asks.
    const std::string bytesPath = "/client/bots/bnd-rsi/bytes";
    sim.setFault(bytesPath, serverError());
    ASSERT_NO_FATAL_FAILURE(openFiles());
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Add to Chart")));
    ASSERT_TRUE(reached([&] { return VeskLibrary::shared().failures().contains(QStringLiteral("bnd-rsi")); },
                        "the failed download is kept for the legend"));
    const std::size_t pollsBefore = sent("/client/state");
    EXPECT_TRUE(quietlyReached([&] { return sent("/client/state") >= pollsBefore + 2; },
                               [&] { return sent(bytesPath) == 1; }, "the download is not repeated"));
    sim.clearFault(bytesPath);
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Remove from Chart")));
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Add to Chart")));
    ASSERT_NO_FATAL_FAILURE(closeFiles());
    ASSERT_TRUE(reached([&] { return scriptPlotShown(QStringLiteral("bnd-rsi")); },
                        "the indicator's plot on the chart"));
    EXPECT_EQ(sent(bytesPath), 2u);

    step("7 files sheet");
    ASSERT_NO_FATAL_FAILURE(openBotsTab());
    const std::string start = "/client/bot-instances/inst-2/start";
    failOnce(start, refusal("The bot limit is reached."),
             [&] { pressBotButton(QStringLiteral("Trend on euro"), QStringLiteral("Start")); },
             QStringLiteral("The bot limit is reached."));
    EXPECT_FALSE(simInstanceRunning("inst-2"));
    // The bot event stream drops: the store reopens it on its own.
    ASSERT_TRUE(reached([&] { return sim.openStreams(sim::SimPlatform::kBotStream) == 1; }, "the bot stream"));
    const std::size_t botStreams = sent(sim::SimPlatform::kBotStream);
    sim.closeStreams(sim::SimPlatform::kBotStream);
    ASSERT_TRUE(reached(
        [&] {
            return sent(sim::SimPlatform::kBotStream) > botStreams
                   && sim.openStreams(sim::SimPlatform::kBotStream) == 1;
        },
        "the bot stream reopens"));
    ASSERT_NO_FATAL_FAILURE(pressBotButton(QStringLiteral("Trend on euro"), QStringLiteral("Start")));
    ASSERT_TRUE(reached([&] { return simInstanceRunning("inst-2"); }, "the simulator runs the bot"));
    ASSERT_NO_FATAL_FAILURE(pressBotButton(QStringLiteral("Trend on euro"), QStringLiteral("Stop")));
    ASSERT_TRUE(reached([&] { return !simInstanceRunning("inst-2"); }, "the simulator stops the bot"));
    EXPECT_EQ(sent(start), 2u);
    QAbstractButton* indicatorsTab =
        findShown<QAbstractButton>([](QAbstractButton* b) { return b->text() == QStringLiteral("Indicators"); });
    ASSERT_TRUE(click(indicatorsTab));
    ASSERT_NO_FATAL_FAILURE(pressFilesButton(QStringLiteral("Remove from Chart")));
    ASSERT_NO_FATAL_FAILURE(closeFiles());

    step("8 close the position");
    const std::string closePath = "/client/positions/" + std::to_string(id) + "/close";
    failOnce(closePath, refusal("Trading is disabled for this symbol."), [&] { pressClose(id); },
             QStringLiteral("Trading is disabled for this symbol."));
    EXPECT_TRUE(hasPosition(id)) << "the row stays";
    // Closed on the platform, the reply lost: the message shows, nothing is
    // resent, and the next poll brings the platform's account.
    failOnce(closePath, cutBeforeReply(), [&] { pressClose(id); });
    ASSERT_TRUE(reached([&] { return !hasPosition(id); }, "the position leaves the trade table"));
    EXPECT_EQ(sent(closePath), 2u);
    ASSERT_NO_FATAL_FAILURE(expectDealToday(QStringLiteral("GBPUSD")));

    step("9 sign out");
    ASSERT_NO_FATAL_FAILURE(signOutFromChip());
}

} // namespace velmo::e2e
