// The screen lock from a stand-in logind on a private bus of the test's own, and the monitor
// following it.
#include "ActivityMonitor/ActivityMonitor.h"
#include "Platform/LogindSessionLockMonitor.h"
#include "SessionStore/LocalStore.h"
#include "Support/FakeFrontApplicationMonitor.h"
#include "Support/FakeIdleMonitor.h"
#include "Support/ManualClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
}

// logind's session object: LockedHint as a property, Lock and Unlock as signals.
class MockSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool lockedHint() const { return locked; }
    bool locked = false;
};

// logind's manager: finds this test's session by process, or by its identifier.
class MockManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    bool knowsPid = true;

public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(quint32, const QDBusMessage &message)
    {
        if (!knowsPid) {
            sendErrorReply(message);
            return {};
        }
        return QDBusObjectPath(kSessionPath);
    }
    QDBusObjectPath GetSession(const QString &id, const QDBusMessage &message)
    {
        if (id != QLatin1String("32")) {
            sendErrorReply(message);
            return {};
        }
        return QDBusObjectPath(kSessionPath);
    }

private:
    void sendErrorReply(const QDBusMessage &message)
    {
        message.setDelayedReply(true);
        bus->send(message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), "no session"));
    }

public:
    QDBusConnection *bus = nullptr;
};

class SessionLockTest : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    int m_connections = 0;

    QDBusConnection connect()
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("lock-test-%1").arg(++m_connections));
    }

    // The stand-in: owns logind's name on the private bus.
    struct Logind
    {
        QDBusConnection bus;
        MockManager manager;
        MockSession session;

        explicit Logind(QDBusConnection connection, bool locked = false, bool knowsPid = true)
            : bus(std::move(connection))
        {
            session.locked = locked;
            manager.knowsPid = knowsPid;
            manager.bus = &bus;
            bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots);
            bus.registerObject(kSessionPath, &session, QDBusConnection::ExportAllProperties);
            bus.registerService(kService);
        }
        ~Logind()
        {
            bus.unregisterService(kService);
            QDBusConnection::disconnectFromBus(bus.name());
        }
        void signal(const QString &member)
        {
            bus.send(QDBusMessage::createSignal(kSessionPath, kSession, member));
        }
        void setLockedHint(bool locked)
        {
            session.locked = locked;
            QDBusMessage m = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("PropertiesChanged"));
            m << kSession << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList{};
            bus.send(m);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(10000))
            QSKIP("needs dbus-daemon");
        QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void followsTheSession_data()
    {
        QTest::addColumn<bool>("knowsPid");
        QTest::addColumn<bool>("lockedAtStart");
        QTest::newRow("by process") << true << false;
        QTest::newRow("by session id, locked at start") << false << true;
    }
    void followsTheSession()
    {
        QFETCH(bool, knowsPid);
        QFETCH(bool, lockedAtStart);
        qputenv("XDG_SESSION_ID", "32");
        Logind logind(connect(), lockedAtStart, knowsPid);
        LogindSessionLockMonitor lock(connect());
        QSignalSpy ready(&lock, &LogindSessionLockMonitor::ready);
        QVERIFY(ready.wait());
        QCOMPARE(lock.sessionPath(), kSessionPath);
        QCOMPARE(lock.isLocked(), lockedAtStart);

        QSignalSpy locked(&lock, &SessionLockMonitor::locked);
        QSignalSpy unlocked(&lock, &SessionLockMonitor::unlocked);
        if (lockedAtStart) {
            logind.signal(QStringLiteral("Unlock"));
            QTRY_COMPARE(unlocked.count(), 1);
        }
        // Lock asked for, then the locker's hint: one lock. The hint alone unlocks.
        logind.signal(QStringLiteral("Lock"));
        logind.setLockedHint(true);
        QTRY_COMPARE(locked.count(), 1);
        QVERIFY(lock.isLocked());
        logind.setLockedHint(false);
        QTRY_COMPARE(unlocked.count(), lockedAtStart ? 2 : 1);
        QCOMPARE(locked.count(), 1);
    }

    // Another program on the bus cannot lock or unlock for logind.
    void ignoresOtherSenders()
    {
        Logind logind(connect());
        LogindSessionLockMonitor lock(connect());
        QSignalSpy ready(&lock, &LogindSessionLockMonitor::ready);
        QVERIFY(ready.wait());
        QSignalSpy locked(&lock, &SessionLockMonitor::locked);
        QDBusConnection other = connect();
        other.send(QDBusMessage::createSignal(kSessionPath, kSession, QStringLiteral("Lock")));
        QDBusMessage hint = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("PropertiesChanged"));
        hint << kSession << QVariantMap{{QStringLiteral("LockedHint"), true}} << QStringList{};
        other.send(hint);
        // logind's own signal, sent after the others, arrives after them.
        logind.signal(QStringLiteral("Unlock"));
        logind.signal(QStringLiteral("Lock"));
        QTRY_COMPARE(locked.count(), 1);
        QTest::qWait(50);
        QCOMPARE(locked.count(), 1);
        QDBusConnection::disconnectFromBus(other.name());
    }

    void monitorPausesWhileLocked()
    {
        Logind logind(connect());
        LogindSessionLockMonitor lock(connect());
        QSignalSpy ready(&lock, &LogindSessionLockMonitor::ready);
        QVERIFY(ready.wait());
        ManualClock clock;
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, nullptr, nullptr});
        QVERIFY(opened);
        std::unique_ptr<LocalStore> store = std::move(opened.value());
        FakeFrontApplicationMonitor front;
        front.front = FrontApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 1};
        FakeIdleMonitor idle;
        ActivityMonitor monitor(ActivityMonitorDependencies{store->sessions(), store->activity(), clock, front, idle,
                                                            nullptr, &lock, nullptr, std::nullopt, {}});
        clock.advance(20);
        logind.signal(QStringLiteral("Lock"));
        QTRY_VERIFY(!monitor.current());
        QCOMPARE(store->activity().intervals(clock.now()).size(), 1);
        clock.advance(20);
        logind.signal(QStringLiteral("Unlock"));
        QTRY_VERIFY(monitor.current());
        QCOMPARE(monitor.current()->start, clock.now());
    }
};

QTEST_GUILESS_MAIN(SessionLockTest)
#include "SessionLockTest.moc"
