// The sign-in flow against the simulator: the broker search and its stale
// replies, the server choice, the sign-in and the demo account.
#include "AccountsTestSupport.h"

#include "accounts/SignInFlow.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Step = SignInFlow::Step;
using Phase = TerminalModel::Phase;

namespace {

// Each test builds one flow on a fresh model. The flow is kept in a member so TearDown controls
// when it is destroyed.
class SignInFlowTest : public ModelTest {
protected:
    SignInFlow& makeFlow()
    {
        flow = std::make_unique<SignInFlow>(makeModel());
        // A 10 ms pause keeps the demo account's sign-in step short in tests.
        flow->setDemoPause(std::chrono::milliseconds(10));
        return *flow;
    }

    // Waits up to 30 s until the flow is neither searching nor busy. It returns whether that state
    // was reached.
    bool idle() { return QTest::qWaitFor([&] { return !flow->searching() && !flow->busy(); }, 30000); }

    // Broker names in the flow's current order, so tests can compare whole lists.
    std::vector<QString> brokerNames() const
    {
        std::vector<QString> names;
        for (const Broker& b : flow->brokers())
            names.push_back(b.name);
        return names;
    }

    void TearDown() override
    {
        // The flow was built on the fixture's model, so it is destroyed before ModelTest tears the
        // model down.
        flow.reset();
        ModelTest::TearDown();
    }

    std::unique_ptr<SignInFlow> flow;
};

} // namespace

TEST_F(SignInFlowTest, TypingSendsTheTrimmedFullyEncodedQuery)
{
    SignInFlow& f = makeFlow();
    // Leading space and tab and the trailing space are trimmed, so the query sent is "blu",
    // followed by a limit of 20.
    f.setQuery(QStringLiteral(" \tblu "));
    ASSERT_TRUE(idle());
    auto request = sim.lastRequest("/client/brokers");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryItems(), (std::vector<std::pair<std::string, std::string>>{{"q", "blu"}, {"limit", "20"}}));
    EXPECT_EQ(brokerNames(), std::vector<QString>{QStringLiteral("Bluefin Trading")});

    f.setQuery(QStringLiteral("a+b c&d"));
    ASSERT_TRUE(idle());
    request = sim.lastRequest("/client/brokers");
    // The raw query item is checked, so the encoding itself is tested: "+" becomes %2B, space %20
    // and "&" %26.
    EXPECT_EQ(request->queryItems().at(0).second, "a%2Bb%20c%26d");
    EXPECT_TRUE(f.brokers().empty()) << "nothing found brings the hint back";
}

TEST_F(SignInFlowTest, AShortTextEmptiesTheListWithoutARequest)
{
    SignInFlow& f = makeFlow();
    // The first search returns one broker and sends exactly one request.
    f.setQuery(QStringLiteral("harbor"));
    ASSERT_TRUE(idle());
    ASSERT_EQ(f.brokers().size(), 1u);
    // " ha " trims to two characters. The list empties at once, searching stays off and no second
    // request is sent.
    f.setQuery(QStringLiteral(" ha "));
    EXPECT_TRUE(f.brokers().empty());
    EXPECT_FALSE(f.searching());
    EXPECT_EQ(sim.requestCount("/client/brokers"), 1u);
}

TEST_F(SignInFlowTest, ASlowReplyToAnOlderTextIsNotShown)
{
    SignInFlow& f = makeFlow();
    // Only the reply for the first text is delayed by 300 ms, so it arrives after the second
    // text's reply.
    sim.setParamDelay("/client/brokers", "q", "bluefin", 300);
    f.setQuery(QStringLiteral("bluefin"));
    // searching turns on synchronously as the query changes.
    EXPECT_TRUE(f.searching());
    f.setQuery(QStringLiteral("harbor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.brokers().empty(); }, 30000));
    EXPECT_EQ(brokerNames(), std::vector<QString>{QStringLiteral("Harbor FX")});
    EXPECT_FALSE(f.searching());
    // Once both replies have been sent, the round trip lets the late one be processed. The list
    // must still show the newer text's result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/brokers") == 2; }, 30000));
    roundTrip();
    EXPECT_EQ(sim.requestCount("/client/brokers"), 2u);
    EXPECT_EQ(brokerNames(), std::vector<QString>{QStringLiteral("Harbor FX")}) << "the late reply was dropped";
}

TEST_F(SignInFlowTest, AReplyAfterTheTextFellShortFillsNothingAndEndsSearching)
{
    SignInFlow& f = makeFlow();
    sim.setParamDelay("/client/brokers", "q", "velmo", 200);
    f.setQuery(QStringLiteral("velmo"));
    // The text drops to two characters while the first request is still delayed. The list empties
    // immediately.
    f.setQuery(QStringLiteral("ve"));
    EXPECT_TRUE(f.brokers().empty());
    // The late reply ends searching but adds nothing. Only one request was ever sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.searching(); }, 30000));
    EXPECT_TRUE(f.brokers().empty());
    EXPECT_EQ(sim.requestCount("/client/brokers"), 1u);
}

// A failed search empties the list and says why (the problem stays the
// sign-in's); the next keystroke searches again and the failure goes.
TEST_F(SignInFlowTest, AFailedSearchSaysWhyUntilTheNextKeystroke)
{
    // Each row is a fault to inject and the failure text the flow must show for it.
    struct Row {
        const char* name;
        sim::Fault fault;
        QString expected;
    };
    // Four kinds of failure: a platform error inside HTTP 200, maintenance behind 503, a non-JSON
    // 502 body, and a JSON reply whose items is not a list.
    const Row rows[] = {
        {"the platform's message", errorFault(200, "The broker directory is unavailable."),
         QStringLiteral("The broker directory is unavailable.")},
        {"maintenance", errorFault(503, "Back at noon.", true), QStringLiteral("Back at noon.")},
        {"an HTTP error", bodyFault(502, "<html>bad gateway</html>"), QStringLiteral("Server error (502).")},
        {"an undecodable reply", bodyFault(200, R"({"ok":true,"data":{"items":7}})"),
         QStringLiteral("Unexpected response from server.")},
    };
    SignInFlow& f = makeFlow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a successful search, so the failure is seen replacing a filled
        // list.
        f.setQuery(QStringLiteral("harbor"));
        ASSERT_TRUE(idle());
        ASSERT_EQ(f.brokers().size(), 1u);
        EXPECT_FALSE(f.searchFailure());

        sim.setFault("/client/brokers", row.fault);
        f.setQuery(QStringLiteral("velm"));
        ASSERT_TRUE(idle());
        EXPECT_TRUE(f.brokers().empty());
        EXPECT_EQ(f.searchFailure(), row.expected);
        // A search failure goes to searchFailure only. The sign-in problem stays empty.
        EXPECT_FALSE(f.problem());

        sim.clearFault("/client/brokers");
        const std::size_t sent = sim.requestCount("/client/brokers");
        f.setQuery(QStringLiteral("velmo"));
        // The failure is cleared synchronously by setQuery, before any reply arrives.
        EXPECT_FALSE(f.searchFailure()) << "a new keystroke is a new try";
        ASSERT_TRUE(idle());
        // Exactly one more request is sent once the fault is lifted.
        EXPECT_EQ(sim.requestCount("/client/brokers"), sent + 1);
        EXPECT_EQ(brokerNames(), std::vector<QString>{QStringLiteral("Velmo Markets")});
        EXPECT_FALSE(f.searchFailure());
    }
}

TEST_F(SignInFlowTest, AnUnreachablePlatformIsNamedAndAShortTextBringsTheHintBack)
{
    SignInFlow& f = makeFlow();
    // With the simulator stopped, the search cannot connect. The failure text is "Connection
    // refused".
    sim.stop();
    f.setQuery(QStringLiteral("velmo"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(f.brokers().empty());
    EXPECT_EQ(f.searchFailure(), QStringLiteral("Connection refused"));
    EXPECT_FALSE(f.problem());
    f.setQuery(QStringLiteral("ve"));
    // A text too short to search clears the failure as well.
    EXPECT_FALSE(f.searchFailure());
    f.setQuery(QStringLiteral("velmo"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(f.searchFailure(), QStringLiteral("Connection refused")) << "tried again";
    // change also clears a search failure.
    f.change();
    EXPECT_FALSE(f.searchFailure());
}

TEST_F(SignInFlowTest, ASearchThatFoundNothingIsNoFailure)
{
    SignInFlow& f = makeFlow();
    f.setQuery(QStringLiteral("demo"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(f.brokers().empty());
    // An empty result is not a failure: the list is empty and searchFailure stays unset.
    EXPECT_FALSE(f.searchFailure());
}

TEST_F(SignInFlowTest, ChoosingABrokerLoadsItsServersAndOpensTheCredentials)
{
    SignInFlow& f = makeFlow();
    f.choose(Broker{QStringLiteral("Bluefin Trading"), std::nullopt, 3});
    // The chosen broker is set synchronously, before its server list arrives.
    EXPECT_EQ(f.broker()->name, "Bluefin Trading") << "set at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.step() == Step::credentials; }, 30000));
    auto request = sim.lastRequest("/client/servers");
    ASSERT_TRUE(request);
    // The broker name is sent percent-encoded: its space becomes %20.
    EXPECT_EQ(request->queryItems().at(0), std::make_pair(std::string("broker"), std::string("Bluefin%20Trading")));
    ASSERT_FALSE(f.servers().empty());
    // Once servers load, the first one is preselected.
    EXPECT_EQ(f.server(), f.servers().front().serverName);

    // A failing server list still opens the step, with nothing to choose.
    f.change();
    // change returns the flow to the broker step.
    EXPECT_EQ(f.step(), Step::broker);
    sim.setFault("/client/servers", errorFault(500, "boom"));
    f.choose(Broker{QStringLiteral("Harbor FX"), std::nullopt, 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.step() == Step::credentials; }, 30000));
    EXPECT_TRUE(f.servers().empty());
    // A failed server list still reaches the credentials step, with no servers and an empty
    // server.
    EXPECT_EQ(f.server(), "");
}

TEST_F(SignInFlowTest, OnlyTheLatestPressMovesTheCard)
{
    SignInFlow& f = makeFlow();
    // Only the first broker's server request is delayed, so its reply comes after the second
    // one's.
    sim.setParamDelay("/client/servers", "broker", "Bluefin Trading", 300);
    f.choose(Broker{QStringLiteral("Bluefin Trading"), std::nullopt, 3});
    f.choose(Broker{QStringLiteral("Velmo Markets"), std::nullopt, 2});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.step() == Step::credentials; }, 30000));
    const auto servers = f.servers();
    roundTrip();
    // Waits until every server request has been answered, so the delayed reply has also been
    // handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/servers") == requests("/client/servers"); }, 30000));
    roundTrip();
    EXPECT_EQ(f.broker()->name, "Velmo Markets");
    // The broker and servers stay those of the second choice. The older reply changed neither.
    EXPECT_EQ(f.servers(), servers) << "the older press's reply wrote nothing";
}

TEST_F(SignInFlowTest, SignInPostsTheLoginAndGoesLive)
{
    SignInFlow& f = makeFlow();
    // The login is trimmed, but the password keeps its spaces, as the posted body shows.
    f.setLogin(QStringLiteral(" \t5001 "));
    f.setPassword(QStringLiteral(" pass word "));
    f.setStay(false);
    f.submit();
    // busy turns on synchronously at submit.
    EXPECT_TRUE(f.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    ASSERT_TRUE(idle());
    const auto body = sim.lastRequest("/client/login")->json();
    // No broker was chosen, so the body carries no server key.
    EXPECT_EQ(body, nlohmann::json::parse(R"({"login":"5001","password":" pass word "})")) << "no server key";
    // With the stay box off, no token is stored in the keychain.
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey)) << "not remembered with the box off";
    EXPECT_FALSE(f.problem());
}

TEST_F(SignInFlowTest, SignInWithAServerRemembersWhenAsked)
{
    SignInFlow& f = makeFlow();
    f.choose(Broker{QStringLiteral("Bluefin Trading"), std::nullopt, 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.step() == Step::credentials; }, 30000));
    f.setLogin(QStringLiteral("5001"));
    f.setPassword(QStringLiteral("secret"));
    std::vector<Phase> phases;
    // Records every phase change. It expects exactly connecting, then live.
    QObject::connect(model.get(), &TerminalModel::phaseChanged, model.get(), [&](Phase p) { phases.push_back(p); });
    f.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    // The posted server is the one preselected from the broker's list.
    EXPECT_EQ(sim.lastRequest("/client/login")->json()["server"], f.server().toStdString());
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::connecting, Phase::live}));
    // setStay is not called here, so the token is stored with the flow's default setting.
    EXPECT_TRUE(Keychain::get(Keychain::tokenKey));
}

TEST_F(SignInFlowTest, WrongCredentialsShowThePlatformsMessage)
{
    SignInFlow& f = makeFlow();
    // The platform's error inside an HTTP 200 reply is still a sign-in failure.
    sim.setFault("/client/login", errorFault(200, "Invalid account or password."));
    f.setLogin(QStringLiteral("5001"));
    f.setPassword(QStringLiteral("wrong"));
    f.submit();
    ASSERT_TRUE(idle());
    EXPECT_EQ(f.problem(), QStringLiteral("Invalid account or password."));
    // The model stays signed out after the failed sign-in.
    EXPECT_EQ(model->phase(), Phase::signedOut);
    EXPECT_EQ(f.login(), "5001") << "inputs keep their values";

    // The failure stays through "Change"; a new request clears it at once.
    f.change();
    // change keeps the sign-in problem.
    EXPECT_TRUE(f.problem());
    f.submit();
    // submit clears the problem synchronously, before the reply arrives.
    EXPECT_FALSE(f.problem());
    ASSERT_TRUE(idle());
    f.openDemo();
    EXPECT_FALSE(f.problem()) << "the demo link clears it";
}

TEST_F(SignInFlowTest, ADemoAccountIsOpenedAndSignedInRemembered)
{
    SignInFlow& f = makeFlow();
    f.openDemo();
    f.setDemoEmail(QStringLiteral("jane@example.com"));
    f.setStay(false);
    // The stay box is turned off before the demo account is created.
    f.createDemo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.demoResult().has_value(); }, 30000));
    EXPECT_TRUE(f.demoResult()->startsWith("Account "));
    // The demo result reads "Account … is open. Signing you in…", with the new account between.
    EXPECT_TRUE(f.demoResult()->endsWith(" is open. Signing you in…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    ASSERT_TRUE(idle());
    const auto body = sim.lastRequest("/client/demo-accounts")->json();
    // Besides the e-mail, the request sends a deposit of 10000 and a leverage of 100.
    EXPECT_EQ(body, nlohmann::json::parse(R"({"email":"jane@example.com","deposit":10000,"leverage":100})"));
    // The deposit must be a JSON number, integer or float.
    EXPECT_TRUE(body["deposit"].is_number_integer() || body["deposit"].is_number_float());
    // The token is stored even though stay was turned off.
    EXPECT_TRUE(Keychain::get(Keychain::tokenKey)) << "a new demo account is always remembered";
}

TEST_F(SignInFlowTest, AFailedDemoShowsTheMessageAndKeepsTheForm)
{
    SignInFlow& f = makeFlow();
    // The demo request fails with the platform's message inside HTTP 200.
    sim.setFault("/client/demo-accounts", errorFault(200, "An e-mail address is required."));
    f.openDemo();
    f.setDemoName(QStringLiteral("Jane"));
    f.createDemo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(f.problem(), QStringLiteral("An e-mail address is required."));
    // The form keeps what was typed.
    EXPECT_EQ(f.demo().name, "Jane");
    f.backToSignIn();
    EXPECT_EQ(f.step(), Step::broker);
    // backToSignIn returns to the broker step and keeps the problem.
    EXPECT_TRUE(f.problem());
}

TEST_F(SignInFlowTest, AFlowClosedMidRequestIsLeftAlone)
{
    SignInFlow& f = makeFlow();
    sim.setParamDelay("/client/brokers", "q", "harbor", 150);
    // Both the search reply and the login are delayed by 150 ms, so both are pending when the flow
    // is destroyed.
    sim.setFault("/client/login", delayFault(150));
    f.setQuery(QStringLiteral("harbor"));
    f.choose(Broker{QStringLiteral("Harbor FX"), std::nullopt, 1});
    f.setLogin(QStringLiteral("5001"));
    f.setPassword(QStringLiteral("secret"));
    f.submit();
    // The flow is destroyed while its requests are still open.
    flow.reset();
    // The sign-in still lands in the model, which outlives the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::live; }, 30000));
    // Waits until the delayed search reply has been sent as well. The round trip then delivers it
    // with no flow left to receive it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent("/client/brokers") == requests("/client/brokers"); }, 30000));
    roundTrip(); // the late search reply has come in too
}
