// The three notification choices, mirrored to the platform with one settings
// update per write, and loading the account's client settings.
#include "ModelTestSupport.h"

#include "core/ClientPreferences.h"

#include <QSignalSpy>

namespace velmo::test {
namespace {

constexpr const char* kSettingsPath = "/client/settings";
constexpr int kPrefsWaitMs = 30000;

class NotificationPrefsTest : public ModelTest {
protected:
    // Waits for the n-th update and its reply, then for a later request of
    // the test's own, which both lets the client read that reply and catches
    // any extra update.
    bool updatesSettle(std::size_t n)
    {
        if (!QTest::qWaitFor([&] { return requests(kSettingsPath) >= n && sim.repliesSent(kSettingsPath) >= n; },
                             kPrefsWaitMs))
            return false;
        roundTrip();
        return requests(kSettingsPath) == n;
    }

    nlohmann::json lastUpdate() { return sim.lastRequest(kSettingsPath).value_or(sim::RecordedRequest{}).json(); }
};

TEST_F(NotificationPrefsTest, ReadsTrueUnlessAFalseBooleanIsStored)
{
    TerminalModel& m = makeModel();
    ClientPreferences prefs(m, *defaults);
    EXPECT_TRUE(prefs.notifyStopLossTakeProfit());
    EXPECT_TRUE(prefs.notifyFills());
    EXPECT_TRUE(prefs.notifyOpenClose());

    defaults->setBool(ClientPreferences::notifySltpKey, false);
    defaults->setString(ClientPreferences::notifyFillsKey, QStringLiteral("false"));
    defaults->setInteger(ClientPreferences::notifyOpenCloseKey, 0);
    EXPECT_FALSE(prefs.notifyStopLossTakeProfit());
    EXPECT_TRUE(prefs.notifyFills());
    EXPECT_TRUE(prefs.notifyOpenClose());
}

TEST_F(NotificationPrefsTest, EveryWriteStoresAndSendsAllThreeChoicesOnce)
{
    TerminalModel& m = signedInModel();
    ClientPreferences prefs(m, *defaults);
    QSignalSpy changed(&prefs, &ClientPreferences::notifyChanged);

    struct Row {
        const char* name;
        void (ClientPreferences::*set)(bool);
        bool value;
        nlohmann::json expected;
    };
    const Row rows[] = {
        {"fills off", &ClientPreferences::setNotifyFills, false,
         {{"notifySltp", true}, {"notifyFills", false}, {"notifyOpenclose", true}}},
        {"fills off again", &ClientPreferences::setNotifyFills, false,
         {{"notifySltp", true}, {"notifyFills", false}, {"notifyOpenclose", true}}},
        {"sltp off", &ClientPreferences::setNotifyStopLossTakeProfit, false,
         {{"notifySltp", false}, {"notifyFills", false}, {"notifyOpenclose", true}}},
        {"open and close off", &ClientPreferences::setNotifyOpenClose, false,
         {{"notifySltp", false}, {"notifyFills", false}, {"notifyOpenclose", false}}},
        {"fills on", &ClientPreferences::setNotifyFills, true,
         {{"notifySltp", false}, {"notifyFills", true}, {"notifyOpenclose", false}}},
    };
    std::size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (prefs.*row.set)(row.value);
        ASSERT_TRUE(updatesSettle(++sent));
        const sim::RecordedRequest request = sim.lastRequest(kSettingsPath).value_or(sim::RecordedRequest{});
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(kModelToken));
        EXPECT_EQ(request.json(), row.expected);
    }
    EXPECT_EQ(changed.count(), int(std::size(rows)));
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifyFillsKey), true);
    EXPECT_EQ(defaults->boolValue(ClientPreferences::notifySltpKey), false);
}

TEST_F(NotificationPrefsTest, TwoQuickWritesSendTwoUpdatesWithTheValuesWhenSent)
{
    TerminalModel& m = signedInModel();
    ClientPreferences prefs(m, *defaults);
    prefs.setNotifyFills(false);
    prefs.setNotifyOpenClose(false);
    ASSERT_TRUE(updatesSettle(2));
    EXPECT_EQ(lastUpdate(), (nlohmann::json{{"notifySltp", true}, {"notifyFills", false}, {"notifyOpenclose", false}}));
}

// A refused update leaves the platform with its old choices: the stored
// choices go back to them and the refusal is reported (not as the model's
// error). Only the latest update's outcome counts.
TEST_F(NotificationPrefsTest, ARefusedUpdatePutsBackWhatThePlatformKeeps)
{
    TerminalModel& m = signedInModel();
    ClientPreferences prefs(m, *defaults);
    QSignalSpy failed(&prefs, &ClientPreferences::updateFailed);
    sim.setFault(kSettingsPath, errorFault(500, "down"));
    prefs.setNotifyFills(false);
    ASSERT_TRUE(updatesSettle(1));
    EXPECT_TRUE(prefs.notifyFills());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "down");
    EXPECT_FALSE(m.lastError());

    // Accepted: the platform now holds fills off.
    sim.clearFaults();
    prefs.setNotifyFills(false);
    ASSERT_TRUE(updatesSettle(2));
    EXPECT_FALSE(prefs.notifyFills());

    // Two quick changes, both refused: both go back, to what was accepted.
    sim.setFault(kSettingsPath, errorFault(200, "Locked."));
    prefs.setNotifyFills(true);
    prefs.setNotifyOpenClose(false);
    ASSERT_TRUE(updatesSettle(4));
    EXPECT_FALSE(prefs.notifyFills());
    EXPECT_TRUE(prefs.notifyOpenClose());
    EXPECT_TRUE(prefs.notifyStopLossTakeProfit());
    EXPECT_EQ(failed.count(), 2) << "only the latest refusal is reported";
}

// Two updates whose replies cross: the platform handled the older first, so
// it holds the newer; the older's late reply does not make it "what the
// platform keeps" for a later refusal to go back to.
TEST_F(NotificationPrefsTest, AnOlderUpdateAnsweredLastIsNotThePlatformsState)
{
    TerminalModel& m = signedInModel();
    ClientPreferences prefs(m, *defaults);
    QSignalSpy failed(&prefs, &ClientPreferences::updateFailed);
    sim.holdRepliesWithBody(kSettingsPath, "\"notifyFills\":false");
    prefs.setNotifyFills(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kSettingsPath) == 1; }, kPrefsWaitMs));
    prefs.setNotifyFills(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent(kSettingsPath) == 1; }, kPrefsWaitMs));
    roundTrip();
    sim.releaseReplies(kSettingsPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.repliesSent(kSettingsPath) == 2; }, kPrefsWaitMs));
    roundTrip();

    sim.setFault(kSettingsPath, errorFault(200, "Locked."));
    prefs.setNotifyOpenClose(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, kPrefsWaitMs));
    EXPECT_TRUE(prefs.notifyOpenClose());
    EXPECT_TRUE(prefs.notifyFills()) << "the platform holds the newer update's choice";
}

TEST_F(NotificationPrefsTest, LoadsClientSettingsAndGivesNothingOnFailure)
{
    TerminalModel& m = signedInModel();
    ClientPreferences prefs(m, *defaults);

    const std::optional<ClientSettings> loaded = await(prefs.loadClientSettings());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->canDeleteAccount);
    EXPECT_EQ(loaded->email, QStringLiteral("trader@example.com"));
    EXPECT_EQ(sim.lastRequest(kSettingsPath).value_or(sim::RecordedRequest{}).method, "GET");

    const sim::Fault faults[] = {errorFault(500, "down"), errorFault(200, "nope"), bodyFault(200, "{\"ok\":true}"),
                                 bodyFault(401, "")};
    for (const sim::Fault& fault : faults) {
        SCOPED_TRACE(fault.status);
        sim.setFault(kSettingsPath, fault);
        EXPECT_FALSE(await(prefs.loadClientSettings()));
    }
}

} // namespace
} // namespace velmo::test
