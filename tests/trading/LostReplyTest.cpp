// A trading request whose reply is lost: a time-out, a connection cut after
// the request, a gateway's page. The sheet looks at the account before it is
// ready again: what the account shows ends the sheet as a reply would and is
// told as a notice; what it does not show yet is never called not done, and
// the account is watched for it.
#include "TicketTestSupport.h"

#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "core/UrlRequest.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"
#include "support/HeardAccessibility.h"
#include "support/Pictures.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicket.h"
#include "trading/SheetDismissal.h"
#include "trading/TerminalPanel.h"
#include "trading/TicketBlocks.h"
#include "trading/detail/SheetControls.h"
#include "trading/OrderTicketModel.h"
#include "trading/TradeTable.h"

#include <QApplication>
#include <QSignalSpy>
#include <QUuid>

using namespace velmo;
using nlohmann::json;

namespace {

constexpr const char* kOrders = "/client/orders";

sim::Fault cutAfterRequest()
{
    sim::Fault f;
    f.cutHeadAfterBytes = 5;
    return f;
}

sim::Fault gatewayPage(bool afterHandling)
{
    sim::Fault f = velmo::test::bodyFault(502, "<html><body><h1>502 Bad Gateway</h1></body></html>");
    f.afterHandling = afterHandling;
    return f;
}

// A gateway that gives up before passing the order on; the platform places it later.
sim::Fault lateGateway()
{
    sim::Fault f = sim::Fault::gatewayPage(504);
    f.landsLate = true;
    return f;
}

TradeIntent placing(double volume) { return {evidence::order("buy", volume, "EURUSD"), TradeAct::place, {}}; }

// The ticket's comment: a record that carries it is the order, not one only like it.
const QString kLostReplyComment = QStringLiteral("Swing");

class LostReply : public velmo::test::TicketTest {
protected:
    void SetUp() override
    {
        TicketTest::SetUp();
        listen();
    }

    void TearDown() override
    {
        sim.releaseReplies(kOrders);
        sim.setPendingFillsAtOnce(false);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        TicketTest::TearDown();
    }

    // Collects the notices the model tells from now on.
    void listen()
    {
        QObject::connect(&model->tradeWatch(), &TradeWatch::told, [this](const QString& text) { told.append(text); });
    }

    std::size_t simPositions() const { return sim.accountState()["positions"].size(); }

    // Waits until the sheet's request has ended, whatever it found.
    template <class Sheet>
    bool ended(const Sheet& sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.busy(); }, 30000);
    }

    // A new order ticket in a window, closing when it asks to.
    OrderTicket* presentTicket(QWidget& window)
    {
        window.resize(1460, 920);
        auto* ticket = new OrderTicket(*model, "EURUSD", std::nullopt);
        ticket->state().setCommentText(kLostReplyComment);
        VLDesign::VLScrim::present(&window, closingOnRequest(ticket));
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? ticket : nullptr;
    }

    static bool closed(const QPointer<OrderTicket>& ticket)
    {
        return !ticket || !VLDesign::VLScrim::of(ticket) || VLDesign::VLScrim::of(ticket)->isDismissing();
    }

    QStringList told;
};

TEST_F(LostReply, TheTicketEndsAsAReplyWouldWhenTheAccountShowsTheOrder)
{
    struct Row {
        const char* name;
        std::function<void(sim::SimPlatform&)> fault;
        bool placed;
    };
    const Row rows[] = {
        {"a reply held past the time-out",
         [](sim::SimPlatform& s) {
             url::setIdleTimeoutMs(300);
             s.holdReplies(kOrders);
         },
         true},
        {"a connection cut after the request", [](sim::SimPlatform& s) { s.setFault(kOrders, cutAfterRequest()); },
         true},
        {"a gateway page over a placed order", [](sim::SimPlatform& s) { s.setFault(kOrders, gatewayPage(true)); },
         true},
        {"a gateway page the platform never saw", [](sim::SimPlatform& s) { s.setFault(kOrders, gatewayPage(false)); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        sim.releaseReplies(kOrders);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        sim.clearRequests();
        told.clear();
        const std::size_t before = simPositions();
        OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
        ticket.configure();
        ticket.setCommentText(kLostReplyComment);
        const TradeIntent intent = placing(ticket.volume());
        QStringList shown;
        QObject::connect(&ticket, &TicketRequestState::problemChanged, [&] {
            if (ticket.problem())
                shown.append(*ticket.problem());
        });
        QSignalSpy dismissed(&ticket, &TicketRequestState::dismissRequested);
        row.fault(sim);
        ticket.submit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000));
        // A press while the outcome is open sends nothing more.
        EXPECT_FALSE(ticket.sendEnabled());
        ticket.submit();
        ASSERT_TRUE(ended(ticket));
        EXPECT_EQ(sim.requestCount(kOrders), 1u);
        EXPECT_EQ(shown.front(), tradetext::checking(intent)) << "said at once, before the account was read";
        if (row.placed) {
            EXPECT_EQ(dismissed.count(), 1) << "the sheet closes, not left with Send armed";
            EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
            EXPECT_EQ(simPositions(), before + 1) << "one order, not two";
            EXPECT_EQ(model->positions().size(), before + 1) << "the account shows it";
        } else {
            EXPECT_EQ(ticket.problem(), tradetext::notYet(intent)) << "never 'was not placed'";
            EXPECT_EQ(dismissed.count(), 0);
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(ticket.sendEnabled());
            EXPECT_EQ(simPositions(), before);
            // Sending the same order again asks first.
            sim.clearFaults();
            ticket.submit();
            EXPECT_EQ(ticket.resendQuestion(), tradetext::sendAnother(intent.what));
            ticket.answerResend(true);
            ASSERT_TRUE(ended(ticket));
            EXPECT_EQ(simPositions(), before + 1);
            EXPECT_EQ(dismissed.count(), 1);
            // The watch asks about the state the reply installed once the reply took its own.
            QCoreApplication::sendPostedEvents(&model->tradeWatch());
            EXPECT_TRUE(model->tradeWatch().watching(TradeAct::place, intent.what));
            EXPECT_TRUE(told.isEmpty()) << "the second order is not taken for the first";
        }
    }
}

// The gateway answers 504 without passing the order on; the platform places
// it later all the same. The ticket says what it knows, asks before a second
// order, and tells the first one when the account shows it.
TEST_F(LostReply, AnOrderPlacedLateIsToldAndASecondOneIsAskedFor)
{
    QWidget window;
    const QPointer<OrderTicket> ticket = presentTicket(window);
    ASSERT_TRUE(ticket);
    const std::size_t before = simPositions();
    const TradeIntent intent = placing(ticket->state().volume());
    sim.setFault(kOrders, lateGateway());
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(ticket->state()));
    EXPECT_EQ(ticket->problemLine()->text(), tradetext::notYet(intent));
    EXPECT_TRUE(ticket->sendButton()->isEnabled());

    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(ticket->resendQuestion());
    EXPECT_EQ(ticket->state().resendQuestion(), tradetext::sendAnother(intent.what));
    QTest::mouseClick(ticket->resendQuestion()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(ticket->state().resendQuestion());
    EXPECT_EQ(sim.requestCount(kOrders), 1u) << "no second order without a yes";

    sim.landLate(kOrders);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(kOrders) == 1; }, 30000));
    velmo::test::await(model->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(ticket); }, 30000)) << "found: the ticket ends as a reply ends it";
    EXPECT_EQ(told, QStringList{tradetext::afterAll(intent)});
    EXPECT_EQ(simPositions(), before + 1);
}

// Only the order the trader sent counts: not a bot's look-alike, not another
// client's order with another comment; a pending order counts as its fill.
TEST_F(LostReply, OnlyTheOrderSentCountsAsPlaced)
{
    const json botsMarks = {{"botInstanceId", "grid-1"}, {"magic", 7}, {"comment", "hedge"}};
    struct Row {
        const char* name;
        std::function<void(OrderTicketModel&)> setUp;
        // Done by another client right after the press; none for none.
        std::optional<json> elsewhere;
        bool placed;
        // The ticket's comment; an empty one sends none.
        QString comment = "hedge";
        // Not placed, but told as only like it: nothing tells the order from another client's.
        bool likeOnly = false;
    };
    const auto market = [this](OrderTicketModel&) { sim.setFault(kOrders, sim::Fault::gatewayPage(504)); };
    const Row rows[] = {
        {"a bot's look-alike", market, botsMarks, false},
        {"a bot's, known by its instance id alone", market, json{{"botInstanceId", "grid-1"}, {"comment", "hedge"}},
         false},
        {"a bot's, known by its magic alone", market, json{{"magic", 31}, {"comment", "hedge"}}, false},
        {"another client's with another comment", market, json{{"comment", "scalp"}}, false},
        {"another client's with a comment, none sent", market, json{{"comment", "copy #7781"}}, false, ""},
        {"another client's without a comment, none sent", market, json::object(), false, "", true},
        {"a buy stop filled while its reply was held",
         [this](OrderTicketModel& t) {
             t.setPending(true);
             t.setPendKind("stop");
             t.setPriceText("1.0860");
             sim.setPendingFillsAtOnce(true);
             url::setIdleTimeoutMs(300);
             sim.holdReplies(kOrders);
         },
         std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A run of its own: the watch of the row before, or what it left in doubt for its
        // next run, would ask before this order goes.
        forgetKept();
        velmo::test::install(signedInModel(), velmo::test::state(sim.accountState()));
        told.clear();
        listen();
        OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
        ticket.configure();
        ticket.setCommentText(row.comment);
        const TradeIntent intent = placing(ticket.volume());
        QSignalSpy dismissed(&ticket, &TicketRequestState::dismissRequested);
        row.setUp(ticket);
        ticket.submit();
        if (row.elsewhere) {
            json position = *row.elsewhere;
            position.update(json{{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", ticket.volume()}});
            sim.openPositionAs(position);
        }
        ASSERT_TRUE(ended(ticket));
        if (row.placed) {
            EXPECT_EQ(dismissed.count(), 1);
            EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
            EXPECT_TRUE(model->pending().empty());
        } else {
            EXPECT_EQ(ticket.problem(), row.likeOnly ? tradetext::alike(intent, false) : tradetext::notYet(intent));
            EXPECT_EQ(dismissed.count(), 0);
            EXPECT_TRUE(told.isEmpty());
        }
        sim.clearFaults();
        sim.releaseReplies(kOrders);
        sim.setPendingFillsAtOnce(false);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
    }
}

// An edit lost at a gateway is saved only when the account shows every field
// it carries; one the account showed already before the press may have been
// saved, never was.
TEST_F(LostReply, AnEditIsSavedOnlyWhenTheAccountShowsEveryFieldItCarries)
{
    holdOneOfEach();
    // Both take profit at 1.09: a ladder from there changes the ladder alone.
    json held = sim.accountState();
    held["positions"][0]["tp"] = 1.09;
    held["pending"][0]["tp"] = 1.09;
    sim.setAccountState(held);
    velmo::test::install(*model, velmo::test::state(held));
    struct Row {
        const char* name;
        bool pending;
        std::function<void(OrderSheetState&)> edit;
        bool unchanged;
    };
    const auto ladder = [](OrderSheetState& s) {
        s.ladder().setRows({{QUuid::createUuid(), "1.0900", "0.05"}, {QUuid::createUuid(), "1.0950", "0.05"}});
        s.ladder().setOn(true);
    };
    const Row rows[] = {
        {"the trailing stop only", false,
         [](OrderSheetState& s) { static_cast<PositionEditorModel&>(s).setTrailText("0.0020"); }, false},
        {"the take-profit ladder only", false, ladder, false},
        {"the comment only", false, [](OrderSheetState& s) { s.setCommentText("rate decision"); }, false},
        {"nothing at all", false, [](OrderSheetState&) {}, true},
        {"an order's ladder only", true, ladder, false},
        {"an order's comment only", true, [](OrderSheetState& s) { s.setCommentText("rate decision"); }, false},
    };
    const json account = sim.accountState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        told.clear();
        const std::string path = row.pending ? "/client/pending/41" : "/client/positions/31";
        sim.setFault(path, sim::Fault::gatewayPage(504));
        std::unique_ptr<OrderSheetState> editor;
        QString what;
        if (row.pending) {
            auto sheet = std::make_unique<PendingEditorModel>(*model, model->pending().front());
            sheet->start();
            what = "The change to " + evidence::pendingOrder(sheet->opened());
            editor = std::move(sheet);
        } else {
            auto sheet = std::make_unique<PositionEditorModel>(*model, model->positions().front());
            sheet->start();
            what = "The change to Buy 0.5 EURUSD";
            editor = std::move(sheet);
        }
        row.edit(*editor);
        QSignalSpy dismissed(editor.get(), &TicketRequestState::dismissRequested);
        if (row.pending)
            static_cast<PendingEditorModel&>(*editor).save();
        else
            static_cast<PositionEditorModel&>(*editor).save();
        ASSERT_TRUE(ended(*editor));
        EXPECT_EQ(sim.requestCount("PATCH", path), 1u) << "sent, and never seen by the platform";
        const TradeIntent intent{what, TradeAct::save, {}};
        if (row.unchanged) {
            EXPECT_EQ(told, QStringList{tradetext::mayHave(intent)});
            EXPECT_EQ(dismissed.count(), 1);
        } else {
            EXPECT_EQ(editor->problem(), tradetext::notYet(intent)) << "never 'was saved'";
            EXPECT_TRUE(told.isEmpty());
            EXPECT_EQ(dismissed.count(), 0);
        }
        EXPECT_EQ(sim.accountState(), account);
        sim.clearFaults();
        sim.clearRequests();
        // Each row's edit on its own: the one before is no like request in doubt for it.
        for (const Doubt& doubt : model->requestsInDoubt().of(AccountKey::of(*model->session())))
            model->requestsInDoubt().settle(doubt.id);
    }
}

TEST_F(LostReply, WhileTheAccountCannotBeReadSendStaysOffUntilItCan)
{
    const std::size_t before = simPositions();
    OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
    ticket.configure();
    ticket.setCommentText(kLostReplyComment);
    ticket.setPending(true);
    ticket.setPriceText("1.0500");
    const TradeIntent intent = placing(ticket.volume());
    QSignalSpy dismissed(&ticket, &TicketRequestState::dismissRequested);
    sim.setFault(kOrders, cutAfterRequest());
    sim.setFault(velmo::test::kStatePath, velmo::test::errorFault(500, "Busy."));
    ticket.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticket.problem() == tradetext::unknown(intent); }, 30000));
    QTest::qWait(200);
    EXPECT_TRUE(ticket.busy());
    EXPECT_FALSE(ticket.sendEnabled()) << "the order may be there: no second one yet";
    ticket.submit();
    EXPECT_EQ(sim.requestCount(kOrders), 1u);

    // The account can be read again: the next state the poll brings decides.
    sim.clearFaults();
    velmo::test::await(model->refresh());
    ASSERT_TRUE(ended(ticket));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
    EXPECT_EQ(model->pending().size(), sim.accountState()["pending"].size());
    EXPECT_EQ(simPositions(), before);
}

TEST_F(LostReply, TheEditorsAndARowsCloseCheckTheAccountToo)
{
    holdOneOfEach();
    const Position position = model->positions().front();
    const PendingOrder order = model->pending().front();

    // Closing part of a position through a cut connection: it was closed.
    {
        PositionEditorModel editor(*model, position);
        QSignalSpy dismissed(&editor, &TicketRequestState::dismissRequested);
        sim.setFault("/client/positions/31/close", cutAfterRequest());
        editor.close(0.2);
        ASSERT_TRUE(ended(editor));
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_EQ(told, QStringList{tradetext::tookEffect({"0.2 of Buy 0.5 EURUSD", TradeAct::close, {}})});
        EXPECT_EQ(sim.requestCount("/client/positions/31/close"), 1u);
        EXPECT_NEAR(model->positions().front().volume, 0.3, 1e-9);
    }
    // Saving an order's price, the gateway's page in front: not saved yet.
    {
        told.clear();
        PendingEditorModel editor(*model, order);
        sim.clearFaults();
        sim.setFault("/client/pending/41", gatewayPage(false));
        editor.setPriceText("1.0400");
        editor.save();
        ASSERT_TRUE(ended(editor));
        EXPECT_EQ(editor.problem(),
                  tradetext::notYet({"The change to the Buy limit 0.1 EURUSD order", TradeAct::save, {}}));
        EXPECT_TRUE(editor.saveEnabled());
        EXPECT_TRUE(told.isEmpty());
    }
    // A row's Close, the reply lost: the line goes and the notice says it was closed.
    {
        told.clear();
        sim.clearFaults();
        sim.setFault("/client/positions/31/close", gatewayPage(true));
        TradeTable table(*model, {}, {}, {});
        QStringList said;
        QObject::connect(&table, &TradeTable::actionFailed, [&](const QString& text) { said.append(text); });
        QSignalSpy settled(&table, &TradeTable::actionSettled);
        table.closePosition(31);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() == 1; }, 30000));
        const TradeIntent intent{"Buy 0.3 EURUSD", TradeAct::close, {}};
        EXPECT_EQ(said, QStringList{tradetext::checking(intent)});
        EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
        EXPECT_TRUE(model->positions().empty());
    }
}

// The watch is bounded: when its time is up nothing more is told and the
// same order goes without a question.
TEST_F(LostReply, TheWatchEndsWithItsTime)
{
    baseTiming.lostReplyWatchMs = 300;
    velmo::test::install(signedInModel(), velmo::test::state(sim.accountState()));
    told.clear();
    listen();
    sim.clearRequests();
    QSignalSpy over(&model->tradeWatch(), &TradeWatch::ended);
    OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
    ticket.configure();
    const QString what = placing(ticket.volume()).what;
    sim.setFault(kOrders, gatewayPage(false));
    ticket.submit();
    ASSERT_TRUE(ended(ticket));
    EXPECT_EQ(ticket.problem(), tradetext::notYet(placing(ticket.volume())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return over.count() == 1; }, 30000));
    EXPECT_FALSE(over.front().at(1).toBool()) << "ended unshown";
    EXPECT_FALSE(model->tradeWatch().watching(TradeAct::place, what));
    EXPECT_TRUE(model->requestsInDoubt().empty());
    EXPECT_TRUE(told.isEmpty());
    sim.clearFaults();
    ticket.submit();
    EXPECT_FALSE(ticket.resendQuestion());
    ASSERT_TRUE(ended(ticket));
    EXPECT_EQ(sim.requestCount(kOrders), 2u);
}

// Each outcome line is named by its text and announces itself as it shows:
// the ticket's problem line, and the trade panel's line under its tabs.
TEST_F(LostReply, OutcomeLinesAreNamedByTheirTextAndAnnounced)
{
    velmo::test::HeardAccessibility heard;
    ASSERT_TRUE(heard.listening());
    const auto named = [](QWidget* line) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(line);
        return read ? read->text(QAccessible::Name) : QString();
    };
    {
        QWidget window;
        const QPointer<OrderTicket> ticket = presentTicket(window);
        ASSERT_TRUE(ticket);
        const TradeIntent intent = placing(ticket->state().volume());
        sim.setFault(kOrders, gatewayPage(false));
        QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(settle(ticket->state()));
        TicketProblem* line = ticket->problemLine();
        EXPECT_EQ(named(line), tradetext::notYet(intent));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->role(), QAccessible::AlertMessage);
        EXPECT_EQ(heard.alerts(line), (QStringList{tradetext::checking(intent), tradetext::notYet(intent)}));
    }
    {
        holdOneOfEach();
        sim.clearFaults();
        sim.setFault("/client/positions/31/close", gatewayPage(false));
        TerminalPanel panel(*model, nullptr, [] { return PanelTab::trade; }, [](PanelTab) {}, {}, {});
        panel.resize(900, 300);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.findChild<TradeTable*>()->closePosition(31);
        const TradeIntent intent{"Buy 0.5 EURUSD", TradeAct::close, {}};
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.message() == tradetext::notYet(intent); }, 30000));
        EXPECT_EQ(named(panel.messageLine()), tradetext::notYet(intent));
        EXPECT_EQ(heard.alerts(panel.messageLine()),
                  (QStringList{tradetext::checking(intent), tradetext::notYet(intent)}));
    }
}

// The ticket as the trader sees it while the outcome is open: the line says
// the order may have been placed, and Send is off; once the account shows it,
// the ticket closes.
TEST_F(LostReply, TheTicketSaysSoAndKeepsSendOff)
{
    QWidget window;
    const QPointer<OrderTicket> ticket = presentTicket(window);
    ASSERT_TRUE(ticket);
    const TradeIntent intent = placing(ticket->state().volume());
    sim.setFault(kOrders, cutAfterRequest());
    sim.setFault(velmo::test::kStatePath, velmo::test::errorFault(500, "Busy."));
    QTest::mouseClick(ticket->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticket->problemLine()->text().contains("Waiting for the account"); }, 30000));
    EXPECT_TRUE(ticket->problemLine()->isVisible());
    EXPECT_FALSE(ticket->sendButton()->isEnabled());
    if (velmo::test::picturesWanted()) {
        for (const bool dark : {false, true}) {
            VLDesign::Env::palette.set(&window, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            QApplication::processEvents();
            velmo::test::savePicture(velmo::test::renderPicture(window, Qt::transparent),
                                     dark ? "lost-reply-ticket-dark.png" : "lost-reply-ticket-light.png");
        }
    }
    sim.clearFaults();
    velmo::test::await(model->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(ticket); }, 30000));
    EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
}

} // namespace
