// A trading request whose reply is lost: a time-out, a connection cut after
// the request, a gateway's page. The sheet looks at the account before it is
// ready again, and says whether the request went through.
#include "TicketTestSupport.h"

#include "core/TradeOutcome.h"
#include "core/UrlRequest.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLScrim.h"
#include "support/Pictures.h"
#include "trading/OrderEditors.h"
#include "trading/OrderTicket.h"
#include "trading/TicketBlocks.h"
#include "trading/detail/SheetControls.h"
#include "trading/OrderTicketModel.h"
#include "trading/TradeTable.h"

#include <QApplication>
#include <QSignalSpy>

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

class LostReply : public velmo::test::TicketTest {
protected:
    void TearDown() override
    {
        sim.releaseReplies(kOrders);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        TicketTest::TearDown();
    }

    std::size_t simPositions() const { return sim.accountState()["positions"].size(); }

    // Waits until the sheet's request has ended, whatever it found.
    template <class Sheet>
    bool ended(const Sheet& sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.busy(); }, 30000);
    }
};

TEST_F(LostReply, TheTicketSaysWhetherTheOrderWentThrough)
{
    struct Row {
        const char* name;
        std::function<void(sim::SimPlatform&)> fault;
        bool placed;
        QString reason;
    };
    const Row rows[] = {
        {"a reply held past the time-out",
         [](sim::SimPlatform& s) {
             url::setIdleTimeoutMs(300);
             s.holdReplies(kOrders);
         },
         true, {}},
        {"a connection cut after the request", [](sim::SimPlatform& s) { s.setFault(kOrders, cutAfterRequest()); },
         true, {}},
        {"a gateway page over a placed order", [](sim::SimPlatform& s) { s.setFault(kOrders, gatewayPage(true)); },
         true, {}},
        {"a gateway page the platform never saw", [](sim::SimPlatform& s) { s.setFault(kOrders, gatewayPage(false)); },
         false, QStringLiteral("Server error (502).")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        sim.releaseReplies(kOrders);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        sim.clearRequests();
        const std::size_t before = simPositions();
        OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
        ticket.configure();
        const TradeIntent intent{evidence::order("buy", ticket.volume(), "EURUSD"), "placed", {}};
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
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), tradetext::checking(intent)) << "said at once, before the account was read";
        if (row.placed) {
            EXPECT_EQ(ticket.problem(), tradetext::tookEffect(intent));
            EXPECT_EQ(simPositions(), before + 1) << "one order, not two";
            EXPECT_EQ(model->positions().size(), before + 1) << "the account shows it";
        } else {
            EXPECT_EQ(ticket.problem(), tradetext::noEffect(intent, row.reason));
            EXPECT_EQ(simPositions(), before);
        }
        EXPECT_EQ(dismissed.count(), 0) << "the sheet stays to say what happened";
        EXPECT_TRUE(ticket.sendEnabled()) << "the outcome is known: ready again";
        sim.clearFaults();
        sim.releaseReplies(kOrders);
        url::setIdleTimeoutMs(url::kIdleTimeoutMs);
        if (!row.placed) {
            // Ready for another try, as the line says.
            ticket.submit();
            ASSERT_TRUE(ended(ticket));
            EXPECT_EQ(simPositions(), before + 1);
        }
    }
}

TEST_F(LostReply, WhileTheAccountCannotBeReadSendStaysOffUntilItCan)
{
    const std::size_t before = simPositions();
    OrderTicketModel ticket(*model, "EURUSD", std::nullopt);
    ticket.configure();
    ticket.setPending(true);
    ticket.setPriceText("1.0500");
    const TradeIntent intent{evidence::order("buy", ticket.volume(), "EURUSD"), "placed", {}};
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
    EXPECT_EQ(ticket.problem(), tradetext::tookEffect(intent));
    EXPECT_EQ(model->pending().size(), sim.accountState()["pending"].size());
    EXPECT_EQ(simPositions(), before);
    EXPECT_TRUE(ticket.sendEnabled());
}

TEST_F(LostReply, TheEditorsAndARowsCloseCheckTheAccountToo)
{
    holdOneOfEach();
    const Position position = model->positions().front();
    const PendingOrder order = model->pending().front();

    // Closing part of a position through a cut connection: it was closed.
    {
        PositionEditorModel editor(*model, position);
        sim.setFault("/client/positions/31/close", cutAfterRequest());
        editor.close(0.2);
        ASSERT_TRUE(ended(editor));
        const TradeIntent intent{"0.2 of Buy 0.5 EURUSD", "closed", {}};
        EXPECT_EQ(editor.problem(), tradetext::tookEffect(intent));
        EXPECT_EQ(sim.requestCount("/client/positions/31/close"), 1u);
        EXPECT_NEAR(model->positions().front().volume, 0.3, 1e-9);
    }
    // Saving an order's price, the gateway's page in front: not saved.
    {
        PendingEditorModel editor(*model, order);
        sim.clearFaults();
        sim.setFault("/client/pending/41", gatewayPage(false));
        editor.setPriceText("1.0400");
        editor.save();
        ASSERT_TRUE(ended(editor));
        const TradeIntent intent{"The change to the Buy limit 0.1 EURUSD order", "saved", {}};
        EXPECT_EQ(editor.problem(), tradetext::noEffect(intent, "Server error (502)."));
        EXPECT_TRUE(editor.saveEnabled());
    }
    // A row's Close, the reply lost: the message says the position was closed.
    {
        sim.clearFaults();
        sim.setFault("/client/positions/31/close", gatewayPage(true));
        TradeTable table(*model, {}, {}, {});
        QStringList said;
        QObject::connect(&table, &TradeTable::actionFailed, [&](const QString& text) { said.append(text); });
        table.closePosition(31);
        ASSERT_TRUE(QTest::qWaitFor([&] { return said.size() == 2; }, 30000));
        const TradeIntent intent{"Buy 0.3 EURUSD", "closed", {}};
        EXPECT_EQ(said, (QStringList{tradetext::checking(intent), tradetext::tookEffect(intent)}));
        EXPECT_TRUE(model->positions().empty());
    }
}

// The ticket as the trader sees it while the outcome is open: the line says
// the order may have been placed, and Send is off.
TEST_F(LostReply, TheTicketSaysSoAndKeepsSendOff)
{
    QWidget window;
    window.resize(1460, 920);
    auto* ticket = new OrderTicket(*model, "EURUSD", std::nullopt);
    VLDesign::VLScrim::present(&window, ticket);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticket->sendButton()->isEnabled(); }, 30000));
    EXPECT_TRUE(ticket->problemLine()->text().contains("was placed"));
}

} // namespace
