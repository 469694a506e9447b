// Remote notifications: the device token's text, registering it after
// sign-in, removing it with the outgoing account's token at sign-out, and
// which notifications are shown while the terminal is in front.
#include "ModelTestSupport.h"

#include "core/RemoteNotifications.h"
#include "core/TradeWatch.h"

namespace velmo::test {
namespace {

// The simulator records device-token registrations (POST) and removals (DELETE) on this path, and
// the tests count requests here.
constexpr const char* kPushPath = "/client/push/register";
// Upper bound for each wait on push requests; qWaitFor returns as soon as its condition holds, so
// this only limits how long a failing test hangs.
constexpr int kPushWaitMs = 30000;
const QByteArray kDeviceToken = QByteArray::fromHex("00 0f a0 ff 7c");
// The expected text form of kDeviceToken; registration bodies and removal query items are compared
// against it.
const std::string kDeviceTokenText = "000fa0ff7c";

// A push service under the test's control: permission is granted or refused
// at start, and the token and notifications arrive when the test says.
class FakePushProvider : public PushProvider {
public:
    // The test and the provider share these handlers through a shared pointer, so the test can
    // still reach them after RemoteNotifications takes ownership of the provider.
    struct Handlers {
        TokenHandler onToken;
        NotificationHandler onNotification;
        // When false, start() keeps no token handler, so no device token can ever arrive.
        bool granted = true;
        int starts = 0;
    };
    explicit FakePushProvider(std::shared_ptr<Handlers> handlers)
        : m_handlers(std::move(handlers))
    {
    }
    QString platform() const override { return QStringLiteral("macos"); }
    // Stores the notification handler on every start, but the token handler only when permission
    // is granted.
    void start(TokenHandler onToken, NotificationHandler onNotification) override
    {
        ++m_handlers->starts;
        m_handlers->onNotification = std::move(onNotification);
        if (m_handlers->granted)
            m_handlers->onToken = std::move(onToken);
    }

private:
    std::shared_ptr<Handlers> m_handlers;
};

// Appends the title of each desktop notification to a list the test keeps, in the order shown; the
// body is ignored.
class RecordingNotifier : public DesktopNotifier {
public:
    explicit RecordingNotifier(std::shared_ptr<QStringList> shown)
        : m_shown(std::move(shown))
    {
    }
    void show(const QString& title, const QString&) override { m_shown->append(title); }

private:
    std::shared_ptr<QStringList> m_shown;
};

// Each byte becomes two lowercase hex digits, so 32 bytes of 0xAB give 64 characters, "ab"
// repeated 32 times.
TEST(DeviceTokenText, EveryByteIsTwoLowercaseDigits)
{
    EXPECT_EQ(RemoteNotifications::deviceTokenText(kDeviceToken), QString::fromStdString(kDeviceTokenText));
    EXPECT_EQ(RemoteNotifications::deviceTokenText(QByteArray(32, '\xAB')).size(), 64);
    EXPECT_EQ(RemoteNotifications::deviceTokenText(QByteArray(32, '\xAB')), QStringLiteral("ab").repeated(32));
}

// Only a "kind" that is text equal to "price.alert" in that exact case passes. A byte array or a
// list holding the same letters is refused, and so is a missing key.
TEST(ForegroundFilter, OnlyPriceAlertsAreShownInFront)
{
    struct Row {
        const char* name;
        QVariantMap userInfo;
        bool shown;
    };
    const Row rows[] = {
        {"price alert", {{QStringLiteral("kind"), QStringLiteral("price.alert")}}, true},
        {"another kind", {{QStringLiteral("kind"), QStringLiteral("order.fill")}}, false},
        {"different case", {{QStringLiteral("kind"), QStringLiteral("Price.Alert")}}, false},
        {"no kind", {{QStringLiteral("id"), 7}}, false},
        {"not text", {{QStringLiteral("kind"), QVariant::fromValue(QByteArray("price.alert"))}}, false},
        {"a list", {{QStringLiteral("kind"), QStringList{QStringLiteral("price.alert")}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RemoteNotifications::presentsInFront(row.userInfo), row.shown);
    }
}

class PushRegistrationTest : public ModelTest {
protected:
    // Each test gets fresh handlers and a fresh shown list; launch() passes both to a new provider
    // and notifier.
    void SetUp() override
    {
        ModelTest::SetUp();
        handlers = std::make_shared<FakePushProvider::Handlers>();
        shown = std::make_shared<QStringList>();
    }

    // Drops the notifications object before ModelTest::TearDown retires the model that setModel
    // gave it.
    void TearDown() override
    {
        notifications.reset();
        ModelTest::TearDown();
    }

    // Replaces any earlier RemoteNotifications with one built on a fresh fake provider and
    // recording notifier. Starting it is what makes the provider store its handlers.
    RemoteNotifications& launch(bool granted = true)
    {
        handlers->granted = granted;
        notifications = std::make_unique<RemoteNotifications>(std::make_unique<FakePushProvider>(handlers),
                                                              std::make_unique<RecordingNotifier>(shown));
        notifications->start();
        return *notifications;
    }

    // The provider hands over the device token (from another thread, as a real service may).
    void deliverToken()
    {
        ASSERT_TRUE(handlers->onToken);
        // The join makes sure the handler has run on the other thread before processEvents lets
        // any work queued back to this thread run.
        std::thread([onToken = handlers->onToken] { onToken(kDeviceToken); }).join();
        QCoreApplication::processEvents();
    }

    void deliver(const QString& title, const QString& kind)
    {
        ASSERT_TRUE(handlers->onNotification);
        // A notification with an empty body whose userInfo carries only the given kind.
        handlers->onNotification(RemoteNotification{title, QString(), {{QStringLiteral("kind"), kind}}});
        QCoreApplication::processEvents();
    }

    // Waits for the n-th request on the push path, then for a later request of the test's own to catch any extra one.
    bool pushRequestsSettle(std::size_t n)
    {
        // The second condition does not ask for replies; roundTrip then gives the client time to
        // send anything extra, so a count above n fails.
        if (!QTest::qWaitFor([&] { return requests(kPushPath) >= n; }, kPushWaitMs))
            return false;
        roundTrip();
        return requests(kPushPath) == n;
    }

    std::shared_ptr<FakePushProvider::Handlers> handlers;
    std::shared_ptr<QStringList> shown;
    std::unique_ptr<RemoteNotifications> notifications;
};

// The token is delivered before any model is set, so it is lost. The model never gets a push token
// and nothing is sent after sign-in.
TEST_F(PushRegistrationTest, ATokenBeforeTheModelIsSetIsDropped)
{
    RemoteNotifications& push = launch();
    deliverToken();
    TerminalModel& m = signedInModel();
    push.setModel(&m);
    EXPECT_FALSE(m.pushToken());
    roundTrip();
    EXPECT_EQ(requests(kPushPath), 0u);
}

// While signed out, the token is stored on the model but not sent. The next adopt sends exactly
// one POST, using the new session's bearer.
TEST_F(PushRegistrationTest, ATokenWhileSignedOutRegistersOnceAtTheNextSignIn)
{
    RemoteNotifications& push = launch();
    TerminalModel& m = makeModel();
    push.setModel(&m);
    deliverToken();
    EXPECT_EQ(m.pushToken(), QString::fromStdString(kDeviceTokenText));
    roundTrip();
    EXPECT_EQ(requests(kPushPath), 0u);

    m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);

    ASSERT_TRUE(pushRequestsSettle(1));
    const sim::RecordedRequest request = sim.lastRequest(kPushPath).value_or(sim::RecordedRequest{});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(kModelToken));
    EXPECT_EQ(request.json(), (nlohmann::json{{"token", kDeviceTokenText}, {"platform", "macos"}}));
}

TEST_F(PushRegistrationTest, ATokenWhileSignedInRegistersAtOnce)
{
    RemoteNotifications& push = launch();
    TerminalModel& m = signedInModel();
    push.setModel(&m);
    deliverToken();
    ASSERT_TRUE(pushRequestsSettle(1));
    EXPECT_EQ(sim.lastRequest(kPushPath).value_or(sim::RecordedRequest{}).method, "POST");
}

TEST_F(PushRegistrationTest, SignOutRemovesTheTokenWithTheOutgoingAccountsBearer)
{
    RemoteNotifications& push = launch();
    TerminalModel& m = signedInModel();
    push.setModel(&m);
    deliverToken();
    ASSERT_TRUE(pushRequestsSettle(1));

    // signOut clears the client's token at once, yet the DELETE that follows still carries the
    // outgoing account's bearer. The device token stays on the model for the next account.
    m.signOut();
    EXPECT_FALSE(m.api().token());
    EXPECT_EQ(m.pushToken(), QString::fromStdString(kDeviceTokenText));

    ASSERT_TRUE(pushRequestsSettle(2));
    const sim::RecordedRequest request = sim.lastRequest(kPushPath).value_or(sim::RecordedRequest{});
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(kModelToken));
    // The removal names the device token as a query item and sends no body.
    EXPECT_EQ(request.queryItems(), (std::vector<std::pair<std::string, std::string>>{{"token", kDeviceTokenText}}));
    EXPECT_TRUE(request.body.empty());

    // The next sign-in registers the same device token for the new account.
    sim.addToken("second-tok");
    m.adopt(sessionNamed(QStringLiteral("5002")), QStringLiteral("second-tok"), false);
    ASSERT_TRUE(pushRequestsSettle(3));
    EXPECT_EQ(sim.lastRequest(kPushPath).value_or(sim::RecordedRequest{}).header("Authorization"),
              std::string("Bearer second-tok"));
}

TEST_F(PushRegistrationTest, WithoutADeviceTokenNothingIsSent)
{
    struct Row {
        const char* name;
        bool granted;
    };
    // New handlers for each row, so a token handler kept by the previous row's provider cannot
    // carry over; launch() and makeModel() replace the earlier instances.
    for (const Row row : {Row{"token not yet received", true}, Row{"permission refused", false}}) {
        SCOPED_TRACE(row.name);
        handlers = std::make_shared<FakePushProvider::Handlers>();
        RemoteNotifications& push = launch(row.granted);
        TerminalModel& m = makeModel();
        push.setModel(&m);
        if (!row.granted) {
            EXPECT_FALSE(handlers->onToken);
        }
        m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        // A sign-in, a sign-out and another sign-in would send a registration, a removal and a
        // second registration if a token were known. Zero requests shows that none was.
        m.signOut();
        m.adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        roundTrip();
        EXPECT_EQ(requests(kPushPath), 0u);
        EXPECT_FALSE(m.pushToken());
    }
}

TEST_F(PushRegistrationTest, AFailedRegistrationIsDropped)
{
    // The fault is set before launch, so the only registration fails. That failure leaves the
    // model's error unset, keeps the push token, and is not retried (exactly one request).
    sim.setFault(kPushPath, errorFault(500, "down"));
    RemoteNotifications& push = launch();
    TerminalModel& m = signedInModel();
    push.setModel(&m);
    deliverToken();
    ASSERT_TRUE(pushRequestsSettle(1));
    EXPECT_FALSE(m.lastError());
    EXPECT_EQ(m.pushToken(), QString::fromStdString(kDeviceTokenText));
}

TEST_F(PushRegistrationTest, InFrontOnlyPriceAlertsAreShownOtherwiseEverything)
{
    RemoteNotifications& push = launch();
    bool inFront = true;
    // The check is read for each notification as it arrives, so changing inFront between
    // deliveries takes effect.
    push.setInFront([&] { return inFront; });

    deliver(QStringLiteral("alert in front"), QStringLiteral("price.alert"));
    deliver(QStringLiteral("fill in front"), QStringLiteral("order.fill"));
    inFront = false;
    deliver(QStringLiteral("alert behind"), QStringLiteral("price.alert"));
    deliver(QStringLiteral("fill behind"), QStringLiteral("order.fill"));

    // In front only the price alert is shown; behind, both kinds are.
    EXPECT_EQ(*shown, (QStringList{QStringLiteral("alert in front"), QStringLiteral("alert behind"),
                                   QStringLiteral("fill behind")}));
}

// A lost request that the watch finds on the account later is told on the
// desktop too while the terminal is behind: the trader may be away from it.
// What a control found while the trader looked at it, or anything in front,
// stays in the window.
TEST_F(PushRegistrationTest, ALostRequestTheWatchFindsLaterReachesTheDesktopWhileBehind)
{
    RemoteNotifications& push = launch();
    bool inFront = true;
    push.setInFront([&] { return inFront; });
    TerminalModel& m = signedInModel();
    push.setModel(&m);

    // The second argument is true for a request the watch found and false for one its control
    // found. Only a watch find made while behind, with a model still set, reaches the desktop.
    m.tradeWatch().tell(QStringLiteral("watched in front"), true);
    inFront = false;
    m.tradeWatch().tell(QStringLiteral("found by its control behind"), false);
    m.tradeWatch().tell(QStringLiteral("watched behind"), true);
    push.setModel(nullptr);
    m.tradeWatch().tell(QStringLiteral("watched after the model went"), true);

    EXPECT_EQ(*shown, QStringList{QStringLiteral("watched behind")});
}

} // namespace
} // namespace velmo::test
