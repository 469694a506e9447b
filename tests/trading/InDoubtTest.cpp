// A trading request in doubt stays in doubt until the account settles it,
// whichever control sent it and however the session ends meanwhile: a like
// request asks first, what the account shows is told as what it is, and a
// sign-out or an expired session carries the doubt to the next sign-in.
#include "TicketTestSupport.h"

#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "core/UrlRequest.h"
#include "support/Await.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicketModel.h"
#include "trading/PanelKit.h"
#include "trading/TradeTable.h"

#include "design/detail/SheetParts.h"

using namespace velmo;
using nlohmann::json;

namespace {

constexpr const char* kNewOrders = "/client/orders";
constexpr const char* kTokenAgain = "tok-again";

// A gateway that gives up before passing the request on; the platform handles it later.
sim::Fault passedOnLate()
{
    sim::Fault f = sim::Fault::gatewayPage(504);
    f.landsLate = true;
    return f;
}

// A gateway's page over a request the platform has handled.
sim::Fault pageOverHandled()
{
    sim::Fault f = sim::Fault::gatewayPage(502);
    f.afterHandling = true;
    return f;
}

TradeIntent buying(double volume) { return {evidence::order("buy", volume, "EURUSD"), TradeAct::place, {}}; }

// The ticket's comment: a record that carries it is the order, not one only like it.
const QString kInDoubtComment = QStringLiteral("Swing");

class InDoubt : public velmo::test::TicketTest {
protected:
    void SetUp() override
    {
        TicketTest::SetUp();
        listen();
    }

    void TearDown() override
    {
        sim.landLate(kNewOrders);
        sim.releaseReplies(kNewOrders);
        sim.setPendingFillsOnCancel(false);
        sim.setDealsOpenedAt(true);
        sim.setOrderHistoryKept(true);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        TicketTest::TearDown();
    }

    void listen()
    {
        QObject::connect(&model->tradeWatch(), &TradeWatch::told, [this](const QString& text) { told.append(text); });
    }

    template <class Sheet>
    static bool ended(const Sheet& sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.busy(); }, 30000);
    }

    bool toldCount(qsizetype count) { return QTest::qWaitFor([&] { return told.size() >= count; }, 30000); }

    // A sign-in again to the same account (or `login`), with its first account state.
    void signInAgain(const QString& login = QStringLiteral("5001"))
    {
        sim.addToken(kTokenAgain);
        model->adopt(velmo::test::sessionNamed(login), QString::fromLatin1(kTokenAgain), false);
        velmo::test::await(model->refresh());
        ASSERT_EQ(model->phase(), TerminalModel::Phase::live);
        // The watches look at a state once its own reply has taken its record.
        QCoreApplication::sendPostedEvents(&model->tradeWatch());
    }

    // The platform no longer takes the session's token: the next read signs out.
    void expire()
    {
        sim.revokeToken(velmo::test::kModelToken);
        sim.revokeToken(kTokenAgain);
        velmo::test::await(model->refresh());
        ASSERT_EQ(model->phase(), TerminalModel::Phase::signedOut);
    }

    // A Buy 0.1 EURUSD whose reply a gateway lost (the platform places it
    // when let), then a sign-out, told as it ends.
    TradeIntent loseAnOrderThenSignOut()
    {
        OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
        ticket.configure();
        ticket.setCommentText(kInDoubtComment);
        TradeIntent intent = buying(ticket.volume());
        sim.setFault(kNewOrders, passedOnLate());
        ticket.submit();
        EXPECT_TRUE(ended(ticket));
        sim.clearFaults();
        model->signOut();
        EXPECT_TRUE(toldCount(1));
        return intent;
    }

    // Reads the account and lets the watches look at what it shows.
    void readAccount()
    {
        velmo::test::await(model->refresh());
        QCoreApplication::sendPostedEvents(&model->tradeWatch());
    }

    // Lets the requests on `path` that wait to land reach the platform.
    void land(const std::string& path)
    {
        const std::size_t landed = sim.landedLate(path);
        sim.landLate(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(path) == landed + 1; }, 30000));
    }

    QStringList told;
};

// The trader cancels a pending buy limit; the reply is lost while the
// platform fills the order. Whichever control cancelled, the open position
// is told, never a cancel.
TEST_F(InDoubt, ACancelThatBecameAFillIsToldAsAFill)
{
    const QString filled = "The Buy limit 0.3 EURUSD order was filled before it could be cancelled: a 0.3 position "
                           "is open.";
    struct Row {
        const char* name;
        std::function<void()> cancel;
    };
    std::unique_ptr<TradeTable> table;
    std::unique_ptr<PendingEditorModel> editor;
    const Row rows[] = {
        {"the trade table's Cancel",
         [&] {
             table = std::make_unique<TradeTable>(*model, nullptr, nullptr, tradeColumns());
             table->cancelOrder(41);
         }},
        {"the pending-order editor's Cancel",
         [&] {
             editor = std::make_unique<PendingEditorModel>(*model, model->pending().front());
             editor->cancel();
         }},
        {"Cancel All Pending Orders",
         [&] {
             const BulkOutcome outcome = velmo::test::await(model->cancelAllPending());
             EXPECT_FALSE(outcome.text()) << outcome.text()->toStdString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json order = velmo::test::pendingJson(41);
        order["volume"] = 0.3;
        holdOrder(order);
        told.clear();
        sim.setPendingFillsOnCancel(true);
        sim.setFault("/client/pending/41", pageOverHandled());
        row.cancel();
        ASSERT_TRUE(toldCount(1));
        EXPECT_EQ(told, QStringList{filled});
        ASSERT_EQ(model->positions().size(), 1u);
        EXPECT_NEAR(model->positions().front().volume, 0.3, 1e-9);
        EXPECT_TRUE(model->requestsInDoubt().empty()) << "settled by what the account shows";
        sim.clearFaults();
        sim.setPendingFillsOnCancel(false);
    }
}

// Close 0.2 of Buy 0.5; the reply is lost and the platform closes it later.
// A second press asks before it goes; the first one's reduction is told once,
// when it lands, and never for the second one's.
TEST_F(InDoubt, ASecondPartialCloseIsAskedForAndEachReductionIsCreditedOnce)
{
    holdOneOfEach();
    const std::string path = "/client/positions/31/close";
    PositionEditorModel editor(*model, model->positions().front());
    sim.setFault(path, passedOnLate());
    editor.close(0.2);
    ASSERT_TRUE(ended(editor));
    const TradeIntent first{"0.2 of Buy 0.5 EURUSD", TradeAct::close, {}};
    EXPECT_EQ(editor.problem(), tradetext::notYet(first));

    sim.clearFault(path);
    editor.close(0.2);
    EXPECT_EQ(editor.resendQuestion(),
              "The first close of 0.2 of Buy 0.5 EURUSD may still go through. Close another 0.2?");
    EXPECT_FALSE(editor.busy());
    EXPECT_EQ(sim.requestCount(path), 1u) << "nothing goes before the answer";
    editor.answerResend(true);
    ASSERT_TRUE(ended(editor));
    EXPECT_EQ(sim.requestCount(path), 2u);
    EXPECT_NEAR(model->positions().front().volume, 0.3, 1e-9);
    QCoreApplication::sendPostedEvents(&model->tradeWatch());
    EXPECT_TRUE(told.isEmpty()) << "the second close's reduction is its own";

    sim.landLate(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(path) == 1; }, 30000));
    velmo::test::await(model->refresh());
    ASSERT_TRUE(toldCount(1));
    EXPECT_EQ(told, QStringList{tradetext::afterAll(first)});
    EXPECT_NEAR(model->positions().front().volume, 0.1, 1e-9);
    EXPECT_TRUE(model->requestsInDoubt().empty());
}

// A close or cancel like one in doubt asks first, in every control that
// sends one; a question whose doubt settles meanwhile is withdrawn.
TEST_F(InDoubt, ALikeCloseOrCancelAsksFirstAndItsQuestionGoesWhenTheDoubtSettles)
{
    struct Row {
        const char* name;
        std::string path;
        std::function<std::optional<QString>()> press;
        QString question;
    };
    std::unique_ptr<TradeTable> table;
    std::unique_ptr<PendingEditorModel> orderEditor;
    // The words of the table's question sheet that are the question.
    const auto tableQuestion = [&](const QString& expected) -> std::optional<QString> {
        if (!table->resendQuestion())
            return std::nullopt;
        for (const auto* words : table->resendQuestion()->findChildren<VLDesign::detail::WrappedText*>()) {
            if (words->text() == expected)
                return expected;
        }
        return QString("another question");
    };
    const QString closeAgain = "The first close of Buy 0.5 EURUSD may still go through. Send another close?";
    const QString cancelAgain =
        "The first cancel of the Buy limit 0.1 EURUSD order may still go through. Send another cancel?";
    const Row rows[] = {
        {"the trade table's Close", "/client/positions/31/close",
         [&] {
             table->closePosition(31);
             return tableQuestion(closeAgain);
         },
         closeAgain},
        {"the trade table's Cancel", "/client/pending/41",
         [&] {
             table->cancelOrder(41);
             return tableQuestion(cancelAgain);
         },
         cancelAgain},
        {"the pending-order editor's Cancel", "/client/pending/41",
         [&] {
             orderEditor->cancel();
             return orderEditor->resendQuestion();
         },
         cancelAgain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        holdOneOfEach();
        told.clear();
        sim.clearRequests();
        table = std::make_unique<TradeTable>(*model, nullptr, nullptr, tradeColumns());
        table->resize(600, 300);
        table->show();
        orderEditor = std::make_unique<PendingEditorModel>(*model, model->pending().front());
        QStringList said;
        QObject::connect(table.get(), &TradeTable::actionFailed, [&](const QString& text) { said.append(text); });
        sim.setFault(row.path, passedOnLate());
        // The first request, from the table: lost, and not on the account yet.
        if (row.path.ends_with("close"))
            table->closePosition(31);
        else
            table->cancelOrder(41);
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.size() == 2; }, 30000));
        sim.clearFaults();
        EXPECT_EQ(row.press(), row.question);
        EXPECT_EQ(sim.requestCount(row.path), 1u) << "nothing goes before the answer";
        // The first lands; the account shows it: the question goes unanswered.
        const std::size_t landed = sim.landedLate(row.path);
        sim.landLate(row.path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(row.path) == landed + 1; }, 30000));
        velmo::test::await(model->refresh());
        ASSERT_TRUE(toldCount(1));
        EXPECT_FALSE(table->resendQuestion()) << "withdrawn";
        EXPECT_FALSE(orderEditor->resendQuestion()) << "withdrawn";
        EXPECT_EQ(sim.requestCount(row.path), 1u);
        table.reset();
        orderEditor.reset();
    }
}

// A close whose reply is lost while the position's own stop loss closes it
// is told as closed by its stop loss.
TEST_F(InDoubt, APositionClosedByItsOwnStopIsToldSo)
{
    holdOneOfEach();
    const std::string path = "/client/positions/31/close";
    TradeTable table(*model, nullptr, nullptr, tradeColumns());
    QStringList said;
    QObject::connect(&table, &TradeTable::actionFailed, [&](const QString& text) { said.append(text); });
    sim.setFault(path, passedOnLate());
    table.closePosition(31);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said.size() == 2; }, 30000));
    EXPECT_EQ(said.back(), tradetext::notYet({"Buy 0.5 EURUSD", TradeAct::close, {}}));
    ASSERT_TRUE(sim.closePositionAs(31, "sl"));
    velmo::test::await(model->refresh());
    ASSERT_TRUE(toldCount(1));
    EXPECT_EQ(told, QStringList{"Buy 0.5 EURUSD was closed by its stop loss: the account shows it."});
}

// The session ends while an order is in doubt: the trader is told as it
// ends, and again at the next sign-in with what the account shows then; a
// like order then asks, and the first one's late landing is told.
TEST_F(InDoubt, TheDoubtOutlivesTheSessionAndIsToldAtTheNextSignIn)
{
    struct Row {
        const char* name;
        bool held; // the reply held over the 401 (the order placed); else lost at a gateway (placed later)
    };
    const Row rows[] = {{"the reply lost, the order placed later", false}, {"the reply held over a 401", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        velmo::test::install(signedInModel(), velmo::test::state(sim.accountState()));
        told.clear();
        listen();
        sim.clearRequests();
        const std::size_t before = sim.accountState()["positions"].size();
        auto ticket = std::make_unique<OrderTicketModel>(*model, "EURUSD", std::nullopt);
        ticket->configure();
        ticket->setCommentText(kInDoubtComment);
        const TradeIntent intent = buying(ticket->volume());
        if (row.held) {
            sim.holdReplies(kNewOrders);
            ticket->submit();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(kNewOrders) == 1; }, 30000));
        } else {
            sim.setFault(kNewOrders, passedOnLate());
            ticket->submit();
            ASSERT_TRUE(ended(*ticket));
        }
        expire();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.front(), "Buy 0.1 EURUSD was sent and its outcome is not known yet.") << "said as it ends";
        if (row.held) {
            sim.releaseReplies(kNewOrders);
            ASSERT_TRUE(ended(*ticket));
            EXPECT_EQ(ticket->problem(), tradetext::sentUnknown(TradeAct::place, intent.what)) << "never dropped";
        }
        ticket.reset();
        sim.clearFaults();

        signInAgain();
        ASSERT_TRUE(toldCount(2));
        if (row.held) {
            EXPECT_EQ(told.at(1), tradetext::afterAll(intent));
            EXPECT_TRUE(model->requestsInDoubt().empty());
            continue;
        }
        EXPECT_EQ(told.at(1), tradetext::notYet(intent)) << "what the account shows at the sign-in";
        OrderTicketModel again(*model, "EURUSD", std::nullopt);
        again.configure();
        again.submit();
        EXPECT_EQ(again.resendQuestion(), tradetext::sendAnother(intent.what));
        EXPECT_EQ(sim.requestCount(kNewOrders), 1u);
        again.answerResend(false);

        // The gateway passes the order on with the token it came with, which the platform took then.
        sim.addToken(velmo::test::kModelToken);
        sim.landLate(kNewOrders);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(kNewOrders) == 1; }, 30000));
        velmo::test::await(model->refresh());
        ASSERT_TRUE(toldCount(3));
        EXPECT_EQ(told.at(2), tradetext::afterAll(intent));
        EXPECT_EQ(sim.accountState()["positions"].size(), before + 1) << "one position for one intent";
    }
}

// Signed in to another account meanwhile, the watch of the first one does not
// look at it; back on the first account it resumes.
TEST_F(InDoubt, AnotherAccountMeanwhilePausesTheWatch)
{
    const TradeIntent intent = loseAnOrderThenSignOut();
    ASSERT_EQ(told.size(), 1);
    signInAgain(QStringLiteral("5002"));
    sim.landLate(kNewOrders);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate(kNewOrders) == 1; }, 30000));
    velmo::test::await(model->refresh());
    QCoreApplication::sendPostedEvents(&model->tradeWatch());
    EXPECT_EQ(told.size(), 1) << "another account's state says nothing of it";
    EXPECT_FALSE(model->requestsInDoubt().empty());

    model->signOut();
    signInAgain();
    ASSERT_TRUE(toldCount(2));
    EXPECT_EQ(told.at(1), tradetext::afterAll(intent));
}

// While the account cannot be read after a lost reply, the order is already
// in doubt: a second ticket asks before sending the same order.
TEST_F(InDoubt, WhileTheAccountCannotBeReadALikeOrderAsks)
{
    OrderTicketModel first(*model, "EURUSD", std::nullopt);
    first.configure();
    first.setCommentText(kInDoubtComment);
    const TradeIntent intent = buying(first.volume());
    sim::Fault cut;
    cut.cutHeadAfterBytes = 5;
    sim.setFault(kNewOrders, cut);
    sim.setFault(velmo::test::kStatePath, velmo::test::errorFault(500, "Busy."));
    first.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.problem() == tradetext::unknown(intent); }, 30000));

    OrderTicketModel second(*model, "EURUSD", std::nullopt);
    second.configure();
    second.submit();
    EXPECT_EQ(second.resendQuestion(), tradetext::sendAnother(intent.what));
    EXPECT_EQ(sim.requestCount(kNewOrders), 1u);

    // The account shows the first: the question is withdrawn before it is answered.
    sim.clearFaults();
    velmo::test::await(model->refresh());
    ASSERT_TRUE(ended(first));
    EXPECT_FALSE(second.resendQuestion());
    EXPECT_EQ(told, QStringList{tradetext::tookEffect(intent)});
}

// A question about a like request is showing as the session ends and the
// trader signs in to another account: it was asked of the first account's
// records, so it goes before it can be answered there.
TEST_F(InDoubt, AQuestionShowingAsTheSessionEndsIsWithdrawn)
{
    struct Row {
        const char* name;
        std::string path;
        std::function<void()> first;
        std::function<bool()> asking;
    };
    holdOneOfEach();
    std::unique_ptr<TradeTable> table;
    std::unique_ptr<PositionEditorModel> editor;
    std::unique_ptr<OrderTicketModel> ticket;
    const Row rows[] = {
        {"the trade table's Close", "/client/positions/31/close",
         [&] {
             table = std::make_unique<TradeTable>(*model, nullptr, nullptr, tradeColumns());
             table->resize(600, 300);
             table->show();
             table->closePosition(31);
             ASSERT_TRUE(QTest::qWaitFor([&] { return model->requestsInDoubt().of(
                 AccountKey::of(*model->session())).front().stage == Doubt::Stage::lost; }, 30000));
             table->closePosition(31);
         },
         [&] { return table->resendQuestion() != nullptr; }},
        {"the position editor's partial close", "/client/positions/31/close",
         [&] {
             editor = std::make_unique<PositionEditorModel>(*model, model->positions().front());
             editor->close(0.2);
             ASSERT_TRUE(ended(*editor));
             editor->close(0.2);
         },
         [&] { return editor->resendQuestion().has_value(); }},
        {"the order ticket", kNewOrders,
         [&] {
             ticket = std::make_unique<OrderTicketModel>(*model, "EURUSD", std::nullopt);
             ticket->configure();
             ticket->submit();
             ASSERT_TRUE(ended(*ticket));
             ticket->submit();
         },
         [&] { return ticket->resendQuestion().has_value(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A run of its own: what the row before left in doubt is kept for its next run.
        forgetKept();
        velmo::test::install(signedInModel(), velmo::test::state(sim.accountState()));
        sim.clearRequests();
        sim.setFault(row.path, passedOnLate());
        row.first();
        ASSERT_TRUE(row.asking());
        EXPECT_EQ(sim.requestCount(row.path), 1u);
        model->signOut();
        EXPECT_FALSE(row.asking()) << "signed out, the question speaks for no account";
        signInAgain(QStringLiteral("5002"));
        EXPECT_FALSE(row.asking()) << "another account's records";
        EXPECT_EQ(sim.requestCount(row.path), 1u);
        table.reset();
        editor.reset();
        ticket.reset();
        sim.clearFaults();
    }
}

// The platform refuses an order, and its answer comes just after the session
// ended: the request has its reply, so it is out of the register, and the
// trader, told as the session ended that its outcome was not known, is told
// the refusal; the next sign-in neither calls it in doubt nor asks before a
// like order.
TEST_F(InDoubt, ARefusalAnsweredAfterTheSessionEndedSettlesItsDoubt)
{
    OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
    ticket.configure();
    sim.setFault(kNewOrders, velmo::test::errorFault(400, "Not enough money."));
    // The order waits at the platform until the session has ended.
    sim.queueRequests(kNewOrders);
    ticket.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.queuedRequests(kNewOrders) == 1; }, 30000));
    model->signOut();
    sim.stopQueueing(kNewOrders);
    ASSERT_TRUE(ended(ticket));
    EXPECT_TRUE(model->requestsInDoubt().empty()) << "the platform answered";
    EXPECT_TRUE(told.contains("Buy 0.1 EURUSD was not placed: Not enough money.")) << told.join('|').toStdString();
    sim.clearFaults();

    told.clear();
    signInAgain();
    QCoreApplication::sendPostedEvents(&model->tradeWatch());
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    OrderTicketModel again(*model, "EURUSD", std::nullopt);
    again.configure();
    again.submit();
    EXPECT_FALSE(again.resendQuestion());
}

// A Buy 0.1 EURUSD whose reply a gateway lost, while the trader's own Buy
// limit 0.1 EURUSD fills: the new position may be the limit's fill, so the
// order stays in doubt and the trader is told what the account shows; a like
// order asks first, and the lost order's late landing is told, as like it
// (sent without a comment, nothing tells it from another client's).
TEST_F(InDoubt, APendingOrdersFillIsNoLostOrder)
{
    holdOrder(velmo::test::pendingJson(41));
    OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
    ticket.configure();
    const TradeIntent intent = buying(ticket.volume());
    ASSERT_EQ(intent.what, "Buy 0.1 EURUSD");
    sim.setFault(kNewOrders, passedOnLate());
    ticket.submit();
    ASSERT_TRUE(ended(ticket));
    EXPECT_EQ(ticket.problem(), tradetext::notYet(intent));
    sim.clearFaults();

    ASSERT_TRUE(sim.fillPending(41));
    readAccount();
    ASSERT_EQ(model->positions().size(), 1u);
    EXPECT_EQ(told, QStringList{"The account shows a new Buy 0.1 EURUSD position, which the fill of the Buy limit "
                                "0.1 EURUSD order could explain: Buy 0.1 EURUSD may still be placed."});
    EXPECT_FALSE(model->requestsInDoubt().empty()) << "still in doubt";
    readAccount();
    EXPECT_EQ(told.size(), 1) << "what the account shows is told once";

    OrderTicketModel again(*model, "EURUSD", std::nullopt);
    again.configure();
    again.submit();
    EXPECT_EQ(again.resendQuestion(), tradetext::sendAnother(intent.what));
    again.answerResend(false);
    EXPECT_EQ(sim.requestCount(kNewOrders), 1u) << "nothing goes unasked";

    land(kNewOrders);
    readAccount();
    ASSERT_EQ(told.size(), 2);
    // Sent without a comment: its landing shows only as a second like position.
    EXPECT_EQ(told.at(1), tradetext::alike(intent, false));
    EXPECT_FALSE(model->requestsInDoubt().empty()) << "watched for its span";
    EXPECT_EQ(sim.accountState()["positions"].size(), 2u) << "two positions for two intents";
}

// Close 0.2 of Buy 0.5 EURUSD, the reply lost before the platform acts; then
// something else takes 0.2 off a Buy 0.5 EURUSD. Neither is this close: it
// stays in doubt, a like close asks first, and its own landing is told.
TEST_F(InDoubt, AnotherCloseIsNoLostPartialClose)
{
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
        std::optional<QString> shown; // what the trader is told of it
        double left;                  // of position 31 once the lost close lands
    };
    const std::string path = "/client/positions/31/close";
    const Row rows[] = {
        {"another client closes 0.2 of another Buy 0.5, deals without an opening time",
         [&] {
             sim.setDealsOpenedAt(false);
             ASSERT_TRUE(sim.closePositionAs(32, "manual", 0.2));
         },
         std::nullopt, 0.3},
        {"the position's own first take-profit level closes 0.2",
         [&] { ASSERT_TRUE(sim.closePositionAs(31, "tp", 0.2)); },
         "The account shows Buy 0.5 EURUSD down to 0.3, which a Take Profit deal of 0.2 could explain: 0.2 of Buy "
         "0.5 EURUSD may still be closed.",
         0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json s = velmo::test::ticketStateJson();
        nlohmann::json first = velmo::test::positionJson(31, 48.2);
        first["volume"] = 0.5;
        nlohmann::json second = velmo::test::positionJson(32, 12.5);
        second["volume"] = 0.5;
        second["openedAt"] = 1765526500000LL;
        s["positions"] = nlohmann::json::array({first, second});
        sim.setAccountState(s);
        velmo::test::install(*model, velmo::test::state(s));
        sim.clearRequests();
        told.clear();

        PositionEditorModel editor(*model, model->positions().front());
        sim.setFault(path, passedOnLate());
        editor.close(0.2);
        ASSERT_TRUE(ended(editor));
        const TradeIntent intent{"0.2 of Buy 0.5 EURUSD", TradeAct::close, {}};
        EXPECT_EQ(editor.problem(), tradetext::notYet(intent));
        sim.clearFaults();

        row.meanwhile();
        readAccount();
        EXPECT_EQ(told, row.shown ? QStringList{*row.shown} : QStringList{});
        EXPECT_FALSE(model->requestsInDoubt().empty()) << "still in doubt";
        editor.close(0.2);
        EXPECT_EQ(editor.resendQuestion(),
                  "The first close of 0.2 of Buy 0.5 EURUSD may still go through. Close another 0.2?");
        editor.answerResend(false);
        EXPECT_EQ(sim.requestCount(path), 1u) << "nothing goes unasked";

        land(path);
        readAccount();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.back(), tradetext::afterAll(intent));
        EXPECT_TRUE(model->requestsInDoubt().empty());
        EXPECT_NEAR(model->positions().front().volume, row.left, 1e-9);
        sim.setDealsOpenedAt(true);
    }
}

// On a platform that lists no cancelled orders, the trader cancels a Buy
// limit 0.3; the reply is lost and the platform cancels it later. The order
// gone with no fill of it to be seen is the cancel: told done, and a bot's
// like position meanwhile is no fill.
TEST_F(InDoubt, ACancelWithoutOrderHistoryIsToldDoneAndABotsPositionIsNoFill)
{
    struct Row {
        const char* name;
        bool bot;
    };
    const Row rows[] = {{"a bot opens Buy 0.3 EURUSD meanwhile", true}, {"nothing else happens", false}};
    const std::string path = "/client/pending/41";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json order = velmo::test::pendingJson(41);
        order["volume"] = 0.3;
        holdOrder(order);
        told.clear();
        sim.setOrderHistoryKept(false);
        TradeTable table(*model, nullptr, nullptr, tradeColumns());
        QStringList said;
        QObject::connect(&table, &TradeTable::actionFailed, [&](const QString& text) { said.append(text); });
        sim.setFault(path, passedOnLate());
        table.cancelOrder(41);
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.size() == 2; }, 30000));
        const TradeIntent intent{"the Buy limit 0.3 EURUSD order", TradeAct::cancel, {}};
        EXPECT_EQ(said.back(), tradetext::notYet(intent));
        sim.clearFaults();

        land(path);
        if (row.bot)
            sim.openPositionAs({{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.3}, {"magic", 777}});
        readAccount();
        EXPECT_EQ(told, QStringList{tradetext::afterAll(intent)});
        EXPECT_TRUE(model->requestsInDoubt().empty());
        EXPECT_TRUE(model->pending().empty());
    }
}

// An order in doubt at sign-out; the platform places it while the trader is
// away, for longer than its watch; the first account state after the sign-in
// is slower than the grace. The watch spent no time while away nor before
// that state, so the state still tells the order.
TEST_F(InDoubt, TheGraceOnReturnCountsFromTheFirstAccountState)
{
    constexpr int kWatchMs = 600;
    baseTiming.lostReplyWatchMs = kWatchMs;
    baseTiming.lostReplyGraceMs = kWatchMs;
    velmo::test::install(signedInModel(), velmo::test::state(sim.accountState()));
    told.clear();
    listen();
    const TradeIntent intent = loseAnOrderThenSignOut();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.front(), tradetext::sentUnknown(TradeAct::place, intent.what));

    land(kNewOrders);
    // Away for longer than the watch: a wall-clock watch would be over.
    QTest::qWait(2 * kWatchMs);
    EXPECT_FALSE(model->requestsInDoubt().empty());
    sim.setFault(velmo::test::kStatePath, velmo::test::delayFault(3 * kWatchMs));
    signInAgain();
    ASSERT_TRUE(toldCount(2));
    EXPECT_EQ(told.at(1), tradetext::afterAll(intent));
    EXPECT_TRUE(model->requestsInDoubt().empty());
}

} // namespace
