// The end of a run: the model going while its requests are out, and a quit
// that ends the session like a sign-out, keeping the register of requests in
// doubt in the settings folder for the next run's sign-in to the account.
#include "ModelTestSupport.h"

#include "core/DoubtFile.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace velmo::test {
namespace {

using nlohmann::json;

std::string closePath(std::int64_t id) { return "/client/positions/" + std::to_string(id) + "/close"; }
std::string cancelPath(std::int64_t id) { return "/client/pending/" + std::to_string(id); }

const AccountKey kAccount{QStringLiteral("Velmo-Demo"), QStringLiteral("5001")};

// Runs `task` to its end, whatever it ends with, and says so.
template <class T>
QCoro::Task<void> finish(QCoro::Task<T> task, bool* ended)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *ended = true;
}

class RunEndTest : public ModelTest {
protected:
    // An order whose reply a gateway lost; the platform places it when the test lets it.
    TradeOutcome loseAnOrder(TerminalModel& m)
    {
        sim::Fault late = sim::Fault::gatewayPage(504);
        late.landsLate = true;
        sim.setFault("/client/orders", late);
        TradeOutcome outcome =
            await(runTrade(&m, m.api().placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}),
                           evidence::placing(m, {"EURUSD", "buy", 0.1, {}, {}, {}}), {}));
        sim.clearFaults();
        return outcome;
    }

    void TearDown() override
    {
        if (other) {
            other->stop();
            QTest::qWait(30);
            other.reset();
        }
        ModelTest::TearDown();
    }

    // A second terminal on a settings folder of its own, signed in to the same account.
    TerminalModel& otherTerminal()
    {
        otherDefaults = std::make_unique<Defaults>(otherFolder.filePath(QStringLiteral("defaults.json")));
        otherDefaults->setString(TerminalModel::hostKey, QString::fromStdString(sim.baseUrl()));
        other = std::make_unique<TerminalModel>(*otherDefaults, baseTiming);
        other->adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        return *other;
    }

    // The next launch: a model on the same settings folder, heard from before it signs in.
    TerminalModel& relaunch(QStringList& told)
    {
        TerminalModel& next = makeModel();
        QObject::connect(&next.tradeWatch(), &TradeWatch::told, &next, [&told](const QString& text) { told.append(text); });
        next.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        return next;
    }

    QTemporaryDir otherFolder;
    std::unique_ptr<Defaults> otherDefaults;
    std::unique_ptr<TerminalModel> other;
};

// Quitting while a request is out: the model goes with the coroutines it
// started still waiting. Each ends as it goes and none runs on into what is
// gone: Close All and Cancel All send no next request, a replaced alert is
// not deleted.
TEST_F(RunEndTest, TheModelGoingWhileARequestIsOutEndsEveryCoroutineItStarted)
{
    using Send = std::function<QCoro::Task<void>(TerminalModel&, bool*)>;
    struct Row {
        const char* name;
        std::string held;
        Send send;
        // A request the run would send next, had it gone on.
        std::string next;
    };
    const Row rows[] = {
        {"order", "/client/orders",
         [](TerminalModel& m, bool* ended) {
             return finish(runTrade(&m, m.api().placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}),
                                    evidence::placing(m, {"EURUSD", "buy", 0.1, {}, {}, {}}), {}),
                           ended);
         },
         kStatePath},
        {"close", closePath(1),
         [](TerminalModel& m, bool* ended) {
             return finish(runTrade(&m, m.api().closePosition(1, std::nullopt), evidence::closing(m, 1, std::nullopt),
                                    {}),
                           ended);
         },
         kStatePath},
        {"Close All", closePath(1), [](TerminalModel& m, bool* ended) { return finish(m.closeAll(), ended); },
         closePath(2)},
        {"Cancel All", cancelPath(51),
         [](TerminalModel& m, bool* ended) { return finish(m.cancelAllPending(), ended); }, cancelPath(52)},
        {"alert", "/client/alerts",
         [](TerminalModel& m, bool* ended) {
             return finish(m.replaceAlert(Alert::fromJson(alertJson(7, "note")), "EURUSD", "above", 1.2), ended);
         },
         "/client/alerts/7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A run that goes with a request out leaves it in doubt for the next: each row its own.
        forgetKept();
        TerminalModel& m = modelWith(json::array({positionJson(1, 1), positionJson(2, 2)}),
                                     json::array({pendingJson(51), pendingJson(52)}), json::array({alertJson(7, "note")}));
        sim.holdReplies(row.held);
        bool ended = false;
        QCoro::Task<void> task = row.send(m, &ended);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(row.held) == 1; }, 30000));
        model.reset();
        EXPECT_TRUE(ended) << "ended as the model went";
        sim.releaseReplies(row.held);
        roundTrip();
        EXPECT_EQ(sim.requestCount(row.next), 0u);
        sim.clearRequests();
    }
}

// A quit tells what a sign-out tells, and the next run's sign-in to the
// account tells what its first state shows of it and asks before a like
// order: the register was kept.
TEST_F(RunEndTest, AQuitTellsTheRequestsInDoubtAndTheNextRunTellsAndAsksAsAfterASignOut)
{
    TerminalModel& m = modelWith(json::array());
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, &m, [&](const QString& text) { told.append(text); });
    ASSERT_EQ(loseAnOrder(m).kind, TradeOutcome::Kind::notYet);

    EXPECT_EQ(m.endRun(), std::nullopt);
    const QString unknown = QStringLiteral("Buy 0.1 EURUSD was sent and its outcome is not known yet.");
    EXPECT_EQ(told, QStringList{unknown});
    EXPECT_TRUE(QFile::exists(keptPath(kAccount)));

    // The next launch.
    told.clear();
    TerminalModel& next = signedInModel();
    QObject::connect(&next.tradeWatch(), &TradeWatch::told, &next, [&](const QString& text) { told.append(text); });
    const TradeIntent again = evidence::placing(next, {"EURUSD", "buy", 0.1, {}, {}, {}});
    EXPECT_EQ(resendQuestion(next, again), QStringLiteral("The first Buy 0.1 EURUSD may still be placed. Send another?"));
    await(next.refresh());
    const QString notYet = QStringLiteral("Buy 0.1 EURUSD is not on the account yet: the platform may still place it.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.contains(notYet); }, 30000)) << told.join('|').toStdString();
    sim.landLate("/client/orders");
}

// A quit with nothing in doubt for an account whose kept entries were
// settled removes its file; one that cannot be written keeps the old file
// and says so.
TEST_F(RunEndTest, TheKeptFileFollowsTheRegisterAndAFailedWriteKeepsTheOldOneAndIsSaid)
{
    const QString path = keptPath(kAccount);
    TerminalModel& m = modelWith(json::array());
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
    {
        // A write that fails while the run goes on is told, and the next one that goes
        // through writes the file.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        ASSERT_EQ(loseAnOrder(m).kind, TradeOutcome::Kind::notYet);
    }
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.front().startsWith("The requests in doubt could not be kept for the next launch: "))
        << told.front().toStdString();
    EXPECT_FALSE(QFile::exists(path)) << "no half-written file";
    // The next change of the register (a press behind it), room again: written as it
    // changed, so a run that ends by a crash leaves the next one what is in doubt.
    m.requestsInDoubt().setWish(m.requestsInDoubt().of(kAccount).front().id, DoubtAct::place);
    const std::vector<Doubt> written = DoubtFile::load(keptFolder(), kAccount).contents.requests;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.front().wish, DoubtAct::place);
    std::optional<QString> failure;
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        failure = m.endRun();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith("The requests in doubt could not be kept for the next launch: "))
        << failure->toStdString();
    EXPECT_EQ(DoubtFile::load(keptFolder(), kAccount).contents.requests.size(), 1u) << "the old file kept whole";
    sim.landLate("/client/orders");

    // Written, taken up by the next run, settled there: gone at its quit.
    DoubtFile::save(keptFolder(), kAccount,
                    {{Doubt{1, kAccount, DoubtAct::place, "new:EURUSD:buy:0.1", "Buy 0.1 EURUSD", Doubt::Stage::lost,
                            60'000}},
                     {}});
    TerminalModel& next = signedInModel();
    ASSERT_EQ(next.requestsInDoubt().of(kAccount).size(), 1u);
    next.requestsInDoubt().settle(next.requestsInDoubt().of(kAccount).front().id);
    EXPECT_EQ(next.endRun(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
}

// A bulk command a session's end cuts names the records it did not send, as
// the session ends and at the next sign-in to the account, once.
TEST_F(RunEndTest, ABulkCommandCutByASessionsEndNamesWhatItDidNotSendThenAndAtTheNextLaunch)
{
    const auto pending = [](std::int64_t id, const std::string& symbol) {
        json order = pendingJson(id);
        order["symbol"] = symbol;
        return order;
    };
    const struct {
        const char* name;
        json positions;
        json pending;
        std::string held;
        std::function<QCoro::Task<BulkOutcome>(TerminalModel&)> send;
        std::function<void(TerminalModel&)> end;
        QString said;
    } rows[] = {
        {"Close All, the window closed", json::array({positionJson(1, 1, "EURUSD"), positionJson(2, 1, "XAUUSD"),
                                                     positionJson(3, -1, "USDJPY"), positionJson(4, 1, "GBPUSD")}),
         json::array(), closePath(1), [](TerminalModel& m) { return m.closeAll(); },
         [](TerminalModel& m) { EXPECT_EQ(m.endRun(), std::nullopt); },
         "XAUUSD, USDJPY and GBPUSD were not closed: Close All was stopped by the quit."},
        {"Close Profitable, the window closed", json::array({positionJson(1, 1, "EURUSD"), positionJson(2, -1, "XAUUSD"),
                                                            positionJson(3, 1, "USDJPY")}),
         json::array(), closePath(1), [](TerminalModel& m) { return m.closeProfitable(); },
         [](TerminalModel& m) { EXPECT_EQ(m.endRun(), std::nullopt); },
         "USDJPY was not closed: Close Profitable was stopped by the quit."},
        {"Cancel All, signed out", json::array(),
         json::array({pending(51, "EURUSD"), pending(52, "XAUUSD"), pending(53, "USDJPY")}), cancelPath(51),
         [](TerminalModel& m) { return m.cancelAllPending(); }, [](TerminalModel& m) { m.signOut(); },
         "XAUUSD and USDJPY were not cancelled: Cancel All was stopped by the sign-out."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        forgetKept();
        TerminalModel& m = modelWith(row.positions, row.pending);
        QStringList told;
        QObject::connect(&m.tradeWatch(), &TradeWatch::told, &m, [&](const QString& text) { told.append(text); });
        sim.holdReplies(row.held);
        bool ended = false;
        QCoro::Task<void> task = finish(row.send(m), &ended);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(row.held) == 1; }, 30000));
        row.end(m);
        EXPECT_TRUE(told.contains(row.said)) << told.join('|').toStdString();
        sim.releaseReplies(row.held);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
        roundTrip();
        EXPECT_EQ(sim.requestCount(closePath(2)) + sim.requestCount(cancelPath(52)), 0u) << "none sent after the end";

        told.clear();
        TerminalModel& next = relaunch(told);
        EXPECT_TRUE(told.contains(row.said)) << told.join('|').toStdString();
        EXPECT_EQ(next.endRun(), std::nullopt);
        told.clear();
        relaunch(told);
        EXPECT_FALSE(told.contains(row.said)) << "told once at the next launch";
        sim.clearRequests();
    }
}

// A register past what its file holds keeps the most needed entries and
// says which the next launch will not know of.
TEST_F(RunEndTest, ARegisterPastWhatItsFileHoldsSaysWhatTheNextLaunchWillNotKnow)
{
    TerminalModel& m = modelWith(json::array());
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, &m, [&](const QString& text) { told.append(text); });
    RequestsInDoubt& doubts = m.requestsInDoubt();
    doubts.enter(kAccount, DoubtAct::place, "new:EURUSD:buy:0.1", "Buy 0.1 EURUSD");
    for (std::int64_t id = 1; id < std::int64_t(DoubtFile::kMaxEntries); ++id)
        doubts.enter(kAccount, DoubtAct::close, QStringLiteral("position:%1").arg(id), QStringLiteral("Sell 0.1 EURUSD"));
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    doubts.enter(kAccount, DoubtAct::cancel, "order:51", "the Buy limit 0.1 EURUSD order");
    EXPECT_EQ(told, QStringList{"The register of requests in doubt is full: the next launch will not know of the Buy "
                                "limit 0.1 EURUSD order."});
    const std::vector<Doubt> kept = DoubtFile::load(keptFolder(), kAccount).contents.requests;
    ASSERT_EQ(kept.size(), DoubtFile::kMaxEntries) << "the file read whole";
    EXPECT_EQ(kept.front().act, DoubtAct::place);
}

// Two terminals on two settings folders, one account: each keeps its own
// register, so the sign-out of one never removes what the other kept.
TEST_F(RunEndTest, TwoTerminalsOnOneAccountKeepEachTheirOwnRegister)
{
    TerminalModel& a = modelWith(json::array());
    TerminalModel& b = otherTerminal();
    ASSERT_EQ(loseAnOrder(a).kind, TradeOutcome::Kind::notYet);
    EXPECT_EQ(a.endRun(), std::nullopt);
    b.signOut();
    EXPECT_EQ(b.endRun(), std::nullopt);
    EXPECT_TRUE(b.requestsInDoubt().empty()) << "the other terminal's request is not this one's";

    QStringList told;
    TerminalModel& next = relaunch(told);
    EXPECT_EQ(resendQuestion(next, evidence::placing(next, {"EURUSD", "buy", 0.1, {}, {}, {}})),
              QStringLiteral("The first Buy 0.1 EURUSD may still be placed. Send another?"));
    // The other terminal's next launch reads its own folder only.
    otherTerminal();
    EXPECT_TRUE(other->requestsInDoubt().empty());
    sim.landLate("/client/orders");
}

// A register an earlier build kept in the state folder every terminal
// shares is taken up once, by the first terminal signed in to its account
// without a file of its own, and goes once that terminal's file holds it.
TEST_F(RunEndTest, ARegisterKeptInTheSharedStateFolderByAnEarlierBuildIsTakenUpOnce)
{
    Doubt kept{1, kAccount, DoubtAct::place, "new:EURUSD:buy:0.1", "Buy 0.1 EURUSD", Doubt::Stage::lost};
    kept.leftMs = 60'000;
    ASSERT_EQ(DoubtFile::save(Defaults::stateFolder(), kAccount, {{kept}, {}}), std::nullopt);
    TerminalModel& m = signedInModel();
    EXPECT_EQ(m.requestsInDoubt().of(kAccount).size(), 1u);
    EXPECT_EQ(DoubtFile::load(keptFolder(), kAccount).contents.requests.size(), 1u) << "in the terminal's own file";
    EXPECT_FALSE(QFile::exists(DoubtFile::path(Defaults::stateFolder(), kAccount)));
    EXPECT_TRUE(otherTerminal().requestsInDoubt().empty()) << "taken up by one terminal only";
}

// A register the sign-in cannot read is set aside and told as the settings
// file is, never dropped.
TEST_F(RunEndTest, ARegisterTheSignInCannotReadIsSetAsideAndTold)
{
    const QByteArray cut = DoubtFile::encode({Doubt{1, kAccount, DoubtAct::place, "new:EURUSD:buy:0.1",
                                                    "Buy 0.1 EURUSD", Doubt::Stage::lost}})
                               .chopped(5);
    {
        QFile file(keptPath(kAccount));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cut);
    }
    defaults->takeNotices();
    TerminalModel& m = signedInModel();
    const QStringList notices = defaults->takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join('|').toStdString();
    EXPECT_TRUE(notices.front().startsWith(
        "The register of requests in doubt of an earlier run could not be read and was set aside as "));
    EXPECT_EQ(m.endRun(), std::nullopt);
    const QStringList aside = QDir(keptFolder()).entryList({QFileInfo(keptPath(kAccount)).fileName() + ".unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile copy(QDir(keptFolder()).filePath(aside.front()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), cut);
}

// A register the sign-in could not read (a read that fails here; for a
// trader, the file of a run as another user) is left as it is, as the
// notice says: the sign-in's own write, with nothing to keep, does not
// remove it, nor does the quit's.
TEST_F(RunEndTest, ARegisterTheSignInCouldNotReadIsLeftAsItIs)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), keptPath(kAccount)));
    defaults->takeNotices();
    TerminalModel& m = signedInModel();
    const QStringList notices = defaults->takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join('|').toStdString();
    EXPECT_TRUE(notices.front().contains(" could not be read: ")) << notices.front().toStdString();
    EXPECT_TRUE(QFileInfo(keptPath(kAccount)).isSymLink()) << "left as it is";
    EXPECT_EQ(m.endRun(), std::nullopt);
    EXPECT_TRUE(QFileInfo(keptPath(kAccount)).isSymLink()) << "nothing to keep at the quit either";

    // Once this run has written the file, it is its own: gone once nothing is in doubt.
    forgetKept();
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), keptPath(kAccount)));
    TerminalModel& next = signedInModel();
    ASSERT_TRUE(QFile::remove(keptPath(kAccount)));
    const std::uint64_t sent = next.requestsInDoubt().enter(kAccount, DoubtAct::close, "position:1", "Buy 0.1 EURUSD");
    EXPECT_EQ(DoubtFile::load(keptFolder(), kAccount).contents.requests.size(), 1u);
    next.requestsInDoubt().settle(sent);
    EXPECT_FALSE(QFileInfo(keptPath(kAccount)).exists());
}

// What the next run takes up is the time each watch has left.
TEST(DoubtsKept, TheNextRunWatchesForTheTimeLeft)
{
    double now = 1000;
    RequestsInDoubt before(15'000, [&] { return now; });
    before.setCurrent(kAccount);
    before.accountRead();
    const std::uint64_t lost = before.enter(kAccount, DoubtAct::close, "position:1", "0.2 of Buy 0.5 EURUSD");
    before.lose(lost, 10'000);
    before.enter(kAccount, DoubtAct::cancel, "order:51", "the Buy limit 0.1 EURUSD order");
    now += 4000;
    const std::vector<Doubt> kept = before.kept(kAccount, 120'000);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].leftMs, 6000) << "lost: what its watch has left";
    EXPECT_EQ(kept[1].leftMs, 120'000) << "still sent: its reply will not come, a whole watch";

    double later = 50;
    RequestsInDoubt after(1'000, [&] { return later; });
    const std::vector<Doubt> resumed = after.resume(DoubtFile::decode(DoubtFile::encode(kept), kAccount).value());
    ASSERT_EQ(resumed.size(), 2u);
    for (const Doubt& d : after.of(kAccount))
        EXPECT_EQ(d.stage, Doubt::Stage::lost);
    // Its time is spent from the first account state after the sign-in, not before.
    after.setCurrent(kAccount);
    later += 30'000;
    EXPECT_EQ(after.find(resumed[0].id)->deadlineMs, 0);
    after.accountRead();
    EXPECT_EQ(after.find(resumed[0].id)->deadlineMs, later + 6000);
    EXPECT_TRUE(after.like(kAccount, DoubtAct::cancel, "order:51"));
}

// Every field of a Doubt goes through the one table. A new field changes
// the record's size: add it to DoubtFile's table and to the record below.
static_assert(sizeof(Doubt) == 144 + sizeof(std::optional<TradeBasis>), "a new field of Doubt is written and read by DoubtFile too");

TEST(DoubtFileFormat, EveryFieldAndEveryActComesBackAsWritten)
{
    std::vector<Doubt> entries;
    for (DoubtAct act : {DoubtAct::place, DoubtAct::save, DoubtAct::close, DoubtAct::cancel, DoubtAct::start,
                         DoubtAct::stop, DoubtAct::stopAll}) {
        entries.push_back(Doubt{entries.size() + 7, kAccount, act, QStringLiteral("record \"ü\""),
                                QStringLiteral("what\n%1").arg(int(act)), Doubt::Stage::sent, 1234.5});
    }
    entries.back().stage = Doubt::Stage::lost;
    entries[4].wish = DoubtAct::stop;
    entries[5].wish = DoubtAct::start;
    const Earlier earlier{{{31, "EURUSD", "buy", 0.5, 1765526400000LL}, {-2, "US500", "sell", 1, 0}},
                          {{41, "EURUSD", "buy", "limit", 0.3}},
                          {9, -4},
                          1765526400123LL};
    entries[0].basis = TradeBasis{{OrderSent{"EURUSD", "buy", 0.1, "ü \"x\"", "stop", 1.25}, 0, std::nullopt}, earlier, true,
                                   Taken{{33}, {43, -1}, {}}};
    entries[2].basis = TradeBasis{{std::nullopt, 31, 0.2}, earlier, false, Taken{{}, {}, {11}}};
    entries[3].basis = TradeBasis{{std::nullopt, 41, std::nullopt}, {}, false, std::nullopt};
    EXPECT_EQ(DoubtFile::decode(DoubtFile::encode(entries), kAccount), entries);
}

// An account with a long history of deals gives a long basis: the file the
// reader takes keeps every entry, the largest bases left out first.
TEST(DoubtFileFormat, AFileThatWouldBeTooLargeKeepsEveryEntry)
{
    Earlier history;
    for (std::int64_t id = 1; id <= 15'000; ++id)
        history.deals.push_back(1'000'000'000 + id);
    std::vector<Doubt> entries;
    for (std::uint64_t id : {1u, 2u, 3u}) {
        entries.push_back(Doubt{id, kAccount, DoubtAct::close, QStringLiteral("position:%1").arg(id),
                                QStringLiteral("0.2 of Buy 0.5 EURUSD"), Doubt::Stage::lost});
        entries.back().basis = TradeBasis{{std::nullopt, std::int64_t(id), 0.2}, id == 2 ? Earlier{} : history, false, {}};
    }
    const QByteArray bytes = DoubtFile::encode(entries);
    EXPECT_LE(bytes.size(), DoubtFile::kMaxBytes);
    const std::optional<std::vector<Doubt>> read = DoubtFile::decode(bytes, kAccount);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Doubt expected = entries[i];
        // One long basis fits; the small one always does.
        if (i == 0)
            expected.basis.reset();
        EXPECT_EQ((*read)[i], expected) << i;
    }
}

// The file is outside input: any that fails a check is refused whole (on
// disk it is set aside: DoubtFileTest).
TEST(DoubtFileFormat, ABadFileIsRefused)
{
    const auto entry = [](json change) {
        json e = {{"id", 1},         {"server", "Velmo-Demo"}, {"login", "5001"},  {"act", "place"},
                  {"record", "r"},   {"what", "w"},            {"stage", "lost"},  {"deadlineMs", 0.0},
                  {"leftMs", 5.0},   {"wish", "stop"}};
        if (change.is_object())
            e.update(change);
        return e;
    };
    const auto file = [](json list, int version = 1) {
        return QByteArray::fromStdString(json{{"version", version}, {"requests", std::move(list)}}.dump());
    };
    json many = json::array();
    for (std::size_t i = 0; i <= DoubtFile::kMaxEntries; ++i)
        many.push_back(entry({}));
    json missing = entry({});
    missing.erase("what");
    const json order = {{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1}};
    const auto held = [](json id) {
        return json{{"id", id}, {"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.5}, {"openedAt", 5}};
    };
    const auto earlier = [&](json change) {
        json e = {{"positions", json::array({held(1)})}, {"pending", json::array()}, {"deals", json::array({7, 8})}};
        if (change.is_object())
            e.update(change);
        return e;
    };
    const auto basis = [&](json order, json change) {
        json b = {{"terms", {{"order", std::move(order)}, {"id", 0}, {"volume", nullptr}}},
                  {"earlier", earlier({})},
                  {"heldBefore", false}};
        if (change.is_object())
            b.update(change);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"not JSON", "{\"version\": 1, \"requests\": ["},
        {"not an object", "[]"},
        {"another version", file(json::array({entry({})}), 2)},
        {"no list", QByteArray::fromStdString(json{{"version", 1}}.dump())},
        {"a field missing", file(json::array({missing}))},
        {"a number as text", file(json::array({entry({{"deadlineMs", "5"}})}))},
        {"an unknown wish", file(json::array({entry({{"wish", "pause"}})}))},
        {"a fractional id", file(json::array({entry({{"id", 1.5}})}))},
        {"a negative id", file(json::array({entry({{"id", -1}})}))},
        {"an unknown act", file(json::array({entry({{"act", "buy"}})}))},
        {"an unknown stage", file(json::array({entry({{"stage", "gone"}})}))},
        {"a negative time", file(json::array({entry({{"deadlineMs", -1.0}})}))},
        {"a text too long", file(json::array({entry({{"what", std::string(1001, 'x')}})}))},
        {"another account's entry", file(json::array({entry({{"login", "5002"}})}))},
        {"too many entries", file(many)},
        {"too large", QByteArray(DoubtFile::kMaxBytes + 1, ' ')},
        {"a basis not an object", file(json::array({entry({{"basis", "yes"}})}))},
        {"a basis without the account as it was", file(json::array({entry({{"basis", basis(order, {{"earlier", nullptr}})}})}))},
        {"a new order's terms for a close", file(json::array({entry({{"act", "close"}, {"basis", basis(order, {})}})}))},
        {"no order's terms for a new order", file(json::array({entry({{"basis", basis(nullptr, {})}})}))},
        {"a basis for a bot's start", file(json::array({entry({{"act", "start"}, {"basis", basis(nullptr, {})}})}))},
        {"a deal id as text", file(json::array({entry({{"basis", basis(order, {{"earlier", earlier({{"deals", json::array({"7"})}})}})}})}))},
        {"a fractional position id",
         file(json::array({entry({{"basis", basis(order, {{"earlier", earlier({{"positions", json::array({held(1.5)})}})}})}})}))},
        {"held before not true or false", file(json::array({entry({{"basis", basis(order, {{"heldBefore", 1}})}})}))},
        {"a negative volume", file(json::array({entry({{"basis", basis(nullptr, {{"terms", {{"order", nullptr}, {"id", 3}, {"volume", -0.2}}}})}})}))},
        {"an order's text too long",
         file(json::array({entry({{"basis", basis({{"symbol", std::string(1001, 'x')}, {"side", "buy"}, {"volume", 0.1}}, {})}})}))},
    };
    EXPECT_TRUE(DoubtFile::decode(file(json::array({entry({})})), kAccount)) << "the sound file the rows break";
    EXPECT_TRUE(DoubtFile::decode(file(json::array({entry({{"basis", basis(order, {})}})})), kAccount))
        << "with a sound basis";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DoubtFile::decode(row.bytes, kAccount), std::nullopt);
    }
}

} // namespace
} // namespace velmo::test
