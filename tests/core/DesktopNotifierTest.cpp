// Desktop notifications against a notification service on a private D-Bus
// bus: what is sent, markup escaped only for services that read it, and
// nothing at all when no service answers.
#include "core/DesktopNotifier.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

namespace velmo {
namespace {

// The well-known name the notifier calls. The fake connection claims it only when a test calls
// registerService, so a test can first run with no owner for it.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// This caps each wait, both for the daemon's address line and for a Notify to arrive. Past it,
// qWaitFor returns false and the ASSERT around it fails.
constexpr int kNotifierWaitMs = 30000;

// Handles messages sent to kPath on the fake connection. GetCapabilities is answered with
// `capabilities`. Notify is recorded and answered with an id equal to the count received so far,
// so the first is 1. Any other interface or member returns false and stays unhandled.
class FakeNotificationService : public QDBusVirtualObject {
public:
    // Set before each show, so the notifier sees either a plain service or one that reads markup.
    QStringList capabilities;
    // Holds each Notify's arguments in arrival order. Notify's arguments are app name, replaces
    // id, icon, summary, body, actions, hints and timeout, so index 0 is the app name, 3 the title
    // and 4 the body.
    QList<QVariantList> received;

    // Nothing is described. Calls still reach handleMessage, because the object is registered as
    // virtual.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != kService)
            return false;
        if (message.member() == QStringLiteral("GetCapabilities"))
            return connection.send(message.createReply(QVariant(capabilities)));
        if (message.member() == QStringLiteral("Notify")) {
            received.append(message.arguments());
            return connection.send(message.createReply(QVariant::fromValue(uint(received.size()))));
        }
        return false;
    }
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    // The test uses a private bus. --print-address makes the daemon write its address as its first
    // stdout line. --nofork keeps the daemon as this child, so TearDown's kill ends it. The test
    // is skipped when no dbus-daemon is on the path.
    void SetUp() override
    {
        const QString daemonPath = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemonPath.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        daemon.start(daemonPath,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted());
        // Waits for a whole line before reading, so that readLine does not take a partial or empty
        // address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, kNotifierWaitMs));
        address = QString::fromUtf8(daemon.readLine().trimmed());
        // Qt returns an existing connection of the same name, which is why TearDown drops this
        // one. Registering the object here does not claim kService.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(kPath, &service));
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        // Drops the notifier's own connection, named from the address as the second test also
        // opens it.
        QDBusConnection::disconnectFromBus(QStringLiteral("velmo-notifier:") + address);
        // When SetUp skipped, there is no daemon to stop. waitForFinished reaps the killed
        // process.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    // Until this returns true, calls addressed to kService have no owner on the bus.
    bool registerService() { return QDBusConnection(QStringLiteral("fake-notifications")).registerService(kService); }

    QProcess daemon;
    QString address;
    FakeNotificationService service;
};

TEST_F(DesktopNotifierTest, SendsTitleAndBodyEscapingMarkupOnlyWhereTheServiceReadsIt)
{
    ASSERT_TRUE(registerService());
    // The body holds <, > and &, so that escaping shows in the body that arrives.
    const QString body = QStringLiteral("EURUSD <b>above</b> 1.1 & rising");
    struct Row {
        const char* name;
        QStringList capabilities;
        QString expectedBody;
    };
    // The plain service gets the body unchanged. The markup service gets & as &amp;, < as &lt; and
    // > as &gt;.
    const Row rows[] = {
        {"plain service", {QStringLiteral("body")}, body},
        {"markup service", {QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("EURUSD &lt;b&gt;above&lt;/b&gt; 1.1 &amp; rising")},
    };
    // One notifier serves both rows, so the second row's escaping must follow capabilities that
    // were changed after the first show.
    DesktopNotifier notifier(address);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service.capabilities = row.capabilities;
        // Clearing makes constFirst this row's Notify.
        service.received.clear();
        notifier.show(QStringLiteral("Price alert"), body);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.received.isEmpty(); }, kNotifierWaitMs));
        const QVariantList args = service.received.constFirst();
        // Eight arguments, as Notify takes.
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), QStringLiteral("Velmo Terminal"));
        EXPECT_EQ(args[3].toString(), QStringLiteral("Price alert"));
        EXPECT_EQ(args[4].toString(), row.expectedBody);
    }
}

TEST_F(DesktopNotifierTest, DoesNothingWithoutAServiceOrABus)
{
    // An address with no bus behind it: show must return without effect.
    DesktopNotifier(QStringLiteral("unix:path=/nonexistent/bus")).show(QStringLiteral("t"), QStringLiteral("b"));
    // The bus is up but kService has no owner, so the call is turned away.
    DesktopNotifier(address).show(QStringLiteral("Price alert"), QStringLiteral("nobody listens"));
    // The bus answers a connection's calls in order: once a later call on the
    // notifier's connection is answered, the question above has been turned away.
    const QDBusConnection notifierBus(QStringLiteral("velmo-notifier:") + address);
    // isValid means this round trip on the same connection was answered.
    ASSERT_TRUE(notifierBus.interface()->isServiceRegistered(kService).isValid());
    // Delivers any queued handling of the refused call before the name is claimed below.
    QCoreApplication::sendPostedEvents();

    // A notice sent once the service is there is the marker: it alone arrives.
    ASSERT_TRUE(registerService());
    DesktopNotifier(address).show(QStringLiteral("Marker"), QStringLiteral("after"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.received.isEmpty(); }, kNotifierWaitMs));
    // Exactly one notice proves that neither earlier show arrived late.
    ASSERT_EQ(service.received.size(), 1);
    EXPECT_EQ(service.received.constFirst()[3].toString(), QStringLiteral("Marker"));
}

} // namespace
} // namespace velmo
