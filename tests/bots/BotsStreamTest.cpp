#include "BotsTestSupport.h"

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

constexpr const char* kStream = sim::SimPlatform::kBotStream;

class BotsStreamTest : public BotsStoreTest {
protected:
    // A store whose selected instance is not reloaded during the test, so
    // journal lines from events stay.
    void withoutReloads()
    {
        store = std::make_unique<BotsStore>(BotsStoreTiming{.reconnectDelayMs = 60, .reloadPeriodMs = 600'000});
        store->setTransport(&*transport);
    }

    // Starts the stream loop and waits until the simulator holds the stream open
    // and the reload its greeting "state" event starts has landed.
    void listening()
    {
        store->listen();
        ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1; }));
        ASSERT_TRUE(eventually([&] { return store->limits().has_value() && !store->loading(); }));
    }

    // Selects `id` and waits for its first load to finish.
    void selected(const char* id)
    {
        store->select(QString::fromLatin1(id));
        ASSERT_TRUE(eventually([&] { return store->stats().has_value(); }));
    }

    void journalEvent(const json& data) { sim.sendEvent(kStream, "journal", data.dump()); }
};

} // namespace

TEST_F(BotsStreamTest, ListenStartsOneLoopOnceThereIsATransport)
{
    store->setTransport(nullptr);
    store->listen();
    roundTrip();
    EXPECT_EQ(sim.requestCount(kStream), 0u);

    store->setTransport(&*transport);
    listening();
    store->listen();
    roundTrip();
    EXPECT_EQ(sim.requestCount(kStream), 1u);
    EXPECT_EQ(sim.openStreams(kStream), 1);
    EXPECT_EQ(last(kStream).header("Accept").value_or(""), "text/event-stream");
}

TEST_F(BotsStreamTest, AJournalEventForTheSelectedInstanceGoesFirst)
{
    withoutReloads();
    listening();
    selected("inst-1");
    ASSERT_EQ(store->journal().size(), 2u);

    QSignalSpy journal(store.get(), &BotsStore::journalChanged);
    journalEvent({{"instanceId", "inst-1"}, {"at", "2026-12-12T10:00:00Z"}, {"level", "warn"}, {"message", "Slow."}});
    ASSERT_TRUE(eventually([&] { return store->journal().size() == 3; }));
    const BotJournalLine& line = store->journal().front();
    EXPECT_EQ(line.at, QString("2026-12-12T10:00:00Z"));
    EXPECT_EQ(line.level, QString("warn"));
    EXPECT_EQ(line.message, QString("Slow."));
    EXPECT_EQ(line.line, std::nullopt);
    EXPECT_EQ(journal.count(), 1);

    // Members of the wrong kind take their defaults.
    journalEvent({{"instanceId", "inst-1"}, {"level", 3}, {"at", 12}});
    ASSERT_TRUE(eventually([&] { return store->journal().size() == 4; }));
    EXPECT_EQ(store->journal().front().level, QString("info"));
    EXPECT_EQ(store->journal().front().at, QString());
    EXPECT_EQ(store->journal().front().message, QString());

    // Lines made within one millisecond still get ids of their own.
    for (int i = 0; i < 5; ++i)
        journalEvent({{"instanceId", "inst-1"}, {"message", std::to_string(i)}});
    ASSERT_TRUE(eventually([&] { return store->journal().size() == 9; }));
    for (std::size_t i = 0; i + 1 < 6; ++i)
        EXPECT_GT(store->journal()[i].id, store->journal()[i + 1].id);
    EXPECT_EQ(store->journal().front().message, QString("4"));
}

TEST_F(BotsStreamTest, EventsThatDoNotApplyChangeNothing)
{
    withoutReloads();
    listening();
    selected("inst-1");
    QSignalSpy journal(store.get(), &BotsStore::journalChanged);
    const std::size_t reloads = sim.requestCount(kLimits);

    journalEvent({{"instanceId", "inst-2"}, {"message", "elsewhere"}});
    journalEvent({{"instanceId", 1}, {"message", "numeric id"}});
    journalEvent({{"message", "no id"}});
    sim.sendEvent(kStream, "journal", "not json");
    sim.sendEvent(kStream, "journal",
                  R"({"instanceId":"inst-1","message":"nested too deep","x":)" + std::string(300, '[')
                      + std::string(300, ']') + "}");
    sim.sendEvent(kStream, "journal", R"(["inst-1"])");
    sim.sendEvent(kStream, "Journal", json{{"instanceId", "inst-1"}}.dump());
    sim.sendEvent(kStream, "State", "{}");
    sim.sendEvent(kStream, "state", R"("reload")");
    sim.sendEvent(kStream, "state", "[]");
    sim.sendEvent(kStream, "state", "");
    sim.sendEvent(kStream, "other", "{}");
    // The marker is applied after everything above, in stream order.
    journalEvent({{"instanceId", "inst-1"}, {"message", "marker"}});
    ASSERT_TRUE(eventually([&] { return store->journal().size() == 3; }));
    EXPECT_EQ(store->journal().front().message, QString("marker"));
    EXPECT_EQ(journal.count(), 1);
    EXPECT_EQ(sim.requestCount(kLimits), reloads);

    store->select(std::nullopt);
    journalEvent({{"instanceId", "inst-1"}, {"message", "nobody selected"}});
    // A "state" event after it is the marker: the reload it starts comes after the line.
    const std::size_t before = sim.requestCount(kLimits);
    sim.sendEvent(kStream, "state", "{}");
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kLimits) > before && !store->loading(); }));
    EXPECT_TRUE(store->journal().empty());
}

TEST_F(BotsStreamTest, TheJournalKeepsTheNewest400AfterAnEvent)
{
    withoutReloads();
    // The platform's page is kept as sent, even past the cap.
    sim::Fault page;
    page.body = json{{"ok", true}, {"data", {{"items", journalLines(401)}, {"total", 401}}}}.dump();
    sim.setFault("/client/bot-instances/inst-1/journal", page);
    listening();
    selected("inst-1");
    ASSERT_EQ(store->journal().size(), 401u);
    EXPECT_EQ(store->journal().back().id, 1);

    journalEvent({{"instanceId", "inst-1"}, {"message", "new"}});
    ASSERT_TRUE(eventually([&] { return store->journal().front().message == QString("new"); }));
    EXPECT_EQ(store->journal().size(), 400u);
    EXPECT_EQ(store->journal().back().id, 3) << "the two oldest lines went";
}

TEST_F(BotsStreamTest, AStateEventReloadsTheLists)
{
    listening();
    const std::size_t reloads = sim.requestCount(kLimits);
    json bots = sim.bots();
    bots["instances"][1]["running"] = true;
    sim.setBots(bots);
    QSignalSpy running(store.get(), &BotsStore::runningCountChanged);
    sim.sendEvent(kStream, "state", "{}");
    ASSERT_TRUE(eventually([&] { return store->runningCount() == 2; }));
    EXPECT_EQ(sim.requestCount(kLimits), reloads + 1);
    EXPECT_EQ(running.count(), 1);
}

TEST_F(BotsStreamTest, TheStreamReconnectsAfterItEndsOrIsRefused)
{
    listening();
    sim.closeStreams(kStream);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStream) == 2 && sim.openStreams(kStream) == 1; }));

    // Refused with 401: nothing is reported and the attempts go on.
    sim::Fault unauthorized;
    unauthorized.status = 401;
    unauthorized.error = "Unauthorized.";
    sim.setFault(kStream, unauthorized);
    sim.closeStreams(kStream);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStream) >= 5; }));
    EXPECT_EQ(store->error(), std::nullopt);

    const std::size_t reloads = sim.requestCount(kLimits);
    sim.clearFaults();
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1; }));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kLimits) > reloads; })) << "the new stream is read";
}

TEST_F(BotsStreamTest, TheStreamLoopEndsWithTheStore)
{
    listening();
    store.reset();
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 0; }));
    // The marker: a twin store with the same delay, listening after the first
    // went, whose stream drops. Once it has reconnected, a reconnect of the
    // first (its wait began earlier) would have been sent too.
    store = std::make_unique<BotsStore>(BotsStoreTiming{.reconnectDelayMs = 60, .reloadPeriodMs = 120});
    store->setTransport(&*transport);
    store->listen();
    ASSERT_TRUE(eventually([&] { return sim.openStreams(kStream) == 1; }));
    sim.closeStreams(kStream);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kStream) >= 3; }));
    roundTrip();
    EXPECT_EQ(sim.requestCount(kStream), 3u) << "the first store's one stream and the twin's two";
}

// --- selection and following ---

TEST_F(BotsStreamTest, SelectingLoadsDetailThenJournalThenStats)
{
    withoutReloads();
    store->setError(QString("Old."));
    QStringList order;
    for (auto [signal, name] : {std::pair{&BotsStore::detailChanged, "detail"},
                                std::pair{&BotsStore::journalChanged, "journal"},
                                std::pair{&BotsStore::statsChanged, "stats"}}) {
        QObject::connect(store.get(), signal, store.get(), [&order, name = name] { order << name; });
    }
    selected("inst-1");
    // Clearing first: journal is already empty, stats and detail notify on every write.
    EXPECT_EQ(order, (QStringList{"stats", "detail", "detail", "journal", "stats"}));
    ASSERT_TRUE(store->detail());
    EXPECT_EQ(store->detail()->id, QString("inst-1"));
    EXPECT_EQ(store->detail()->inputs.size(), 2u);
    EXPECT_EQ(store->journal().size(), 2u);
    EXPECT_EQ(store->stats()->total.trades, 3);
    EXPECT_EQ(store->error(), QString("Old.")) << "a load never clears the error";

    // Selecting clears the three at once.
    // (A 404 would say the bot is gone: a failure the store reports is another status.)
    failWith("/client/bot-instances/inst-2", 500, "Bot store busy.");
    store->select(QString("inst-2"));
    EXPECT_EQ(store->selectedInstance(), QString("inst-2"));
    EXPECT_FALSE(store->detail());
    EXPECT_FALSE(store->stats());
    EXPECT_TRUE(store->journal().empty());
    ASSERT_TRUE(eventually([&] { return store->error() == QString("Bot store busy."); }));
    roundTrip();
    EXPECT_TRUE(store->journal().empty()) << "a failed detail stops the load";
    EXPECT_FALSE(store->stats());
    EXPECT_EQ(sim.requestCount("/client/bot-instances/inst-2/journal"), 0u);
}

TEST_F(BotsStreamTest, TheSelectedInstanceReloadsEveryPeriodUntilDeselected)
{
    const std::string detail = "/client/bot-instances/inst-1";
    selected("inst-1");
    ASSERT_TRUE(eventually([&] { return sim.requestCount(detail) >= 3; })) << "reloads every 120 ms here";

    // A reload replaces lines that came from events.
    listening();
    // The next reload may land before a poll of the size would see three lines.
    bool sawEventLine = false;
    QObject::connect(store.get(), &BotsStore::journalChanged, store.get(),
                     [&] { sawEventLine = sawEventLine || store->journal().size() == 3; });
    journalEvent({{"instanceId", "inst-1"}, {"message", "from the stream"}});
    ASSERT_TRUE(eventually([&] { return sawEventLine; }));
    ASSERT_TRUE(eventually([&] { return store->journal().size() == 2; }));

    store->select(std::nullopt);
    EXPECT_EQ(store->selectedInstance(), std::nullopt);
    // A reload sent just before may still reach the simulator and be answered.
    roundTrip();
    ASSERT_TRUE(eventually([&] { return answered(detail); }));
    const std::size_t count = sim.requestCount(detail);
    // The marker: a twin store with the same period, selecting another
    // instance after this one let go, reloads twice; this one's next reload
    // was due before the twin's first.
    BotsStore twin(BotsStoreTiming{.reconnectDelayMs = 60, .reloadPeriodMs = 120});
    twin.setTransport(&*transport);
    const std::string other = "/client/bot-instances/inst-2";
    const std::size_t otherBefore = sim.requestCount(other);
    twin.select(QString("inst-2"));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(other) >= otherBefore + 3; }));
    roundTrip();
    EXPECT_EQ(sim.requestCount(detail), count);
}

TEST_F(BotsStreamTest, ALateDetailForAnEarlierSelectionIsDropped)
{
    sim::Fault slow;
    slow.delayMs = 300;
    sim.setFault("/client/bot-instances/inst-1", slow);
    store->select(QString("inst-1"));
    store->select(QString("inst-2"));
    ASSERT_TRUE(eventually([&] { return store->detail().has_value(); }));
    EXPECT_EQ(store->detail()->id, QString("inst-2"));
    // The late reply, and anything its load asked for next, has come in.
    settled("/client/bot-instances/inst-1");
    ASSERT_TRUE(eventually([&] {
        return answered("/client/bot-instances/inst-1/journal") && answered("/client/bot-instances/inst-1/stats");
    }));
    roundTrip();
    ASSERT_TRUE(store->detail());
    EXPECT_EQ(store->detail()->id, QString("inst-2"));
    EXPECT_TRUE(store->journal().empty()) << "inst-2 has no journal; inst-1's never lands";
}
