// The window tells the requests in doubt as the session ends and again at
// the next sign-in to the account, whatever face shows then.
#include "ShellFixture.h"

#include "accounts/SignInParts.h"
#include "accounts/SignInView.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "design/ToastCenter.h"
#include "design/VLButton.h"
#include "support/Await.h"

using namespace velmo;
using namespace velmo::test;
using Phase = TerminalModel::Phase;

TEST_F(ShellTest, AnOrderInDoubtIsToldAsTheSessionExpiresAndAtTheNextSignIn)
{
    rememberToken();
    start();
    ASSERT_TRUE(waitForPhase(Phase::live));
    QStringList shown;
    QObject::connect(&root().toasts(), &VLDesign::ToastCenter::currentChanged, &root(), [&] {
        if (root().toasts().current())
            shown.append(root().toasts().current()->text);
    });
    TerminalModel& model = app->model();
    // A gateway gives up on the order and passes it on only later.
    sim::Fault late = sim::Fault::gatewayPage(504);
    late.landsLate = true;
    sim.setFault("/client/orders", late);
    const TradeOutcome outcome = await(runTrade(&model, model.api().placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}),
                                                evidence::placing(model, {"EURUSD", "buy", 0.1, {}, {}, {}}), {}));
    ASSERT_EQ(outcome.kind, TradeOutcome::Kind::notYet);
    sim.clearFaults();

    // The platform no longer takes the token: the next poll signs out.
    sim.revokeToken(kModelToken);
    ASSERT_TRUE(waitForPhase(Phase::signedOut));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000));
    EXPECT_EQ(shown.front(), "Buy 0.1 EURUSD was sent and its outcome is not known yet.");

    auto* signIn = qobject_cast<SignInView*>(root().face());
    ASSERT_TRUE(signIn);
    signIn->flow().setLogin("5001");
    signIn->flow().setPassword("secret");
    signIn->signInButton()->click();
    ASSERT_TRUE(waitForPhase(Phase::live));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 2; }, 30000));
    // Signed in again while the first line still shows, the second joins it.
    EXPECT_TRUE(shown.at(1).endsWith("Buy 0.1 EURUSD is not on the account yet: the platform may still place it."))
        << shown.at(1).toStdString();
    sim.landLate("/client/orders");
}

// An order and a bot in doubt as the session ends are told together: the
// second line joins the toast the first one shows, neither is replaced unread.
TEST_F(ShellTest, LinesOfRequestsInDoubtToldTogetherShareTheToast)
{
    start();
    app->model().tradeWatch().tell(QStringLiteral("Buy 0.1 EURUSD was sent and its outcome is not known yet."));
    Q_EMIT app->bots().told(QStringLiteral("Grid US500 may still be running."));
    ASSERT_TRUE(root().toasts().current());
    EXPECT_EQ(root().toasts().current()->text,
              "Buy 0.1 EURUSD was sent and its outcome is not known yet. Grid US500 may still be running.");
    // A line told once that toast is gone stands alone.
    root().toasts().show(QStringLiteral("Saved."), VLDesign::VLToast::Tone::info);
    app->model().tradeWatch().tell(QStringLiteral("Buy 0.1 EURUSD was placed after all: the account shows it."));
    EXPECT_EQ(root().toasts().current()->text, "Buy 0.1 EURUSD was placed after all: the account shows it.");
}
