/*
 * Drives BotsStore against a simulated platform through the fixture's transport: loading bundles,
 * instances and limits, search filtering, stale and partly failed refreshes, start, stop, remove
 * and install with their notices, and webhook addresses. Each test awaits the store's coroutine
 * tasks and uses eventually or roundTrip to let replies arrive. Delays, held or queued replies,
 * and faults set in the simulator create overlaps between calls. The expected counts and texts
 * follow from the simulator's data, which refresh shows as two bundles and two instances, one of
 * them running.
 */
#include "BotsTestSupport.h"

#include <QTemporaryDir>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

// --- no transport ---

TEST_F(BotsStoreTest, WithoutATransportEveryOperationDoesNothing)
{
    // This store is built with no setTransport call, unlike the fixture's store.
    BotsStore idle;
    QSignalSpy loading(&idle, &BotsStore::loadingChanged);
    QSignalSpy notice(&idle, &BotsStore::noticeChanged);
    await(idle.refresh());
    await(idle.stopAll());
    await(idle.start(instanceWithId("inst-1")));
    EXPECT_FALSE(await(idle.remove(bundleWithId("bnd-trend"))));
    EXPECT_EQ(await(idle.webhook(instanceWithId("inst-1"))), std::nullopt);
    idle.listen();
    // This gives any request that listen might have sent time to reach the simulator before the
    // counts below are taken.
    roundTrip();
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(notice.count(), 0);
    EXPECT_FALSE(idle.limits());
    EXPECT_EQ(idle.runningCount(), 0);
    // The sum is zero only if none of the three paths received a request.
    EXPECT_EQ(sim.requestCount(kBundles) + sim.requestCount(kLimits) + sim.requestCount("/client/bots/stream"), 0u);
}

// --- refresh ---

TEST_F(BotsStoreTest, RefreshLoadsTheListsAndNotifiesOnlyOnChange)
{
    QSignalSpy bundles(store.get(), &BotsStore::bundlesChanged);
    QSignalSpy instances(store.get(), &BotsStore::instancesChanged);
    QSignalSpy limits(store.get(), &BotsStore::limitsChanged);
    QSignalSpy running(store.get(), &BotsStore::runningCountChanged);
    QSignalSpy loading(store.get(), &BotsStore::loadingChanged);

    await(store->refresh());
    EXPECT_EQ(store->bundles().size(), 2u);
    EXPECT_EQ(instanceIds(), (std::vector<QString>{"inst-1", "inst-2"}));
    ASSERT_TRUE(store->limits());
    EXPECT_EQ(store->limits()->instances, 5);
    EXPECT_EQ(store->runningCount(), 1);
    EXPECT_FALSE(store->loading());
    // Two signals are counted, one as loading turns on and one as it turns off.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(last(kBundles).query, "limit=100");
    EXPECT_EQ(last(kInstances).query, "limit=100");

    await(store->refresh());
    // Equal lists from the second refresh send no signal, so each count is still the one from the
    // first load.
    EXPECT_EQ(bundles.count(), 1) << "an equal list notifies nobody";
    EXPECT_EQ(instances.count(), 1);
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(limits.count(), 2) << "limits notify on every write";

    QSignalSpy search(store.get(), &BotsStore::searchChanged);
    store->setSearch("Trend");
    store->setSearch("Trend");
    // Setting the same search a second time sends no signal.
    EXPECT_EQ(search.count(), 1);
    await(store->refresh());
    EXPECT_EQ(last(kBundles).query, "limit=100&q=Trend");
    // Only one of the simulator's two bundles matches "Trend".
    EXPECT_EQ(store->bundles().size(), 1u);
    EXPECT_EQ(last(kInstances).query, "limit=100") << "instances are never filtered";
}

// A refresh overtaken by a newer one (the search changed meanwhile) applies
// nothing when it lands last: the lists stay those of the search shown.
TEST_F(BotsStoreTest, ARefreshOvertakenByANewerOneAppliesNothing)
{
    // Only the bundles request with q=Trend is delayed, by 300 ms, so the later unfiltered refresh
    // finishes first.
    sim.setParamDelay(kBundles, "q", "Trend", 300);
    store->setSearch("Trend");
    QCoro::Task<> older = store->refresh();
    // Waits until the older refresh has actually sent its request, so the newer one truly
    // overtakes it.
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kBundles) == 1; }));
    store->setSearch(QString());
    await(store->refresh());
    EXPECT_EQ(store->bundles().size(), 2u);
    // The older task lands last, and its filtered single bundle must not replace the two-item
    // list.
    await(std::move(older));
    EXPECT_EQ(store->bundles().size(), 2u) << "the cleared search lists every file";
    EXPECT_FALSE(store->loading());
}

TEST_F(BotsStoreTest, RunningCountFollowsTheFlagNotTheStateWord)
{
    json bots = sim.bots();
    bots["instances"][0]["state"] = "paused";    // running: true
    bots["instances"][1]["state"] = "running";   // running: false
    // The copy of instance 0 keeps its running flag true and is renamed inst-3, so two instances
    // are flagged running even though only one state word says "running".
    bots["instances"].push_back(bots["instances"][0]);
    bots["instances"][2]["id"] = "inst-3";
    sim.setBots(bots);
    await(store->refresh());
    EXPECT_EQ(store->runningCount(), 2);
}

TEST_F(BotsStoreTest, APartialRefreshFailureKeepsWhatCameBefore)
{
    struct Row {
        const char* name;
        const char* failing;
        bool newBundles;
        bool newInstances;
        bool newLimits;
        std::optional<std::string> body = std::nullopt; // else an error envelope naming the row
        const char* error = nullptr;
    };
    // Loading goes bundles, then instances, then limits; a failure at one step leaves that list
    // and every later one empty, while earlier lists are filled.
    const Row rows[] = {
        {"bundles fail", kBundles, false, false, false},
        {"instances fail", kInstances, true, false, false},
        {"limits fail", kLimits, true, true, false},
        {"limits of the wrong shape", kLimits, true, true, false, R"({"ok":true,"data":{"maxBots":5}})",
         "Unexpected response from server."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh store for each row keeps lists from an earlier row from passing as new ones.
        store = std::make_unique<BotsStore>();
        store->setTransport(&*transport);
        if (row.body) {
            sim::Fault fault;
            fault.body = row.body;
            sim.setFault(row.failing, fault);
        } else {
            // A 500 reply whose message is "Down: " plus the row name, which becomes the store's
            // error.
            failWith(row.failing, 500, std::string("Down: ") + row.name);
        }
        await(store->refresh());
        EXPECT_EQ(!store->bundles().empty(), row.newBundles);
        EXPECT_EQ(!store->instances().empty(), row.newInstances);
        EXPECT_EQ(store->limits().has_value(), row.newLimits);
        EXPECT_EQ(store->error(), row.error ? QString(row.error) : QString("Down: ") + row.name);
        EXPECT_FALSE(store->loading());
        // Faults are cleared so they cannot carry into the next row or the closing reload.
        sim.clearFaults();
    }

    // A whole reload clears the error and leaves the notice alone.
    store->setNotice(QString("Earlier."));
    await(store->refresh());
    EXPECT_EQ(store->error(), std::nullopt);
    // A successful full reload clears the error but leaves the earlier notice.
    EXPECT_EQ(store->notice(), QString("Earlier."));
}

// A reload that succeeds clears only failures written before it began: one
// written while it ran (a save refused meanwhile) outlives it, and the next
// reload that succeeds clears it.
TEST_F(BotsStoreTest, AFailureWrittenWhileAReloadRunsOutlivesIt)
{
    const struct {
        const char* name;
        std::function<void()> fail;
        QString failure;
    } rows[] = {
        {"a view's save refused", [&] { store->setError(QString("Instance limit reached for this plan.")); },
         QString("Instance limit reached for this plan.")},
        {"a removal refused",
         [&] {
             failWith("/client/bots/bnd-rsi", 500, "Could not remove.");
             EXPECT_FALSE(await(store->remove(bundleWithId("bnd-rsi"))));
         },
         QString("Could not remove.")},
        {"the same failure again", [&] { store->setError(QString("Earlier.")); }, QString("Earlier.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim.clearFaults();
        await(store->refresh());
        store->setError(QString("Earlier."));
        const std::size_t asked = sim.requestCount(kLimits);
        // Limits are loaded last, so holding their replies keeps the reload running while the
        // failure is written.
        sim.holdReplies(kLimits);
        QCoro::Task<> reload = store->refresh();
        // Waits until the held limits request has gone out, so the failure is written after the
        // reload began.
        ASSERT_TRUE(eventually([&] { return sim.requestCount(kLimits) > asked; }));
        // The third row writes the same text, "Earlier.", again; because it is written during the
        // reload, it still survives.
        row.fail();
        sim.releaseReplies(kLimits);
        await(std::move(reload));
        // The error is the one written meanwhile: the reload did not clear it, even though it
        // cleared the "Earlier." written before it started.
        EXPECT_EQ(store->error(), row.failure);
        EXPECT_FALSE(store->loading());

        // A reload that begins after the failure does clear it.
        await(store->refresh());
        EXPECT_EQ(store->error(), std::nullopt);
    }
}

TEST_F(BotsStoreTest, AStoreDestroyedDuringARefreshEndsQuietly)
{
    sim::Fault slow;
    slow.delayMs = 2000;
    // A 2-second delay on limits keeps the refresh pending while the store is destroyed.
    sim.setFault(kLimits, slow);
    QCoro::Task<> running = store->refresh();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kLimits) == 1; }));
    store.reset();
    await(std::move(running));
    // Passing here means the pending task ended without touching the destroyed store.
    SUCCEED();
}

// --- operations and their notices ---

TEST_F(BotsStoreTest, OperationNoticesAndTheReloadAfterThem)
{
    await(store->refresh());
    const std::size_t reloads = sim.requestCount(kLimits);

    await(store->start(instance("inst-2")));
    EXPECT_EQ(store->notice(), QString("Trend on euro is running."));
    // Each operation triggers exactly one reload, counted by limits requests because limits are
    // loaded last.
    EXPECT_EQ(sim.requestCount(kLimits), reloads + 1);
    EXPECT_EQ(store->runningCount(), 2);

    await(store->stop(instance("inst-1")));
    EXPECT_EQ(store->notice(), QString("Trend on gold stopped. Its open positions are untouched."));
    EXPECT_EQ(store->runningCount(), 1);

    // In the simulator's list, index 1 is the RSI Bands bundle.
    const BotBundle rsi = store->bundles()[1];
    EXPECT_TRUE(await(store->remove(rsi)));
    EXPECT_EQ(store->notice(), QString("RSI Bands removed."));
    EXPECT_EQ(store->bundles().size(), 1u);

    // A failed removal reports it and keeps the last success text.
    EXPECT_FALSE(await(store->remove(rsi)));
    EXPECT_EQ(store->notice(), QString("RSI Bands removed."));
    EXPECT_EQ(store->error(), QString("Bundle not found."));
}

// The platform serves a start late by its own clock; a stop pressed meanwhile
// returns at once, the start's call ends only once the bot is stopped, and
// only that is told.
TEST_F(BotsStoreTest, AStopPressedWhileAStartIsServedLateEndsTheBotStopped)
{
    await(store->refresh());
    const std::string startPath = "/client/bot-instances/inst-2/start";
    // The start reaches the simulator but is served late, so the stop is pressed while the start
    // is still pending.
    sim.queueRequests(startPath, 1000);
    QSignalSpy notices(store.get(), &BotsStore::noticeChanged);
    QCoro::Task<> started = store->start(instance("inst-2"));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(startPath) == 1u; }));
    await(store->stop(instance("inst-2")));
    await(std::move(started));
    const json bots = sim.bots();
    EXPECT_FALSE(bots["instances"][1]["running"].get<bool>());
    // The start was sent once and not resent after the stop.
    EXPECT_EQ(sim.requestCount(startPath), 1u);
    EXPECT_EQ(store->notice(), QString("Trend on euro stopped. Its open positions are untouched."));
    // Only the stop's notice was sent; the start's completion added none.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_FALSE(store->toggling("inst-2"));
}

// The reload after the start is overtaken by a newer one that has not landed
// when the stop is pressed: the list held then is from before the start, and
// its "stopped" must not pass for the platform's answer to the stop.
TEST_F(BotsStoreTest, AStopPressedDuringAnOvertakenReloadStillGoesOut)
{
    await(store->refresh());
    const std::string stopPath = "/client/bot-instances/inst-2/stop";
    sim.queueRequests(kInstances);
    QCoro::Task<> started = store->start(instance("inst-2"));
    // The first queued instances request is the reload after the start, and the second at 528 is
    // the newer refresh.
    ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kInstances) == 1u; }));
    QCoro::Task<> newer = store->refresh();
    ASSERT_TRUE(eventually([&] { return sim.queuedRequests(kInstances) == 2u; }));
    QCoro::Task<> stopped = store->stop(instance("inst-2"));
    // Serving one queued reply lets the stop send its own request instead of relying on the list
    // held from before the start.
    ASSERT_TRUE(sim.serveQueued(kInstances));
    ASSERT_TRUE(eventually([&] { return sim.requestCount(stopPath) == 1u; }));
    // Queueing stops so that every pending reload can land before the tasks are awaited.
    sim.stopQueueing(kInstances);
    await(std::move(started));
    await(std::move(stopped));
    await(std::move(newer));
    EXPECT_FALSE(sim.bots()["instances"][1]["running"].get<bool>());
    EXPECT_EQ(store->notice(), QString("Trend on euro stopped. Its open positions are untouched."));
    EXPECT_FALSE(store->toggling("inst-2"));
}

TEST_F(BotsStoreTest, StopAllNotices)
{
    struct Row {
        int running;
        const char* notice;
    };
    // The rows cover zero, one and several running instances, showing the notice's singular and
    // plural forms.
    for (const Row& row : {Row{0, "No bots were running."}, Row{1, "Stopped 1 bot."}, Row{3, "Stopped 3 bots."}}) {
        SCOPED_TRACE(row.running);
        json bots = sim.bots();
        json& instances = bots["instances"];
        const json model = instances[0];
        instances = json::array();
        // Three copies of the first instance get ids inst-10 to inst-12, and the first row.running
        // of them are flagged running.
        for (int i = 0; i < 3; ++i) {
            json instance = model;
            instance["id"] = "inst-" + std::to_string(10 + i);
            instance["running"] = i < row.running;
            instances.push_back(instance);
        }
        sim.setBots(bots);
        await(store->stopAll());
        EXPECT_EQ(store->notice(), QString(row.notice));
        EXPECT_EQ(store->runningCount(), 0);
    }
}

TEST_F(BotsStoreTest, StopAllSendsAcceptAndTheTokenOnlyWhenThereIsOne)
{
    await(store->stopAll());
    auto request = last("/client/bots/stop-all");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Accept").value_or(""), "application/json");
    EXPECT_EQ(request.header("Authorization").value_or(""), std::string("Bearer ") + kToken);
    // A POST with an empty body carries no Content-Type header.
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.headerCount("Content-Type"), 0u);

    // Without a token the request goes out with no Authorization header, and the refused reply
    // becomes the session-expired error.
    api->setToken(std::nullopt);
    await(store->stopAll());
    request = last("/client/bots/stop-all");
    EXPECT_EQ(request.headerCount("Authorization"), 0u);
    EXPECT_EQ(request.header("Accept").value_or(""), "application/json");
    EXPECT_EQ(store->error(), QString("Your session has expired. Please sign in again."));
}

TEST_F(BotsStoreTest, InstallNoticesComeFromTheReply)
{
    QTemporaryDir dir;
    // Writes the bytes to a file in the temporary folder and returns its local URL, which is the
    // form install takes.
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    };

    // The file name plays no part, and the notice uses the name and version from the simulator's
    // reply.
    await(store->install(file("anything.vlb", "bundle:com.example.new:3.1.0:Grid Walker")));
    EXPECT_EQ(store->notice(), QString("Grid Walker 3.1.0 installed."));
    EXPECT_EQ(store->bundles().size(), 3u);

    // The same id as the existing trend bundle means a replacement, and the notice includes the
    // previous version.
    await(store->install(file("trend.vlb", "bundle:com.example.trend:2.0.0:Trend Follower")));
    EXPECT_EQ(store->notice(), QString("Trend Follower replaced (was 1.2.0)."));

    json upload = {{"bundle", sim.bots()["bundles"][0]}, {"replaced", true}, {"previousVersion", nullptr}};
    sim::Fault reply;
    // A forced reply with previousVersion set to null gives a replacement notice with no "(was …)"
    // part.
    reply.body = json{{"ok", true}, {"data", upload}}.dump();
    sim.setFault(kBundles, reply);
    await(store->install(file("x.vlb", "x")));
    EXPECT_EQ(store->notice(), QString("Trend Follower replaced."));
    sim.clearFaults();

    const std::size_t uploads = sim.requestCount(kBundles);
    await(store->install(QUrl::fromLocalFile(dir.filePath("missing.vlb"))));
    EXPECT_TRUE(store->error());
    // A missing file is reported as an error before any upload, so the bundles request count stays
    // the same.
    EXPECT_EQ(sim.requestCount(kBundles), uploads) << "nothing is sent for an unreadable file";

    store->setError(std::nullopt);
    // One byte over kMaxInstallBytes is refused locally with its own message.
    await(store->install(file("huge.vlb", QByteArray(BotsStore::kMaxInstallBytes + 1, 'x'))));
    EXPECT_EQ(store->error(), QString("That file is too large to install."));
    EXPECT_EQ(sim.requestCount(kBundles), uploads) << "nothing is sent for a file over the cap";
}

TEST_F(BotsStoreTest, RemovingTheSelectedInstanceClearsTheSelectionFirst)
{
    await(store->refresh());
    store->select(QString("inst-1"));
    // Stats arriving shows that the selection's load has finished.
    ASSERT_TRUE(eventually([&] { return store->stats().has_value(); }));

    await(store->remove(instance("inst-2")));
    // Removing an instance other than the selected one leaves the selection unchanged.
    EXPECT_EQ(store->selectedInstance(), QString("inst-1"));

    QSignalSpy selection(store.get(), &BotsStore::selectedInstanceChanged);
    QSignalSpy instances(store.get(), &BotsStore::instancesChanged);
    QStringList order;
    QObject::connect(store.get(), &BotsStore::selectedInstanceChanged, store.get(), [&] { order << "selection"; });
    QObject::connect(store.get(), &BotsStore::instancesChanged, store.get(), [&] { order << "instances"; });
    await(store->remove(instance("inst-1")));
    EXPECT_EQ(store->selectedInstance(), std::nullopt);
    EXPECT_FALSE(store->detail());
    EXPECT_FALSE(store->stats());
    EXPECT_TRUE(store->journal().empty());
    // The selection is cleared before the list changes, so listeners never see a selection missing
    // from the list.
    EXPECT_EQ(order, (QStringList{"selection", "instances"}));
    EXPECT_TRUE(store->instances().empty());
}

TEST(WebhookAddress, ExactlyOneSlashJoinsBaseAndPath)
{
    struct Row {
        const char* base;
        const char* path;
        const char* expected;
    };
    // Any run of slashes where the base meets the path becomes exactly one slash, while a slash
    // pair inside the path, as in a//b, is kept.
    const Row rows[] = {
        {"http://127.0.0.1:8080", "/hooks/i1/tok", "http://127.0.0.1:8080/hooks/i1/tok"},
        {"http://127.0.0.1:8080/", "/hooks/i1/tok", "http://127.0.0.1:8080/hooks/i1/tok"},
        {"http://127.0.0.1:8080", "hooks/i1/tok", "http://127.0.0.1:8080/hooks/i1/tok"},
        {"http://127.0.0.1:8080/", "hooks/i1/tok", "http://127.0.0.1:8080/hooks/i1/tok"},
        {"https://api.example.com//", "//hooks/i1/tok", "https://api.example.com/hooks/i1/tok"},
        {"https://api.example.com/v2/", "/hooks/i1/tok", "https://api.example.com/v2/hooks/i1/tok"},
        {"https://api.example.com/v2", "/hooks/i1/a//b", "https://api.example.com/v2/hooks/i1/a//b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.base) + " + " + row.path);
        EXPECT_EQ(webhookAddress(QUrl(QString::fromLatin1(row.base)), QString::fromLatin1(row.path)),
                  QString::fromLatin1(row.expected));
    }
}

TEST_F(BotsStoreTest, WebhookAddressFromABaseWithATrailingSlash)
{
    // A base URL with a trailing slash, which webhook joins with the hook path.
    APIClient slashed(QUrl(QString::fromStdString(sim.baseUrl() + "/")), QString::fromLatin1(kToken));
    Transport slashedTransport(slashed);
    store->setTransport(&slashedTransport);
    const std::optional<QString> address = await(store->webhook(instanceWithId("inst-1")));
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->startsWith(QString::fromStdString(sim.baseUrl() + "/hooks/inst-1/"))) << address->toStdString();
    // After the base, the address contains no doubled slash.
    EXPECT_FALSE(address->mid(int(sim.baseUrl().size())).contains(QStringLiteral("//")));

    failWith("/client/bot-instances/inst-1/webhook", 500);
    store->setNotice(QString("Kept."));
    EXPECT_EQ(await(store->webhook(instanceWithId("inst-1"))), std::nullopt);
    EXPECT_EQ(store->error(), std::nullopt);
    // A failed webhook lookup returns nullopt and changes neither the error nor the notice.
    EXPECT_EQ(store->notice(), QString("Kept."));
    // slashedTransport is a local that dies with the test, so the fixture's transport is put back
    // first.
    store->setTransport(&*transport);
}
