// The account model's fields, its construction from the settings, the
// session lifecycle without network, the watch list and the installation of
// an account state.
#include "ModelTestSupport.h"
#include "support/ModelState.h"

#include <QUrl>

#include <cmath>

namespace velmo::test {
namespace {

using Phase = TerminalModel::Phase;
using nlohmann::json;

// Records what the registration hook saw, to check when the model calls it.
class RecordingPush : public PushRegistration {
public:
    // One hook invocation: its kind, and the token the model held at that moment.
    struct Call {
        std::string what;
        std::optional<QString> bearer;
    };
    explicit RecordingPush(std::vector<Call>& calls)
        : m_calls(calls)
    {
    }
    // Reads the token at call time, which is how the order of hook versus token change is
    // observed.
    void registerIfPossible(TerminalModel& model) override { m_calls.push_back({"register", model.api().token()}); }
    void unregisterBeforeSignOut(TerminalModel& model) override
    {
        m_calls.push_back({"unregister", model.api().token()});
    }

private:
    std::vector<Call>& m_calls;
};

TEST_F(ModelTest, HostSettingPicksTheBaseURLAndFallsBackWhenUnusable)
{
    struct Row {
        const char* name;
        std::optional<QString> host;
        QUrl expected;
    };
    const Row rows[] = {
        {"absent", std::nullopt, APIClient::defaultBaseURL()},
        {"not a URL", QStringLiteral("http://exa mple.com"), APIClient::defaultBaseURL()},
        {"no host", QStringLiteral("platform"), APIClient::defaultBaseURL()},
        {"valid", QStringLiteral("https://api.example.com/v1"), QUrl(QStringLiteral("https://api.example.com/v1"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.host)
            defaults->setString(TerminalModel::hostKey, *row.host);
        else
            defaults->remove(TerminalModel::hostKey);
        // A fresh model per row reads the host from the defaults. Strings that do not parse as a
        // URL, or parse without a host, fall back to the default base URL. Construction never sets
        // a token.
        TerminalModel m(*defaults);
        EXPECT_EQ(m.api().baseURL(), row.expected);
        EXPECT_FALSE(m.api().token());
    }
}

TEST_F(ModelTest, InitReadsWatchlistSymbolAndSavedSession)
{
    const Session saved = sessionNamed(QStringLiteral("777"));
    defaults->setStringList(TerminalModel::watchlistKey, {QStringLiteral("GBPUSD"), QStringLiteral("EURUSD")});
    defaults->setString(TerminalModel::symbolKey, QStringLiteral("EURUSD"));
    // The session is saved as JSON text under sessionKey.
    defaults->setData(TerminalModel::sessionKey, QByteArray::fromStdString(saved.toJson().dump()));
    TerminalModel& m = makeModel();
    EXPECT_EQ(m.watchlist(), QStringList({QStringLiteral("GBPUSD"), QStringLiteral("EURUSD")}));
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("EURUSD"));
    EXPECT_EQ(m.session(), saved);
    // A restored saved session brings back its data but neither signs in nor connects.
    EXPECT_EQ(m.phase(), Phase::signedOut);
    EXPECT_FALSE(m.connected());
}

TEST_F(ModelTest, CorruptSavedSessionLeavesSessionAbsent)
{
    // A whole session with one member nested past the depth limit is refused whole.
    const QByteArray nested = R"({"login":"1","name":"n","brokerName":"b","serverName":"s","currency":"USD",)"
                              R"("leverage":100,"balance":0,"x":)"
        + QByteArray(300, '[') + QByteArray(300, ']') + "}";
    // Malformed JSON, an object missing members, an array and the 300-deep nested value: each
    // leaves the session absent.
    for (const QByteArray& data : {QByteArray("{not json"), QByteArray(R"({"login":"1"})"), QByteArray("[]"), nested}) {
        SCOPED_TRACE(data.left(40).toStdString());
        defaults->setData(TerminalModel::sessionKey, data);
        TerminalModel m(*defaults);
        EXPECT_FALSE(m.session());
    }
}

TEST_F(ModelTest, RestoreWithoutTokenStaysSignedOut)
{
    // An absent token and an empty stored token both count as no token; only the empty case writes
    // the keychain.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(token ? "empty token" : "no token");
        if (token)
            Keychain::set(*token, Keychain::tokenKey);
        TerminalModel& m = makeModel();
        ModelSpy spy(m);
        m.restore();
        // roundTrip lets queued work run, so anything restore scheduled would show up.
        roundTrip();
        EXPECT_TRUE(loopTokens.empty()) << "no loop waits to run";
        EXPECT_EQ(m.phase(), Phase::signedOut);
        EXPECT_FALSE(m.api().token());
        EXPECT_EQ(spy.fired(), "");
        EXPECT_EQ(requests("/client/state"), 0u);
    }
}

TEST_F(ModelTest, AdoptRememberedStoresTokenLoginAndSession)
{
    TerminalModel& m = makeModel();
    const Session session = sessionNamed(QStringLiteral("5001"));
    // With true, the token goes to the keychain, and the login and session to the defaults.
    m.adopt(session, QStringLiteral("secret"), true);
    EXPECT_EQ(m.api().token(), QStringLiteral("secret"));
    EXPECT_EQ(Keychain::get(Keychain::tokenKey), QStringLiteral("secret"));
    EXPECT_EQ(defaults->string(TerminalModel::loginKey), QStringLiteral("5001"));
    const auto saved = defaults->data(TerminalModel::sessionKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(Session::fromJson(json::parse(saved->toStdString())), session);
    EXPECT_EQ(m.session(), session);
    // Adopting alone starts nothing and sends no state request.
    EXPECT_EQ(m.phase(), Phase::signedOut) << "adopting changes no phase";
    EXPECT_EQ(requests("/client/state"), 0u);
}

TEST_F(ModelTest, AdoptNotRememberedForgetsTheEarlierSignInButKeepsItsLogin)
{
    TerminalModel& m = makeModel();
    m.adopt(sessionNamed(QStringLiteral("1111")), QStringLiteral("first"), true);
    // A not-remembered adopt removes the keychain token and saved session of the earlier sign-in,
    // but writes no login, so 1111 stays.
    m.adopt(sessionNamed(QStringLiteral("2222")), QStringLiteral("second"), false);
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
    EXPECT_FALSE(defaults->contains(TerminalModel::sessionKey));
    EXPECT_EQ(defaults->string(TerminalModel::loginKey), QStringLiteral("1111"));
    EXPECT_EQ(m.api().token(), QStringLiteral("second"));
    EXPECT_EQ(m.session()->login, QStringLiteral("2222"));
}

TEST_F(ModelTest, PushHooksRunAfterTheTokenIsSetAndBeforeItIsCleared)
{
    std::vector<RecordingPush::Call> calls;
    TerminalModel& m = makeModel();
    m.setPushRegistration(std::make_unique<RecordingPush>(calls));
    m.adopt(sessionNamed(QStringLiteral("5001")), QStringLiteral("bearer-1"), false);
    // register runs once, on adopt. Each sign-out runs unregister, and the second one sees no
    // token.
    m.signOut();
    m.signOut();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "register");
    EXPECT_EQ(calls[0].bearer, QStringLiteral("bearer-1"));
    EXPECT_EQ(calls[1].what, "unregister");
    EXPECT_EQ(calls[1].bearer, QStringLiteral("bearer-1")) << "the outgoing account's token";
    EXPECT_EQ(calls[2].what, "unregister");
    EXPECT_FALSE(calls[2].bearer) << "a second sign-out has nobody to unregister";
}

TEST_F(ModelTest, SignOutEndsEverythingOfTheSessionButKeepsWatchlistAndSymbol)
{
    json s = stateJson();
    s["positions"] = json::array({positionJson(1, 5)});
    s["pending"] = json::array({pendingJson(2)});
    s["alerts"] = json::array({alertJson(3)});
    s["operations"] = json::array({{{"id", 4}, {"type", "deposit"}, {"amount", 100.0}}});
    sim.setAccountState(s);
    TerminalModel& m = makeModel(600'000, 600'000);
    m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), true);
    await(m.start());
    ASSERT_EQ(m.phase(), Phase::live);
    ASSERT_FALSE(m.operations().empty());
    // A failed poll and a maintenance notice of this session.
    sim.setFault("/client/state", errorFault(500, "boom"));
    await(m.refresh());
    sim.setFault("/client/state", errorFault(503, "Back at noon.", true));
    await(m.refresh());
    ASSERT_TRUE(m.lastError() && m.maintenance());

    m.signOut();
    EXPECT_EQ(m.phase(), Phase::signedOut);
    EXPECT_FALSE(m.session());
    EXPECT_FALSE(m.account());
    EXPECT_EQ(m.snapshot(), Snapshot{});
    EXPECT_TRUE(m.positions().empty());
    EXPECT_TRUE(m.pending().empty());
    EXPECT_TRUE(m.history().empty());
    EXPECT_TRUE(m.operations().empty());
    EXPECT_TRUE(m.orderHistory().empty());
    EXPECT_TRUE(m.symbols().empty());
    EXPECT_TRUE(m.alerts().empty());
    EXPECT_TRUE(m.quotes().isEmpty());
    EXPECT_FALSE(m.lastError());
    EXPECT_FALSE(m.maintenance());
    EXPECT_FALSE(m.api().token());
    EXPECT_FALSE(Keychain::get(Keychain::tokenKey));
    EXPECT_FALSE(defaults->contains(TerminalModel::sessionKey));
    // Sign-out leaves the watchlist and active symbol as they were.
    EXPECT_EQ(m.watchlist(), QStringList{QStringLiteral("EURUSD")});
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("EURUSD"));

    ModelSpy spy(m);
    m.signOut();
    // ModelSpy records notifications; an empty string means none fired.
    EXPECT_EQ(spy.fired(), "") << "a second sign-out notifies nothing";
}

TEST_F(ModelTest, WatchlistEditsNotifyAndSaveAsSpecified)
{
    TerminalModel* m = &makeModel();
    m->addToWatchlist(QStringLiteral("EURUSD"));
    m->addToWatchlist(QStringLiteral("GBPUSD"));
    m->addToWatchlist(QStringLiteral("EURUSD"));
    m->setActiveSymbol(QStringLiteral("GBPUSD"));

    {
        SCOPED_TRACE("adding a listed symbol changes, notifies and writes nothing");
        // Removing the key first makes any write during the add visible.
        defaults->remove(TerminalModel::watchlistKey);
        QSignalSpy spy(m, &TerminalModel::watchlistWritten);
        m->addToWatchlist(QStringLiteral("GBPUSD"));
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(defaults->contains(TerminalModel::watchlistKey));
    }
    {
        SCOPED_TRACE("removing an unlisted symbol still notifies and writes");
        QSignalSpy spy(m, &TerminalModel::watchlistWritten);
        // Removing an unlisted symbol still emits watchlistWritten once and writes the list as it
        // stands.
        m->removeFromWatchlist(QStringLiteral("XAUUSD"));
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(defaults->stringList(TerminalModel::watchlistKey), m->watchlist());
    }
    {
        SCOPED_TRACE("a symbol listed twice goes entirely");
        // Only a saved list can hold a symbol twice.
        defaults->setStringList(TerminalModel::watchlistKey,
                                {QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("EURUSD")});
        // A new model reads the saved list with EURUSD twice; one removal drops both copies.
        m = &makeModel();
        m->setActiveSymbol(QStringLiteral("GBPUSD"));
        m->removeFromWatchlist(QStringLiteral("EURUSD"));
        EXPECT_EQ(m->watchlist(), QStringList{QStringLiteral("GBPUSD")});
    }
    {
        SCOPED_TRACE("removing the active last symbol leaves no active symbol, unsaved");
        // Seeding the saved key shows that clearing the active symbol is not written: GBPUSD stays
        // saved.
        defaults->setString(TerminalModel::symbolKey, QStringLiteral("GBPUSD"));
        m->removeFromWatchlist(QStringLiteral("GBPUSD"));
        EXPECT_TRUE(m->watchlist().isEmpty());
        EXPECT_EQ(m->activeSymbol(), QString());
        EXPECT_EQ(defaults->string(TerminalModel::symbolKey), QStringLiteral("GBPUSD"));
    }
}

TEST_F(ModelTest, SpecFindsTheFirstInstrumentOfASymbol)
{
    TerminalModel& m = makeModel();
    // Before any state is installed, there are no instruments to find.
    EXPECT_FALSE(m.spec(QStringLiteral("EURUSD")));
    json s = stateJson();
    json second = symbolJson("EURUSD");
    // A second EURUSD with 3 digits; spec returns the first match in list order, and the lookup is
    // case-sensitive.
    second["digits"] = 3;
    s["symbols"].push_back(second);
    velmo::test::install(m, state(s));
    EXPECT_EQ(m.spec(QStringLiteral("EURUSD"))->digits, 5);
    EXPECT_FALSE(m.spec(QStringLiteral("eurusd")));
    EXPECT_EQ(m.findSpec(QStringLiteral("eurusd")), nullptr);

    // A new list is looked up anew: the instrument moved and changed.
    json moved = stateJson();
    moved["symbols"] = json::array({symbolJson("GBPUSD"), second});
    velmo::test::install(m, state(moved));
    ASSERT_NE(m.findSpec(QStringLiteral("EURUSD")), nullptr);
    // findSpec points into the current symbols() list and is looked up again after each
    // installation, here at index 1.
    EXPECT_EQ(m.findSpec(QStringLiteral("EURUSD")), &m.symbols()[1]);
    EXPECT_EQ(m.findSpec(QStringLiteral("EURUSD"))->digits, 3);
    moved["symbols"] = json::array({symbolJson("GBPUSD")});
    velmo::test::install(m, state(moved));
    EXPECT_EQ(m.findSpec(QStringLiteral("EURUSD")), nullptr);
    EXPECT_FALSE(m.spec(QStringLiteral("EURUSD")));
}

TEST_F(ModelTest, CurrencyPrefersAccountThenSessionThenUSD)
{
    TerminalModel& m = makeModel();
    // With neither session nor account, the currency is USD; a session's currency overrides that.
    EXPECT_EQ(m.currency(), QStringLiteral("USD"));
    Session session = sessionNamed(QStringLiteral("1"));
    session.currency = QStringLiteral("GBP");
    m.adopt(session, QStringLiteral("t"), false);
    EXPECT_EQ(m.currency(), QStringLiteral("GBP"));
    json s = stateJson();
    s["account"]["currency"] = "EUR";
    velmo::test::install(m, state(s));
    EXPECT_EQ(m.currency(), QStringLiteral("EUR"));
    s["account"]["currency"] = "";
    velmo::test::install(m, state(s));
    // An empty account currency is used as it is, with no fallback to the session or USD.
    EXPECT_EQ(m.currency(), QString());
}

TEST_F(ModelTest, ApplyingTheSameStateTwiceNotifiesNothing)
{
    TerminalModelTiming timing;
    // A fixed local clock of 1 699 999 999 000 ms against a serverTime of 1 700 000 000 000 ms
    // gives an offset of 1000 ms.
    timing.clockMs = [] { return 1'699'999'999'000.0; };
    TerminalModel m(*defaults, timing);
    json s = stateJson();
    s["positions"] = json::array({positionJson(1, 5), positionJson(2, -1)});
    s["alerts"] = json::array({alertJson(3)});
    s["serverTime"] = 1700000000000.0;
    velmo::test::install(m, state(s));
    ModelSpy spy(m);
    QSignalSpy offset(&m, &TerminalModel::serverClockOffsetMsChanged);
    // Installing an identical state emits no change signals at all, including for the offset.
    velmo::test::install(m, state(s));
    EXPECT_EQ(spy.fired(), "");
    EXPECT_EQ(offset.count(), 0);

    // Changing one position's pnl notifies positions once and nothing else.
    s["positions"][1]["pnl"] = -2.0;
    velmo::test::install(m, state(s));
    EXPECT_EQ(spy.fired(), "positions=1");
}

TEST_F(ModelTest, ApplyReplacesOrderHistoryAndQuotesWholeAndKeepsOffsetWithoutServerTime)
{
    TerminalModelTiming timing;
    timing.clockMs = [] { return 1'699'999'999'000.0; };
    TerminalModel m(*defaults, timing);
    json s = stateJson();
    s["serverTime"] = 1'700'000'000'000.0;
    s["orderHistory"] = json::array({{{"id", 9}, {"symbol", "EURUSD"}, {"side", "buy"}, {"kind", "stop"},
                                      {"volume", 0.1}, {"price", 1.1}, {"reason", "manual"}}});
    velmo::test::install(m, state(s));
    EXPECT_EQ(m.serverClockOffsetMs(), 1000.0);
    EXPECT_EQ(m.orderHistory().size(), 1u);

    // Without serverTime the 1000 ms offset is kept. A missing orderHistory empties it, and quotes
    // are replaced whole rather than merged.
    s.erase("serverTime");
    s.erase("orderHistory");
    s["quotes"] = {{"GBPUSD", {{"bid", 1.26}, {"ask", 1.2601}, {"observed", true}}}};
    velmo::test::install(m, state(s));
    EXPECT_EQ(m.serverClockOffsetMs(), 1000.0);
    EXPECT_TRUE(m.orderHistory().empty());
    EXPECT_EQ(m.quotes().keys(), QStringList{QStringLiteral("GBPUSD")});
}

TEST_F(ModelTest, FirstStateSeedsTheWatchlistWithTwelveOpenInstruments)
{
    TerminalModel& m = makeModel();
    json s = stateJson();
    json symbols = json::array({symbolJson("CLOSED", false)});
    // One closed instrument followed by S0 to S19, all open.
    for (int i = 0; i < 20; ++i)
        symbols.push_back(symbolJson(std::string("S").append(std::to_string(i)))); // not "S" + …: a false GCC 12 -Wrestrict
    s["symbols"] = symbols;
    velmo::test::install(m, state(s));
    QStringList expected;
    // The first twelve open instruments in list order, skipping the closed one; they are saved,
    // and S0 becomes active.
    for (int i = 0; i < 12; ++i)
        expected.append(QStringLiteral("S%1").arg(i));
    EXPECT_EQ(m.watchlist(), expected);
    EXPECT_EQ(defaults->stringList(TerminalModel::watchlistKey), expected);
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("S0"));
}

TEST_F(ModelTest, AllClosedInstrumentsSaveAnEmptyWatchlistAndPickTheFirstSymbol)
{
    TerminalModel& m = makeModel();
    json s = stateJson();
    // With every instrument closed, an empty watchlist is saved, yet the active symbol falls back
    // to the first instrument.
    s["symbols"] = json::array({symbolJson("AAA", false), symbolJson("BBB", false)});
    velmo::test::install(m, state(s));
    EXPECT_TRUE(m.watchlist().isEmpty());
    EXPECT_EQ(defaults->stringList(TerminalModel::watchlistKey), QStringList());
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("AAA"));

    // With no instruments at all, the active symbol becomes empty.
    s["symbols"] = json::array();
    velmo::test::install(m, state(s));
    EXPECT_EQ(m.activeSymbol(), QString());
}

TEST_F(ModelTest, ActiveSymbolNoLongerListedFallsBackToTheWatchlist)
{
    defaults->setStringList(TerminalModel::watchlistKey, {QStringLiteral("GBPUSD"), QStringLiteral("EURUSD")});
    defaults->setString(TerminalModel::symbolKey, QStringLiteral("XAUUSD"));
    TerminalModel& m = makeModel();
    json s = stateJson();
    s["symbols"] = json::array({symbolJson("EURUSD"), symbolJson("XAUUSD")});
    velmo::test::install(m, state(s));
    // The saved active symbol is kept while the instrument list has it, even though the watchlist
    // does not.
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("XAUUSD"));
    s["symbols"] = json::array({symbolJson("EURUSD")});
    velmo::test::install(m, state(s));
    // Once XAUUSD leaves the list, the active symbol falls back to the first watchlist entry, and
    // the saved key is left untouched.
    EXPECT_EQ(m.activeSymbol(), QStringLiteral("GBPUSD"));
    EXPECT_EQ(defaults->string(TerminalModel::symbolKey), QStringLiteral("XAUUSD"));
}

TEST_F(ModelTest, SessionIsRebuiltFromTheAccountOnlyWhileItLacksABroker)
{
    struct Row {
        const char* name;
        std::optional<Session> before;
        bool rebuilt;
    };
    Session withBroker = sessionNamed(QStringLiteral("old"), QStringLiteral("Other Broker"));
    Session noBroker = sessionNamed(QStringLiteral("old"), QString());
    noBroker.brokerLogo = QStringLiteral("logo.png");
    noBroker.copytradingEnabled = true;
    const Row rows[] = {
        {"absent", std::nullopt, true},
        {"empty broker", noBroker, true},
        {"with broker", withBroker, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        defaults->remove(TerminalModel::sessionKey);
        TerminalModel m(*defaults);
        if (row.before)
            m.adopt(*row.before, QStringLiteral("t"), false);
        json s = stateJson();
        // The rebuilt session takes leverage 200, not chosenLeverage 50.
        s["account"]["leverage"] = 200;
        s["account"]["chosenLeverage"] = 50;
        velmo::test::install(m, state(s));
        ASSERT_TRUE(m.session());
        if (!row.rebuilt) {
            // A session that has a broker is kept as it was and not written to the defaults.
            EXPECT_EQ(m.session(), row.before);
            EXPECT_FALSE(defaults->contains(TerminalModel::sessionKey));
            continue;
        }
        EXPECT_EQ(m.session()->login, QStringLiteral("5001"));
        EXPECT_EQ(m.session()->brokerName, QStringLiteral("Velmo Markets"));
        EXPECT_EQ(m.session()->leverage, 200.0);
        // A rebuild keeps brokerLogo and copytradingEnabled from the earlier session, or leaves
        // them empty when there was none.
        EXPECT_EQ(m.session()->brokerLogo, row.before ? row.before->brokerLogo : std::nullopt);
        EXPECT_EQ(m.session()->copytradingEnabled, row.before ? row.before->copytradingEnabled : std::nullopt);
        const auto saved = defaults->data(TerminalModel::sessionKey);
        ASSERT_TRUE(saved);
        EXPECT_EQ(Session::fromJson(json::parse(saved->toStdString())), *m.session());
    }
}

TEST_F(ModelTest, EmptyBrokerNamesRebuildAndSaveTheSessionOnEveryInstallation)
{
    TerminalModel& m = makeModel();
    json s = stateJson();
    // The account has no brokerName, so the rebuilt session's broker name is empty. The next
    // installation therefore rebuilds and saves it again.
    s["account"].erase("brokerName");
    velmo::test::install(m, state(s));
    ASSERT_TRUE(m.session());
    EXPECT_EQ(m.session()->brokerName, QString());
    defaults->remove(TerminalModel::sessionKey);
    velmo::test::install(m, state(s));
    EXPECT_TRUE(defaults->contains(TerminalModel::sessionKey));
}

TEST_F(ModelTest, NaNCountsAsAChange)
{
    TerminalModelTiming timing;
    // A NaN clock makes the offset NaN; NaN never equals itself, so each installation reports a
    // change, giving 2 signals.
    timing.clockMs = [] { return std::nan(""); };
    TerminalModel m(*defaults, timing);
    json s = stateJson();
    s["serverTime"] = 1'700'000'000'000.0;
    QSignalSpy spy(&m, &TerminalModel::serverClockOffsetMsChanged);
    velmo::test::install(m, state(s));
    velmo::test::install(m, state(s));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ModelTest, SampleFillsEveryShownFieldAndNotifiesAsTheSettersWould)
{
    TerminalModel& m = makeModel();
    const AccountState full = state([] {
        json s = stateJson();
        s["positions"] = json::array({positionJson(1, 5), positionJson(2, -3)});
        s["pending"] = json::array({pendingJson(3)});
        return s;
    }());
    TerminalModel::Sample sample;
    sample.session = sessionNamed(QStringLiteral("5001"));
    sample.account = full.account;
    sample.snapshot = full.snapshot;
    sample.symbols = full.symbols;
    sample.watchlist = {QStringLiteral("EURUSD")};
    sample.activeSymbol = QStringLiteral("EURUSD");
    sample.quotes = full.quotes;
    sample.positions = full.positions;
    sample.pending = full.pending;
    ModelSpy spy(m);
    // fillSample sets the fields directly, emitting each signal once as the setters would. It
    // reaches the live phase without any token.
    m.fillSample(sample);
    EXPECT_EQ(spy.fired(), "phase=1 session=1 account=1 snapshot=1 positions=1 pending=1 symbols=1 quotes=1 "
                           "watchlist=1 activeSymbol=1 connected=1");
    EXPECT_EQ(m.phase(), Phase::live);
    EXPECT_TRUE(m.connected());
    EXPECT_EQ(m.positions().size(), 2u);
    EXPECT_EQ(m.session()->login, QStringLiteral("5001"));
    EXPECT_FALSE(m.api().token()) << "nothing is signed in";
}

} // namespace
} // namespace velmo::test
