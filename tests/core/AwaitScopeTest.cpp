// What a resumed request checks before it acts.
#include "core/AwaitScope.h"
#include "ModelTestSupport.h"

#include <QObject>

using velmo::AwaitScope;
using velmo::RequestCounter;

// alive watches the owner's lifetime, while same stores the lambda's value now and compares later
// calls against it. current() holds only while every chained condition holds.
TEST(AwaitScope, HoldsWhileEverythingCapturedIsUnchanged)
{
    auto owner = std::make_unique<QObject>();
    QString symbol = "EURUSD";
    AwaitScope scope;
    scope.alive(owner.get()).same([&] { return symbol; });
    EXPECT_TRUE(scope.current());

    symbol = "USDJPY";
    EXPECT_FALSE(scope.current());
    symbol = "EURUSD";
    EXPECT_TRUE(scope.current()) << "a value compares with the one captured, not the last one seen";

    owner.reset();
    EXPECT_FALSE(scope.current());
}

// Each latest() call takes a newer ticket from the counter, so an earlier scope stops being
// current; invalidate() retires the newest one as well.
TEST(AwaitScope, OnlyTheLatestTicketActs)
{
    RequestCounter counter;
    AwaitScope first;
    first.latest(counter);
    AwaitScope second;
    second.latest(counter);
    EXPECT_FALSE(first.current());
    EXPECT_TRUE(second.current());
    counter.invalidate();
    EXPECT_FALSE(second.current());
}

class AwaitScopeSession : public velmo::test::ModelTest {};

// session ties the scope to the model's current sign-in, so signing out makes the scope stale, and
// a null model is never current.
TEST_F(AwaitScopeSession, ASignOutEndsTheSessionARequestWasSentIn)
{
    auto& m = signedInModel();
    AwaitScope scope;
    scope.session(&m);
    EXPECT_TRUE(scope.current());
    m.signOut();
    EXPECT_FALSE(scope.current());

    AwaitScope none;
    none.session(nullptr);
    EXPECT_FALSE(none.current()) << "no model, no session to act in";
}
