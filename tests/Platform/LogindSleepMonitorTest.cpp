#include "Platform/LogindSleepMonitor.h"
#include "Support/FakeSleepMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <poll.h>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The monitor's end of the bus. Qt holds back what the default session connection receives until
// the event loop first turns after the connection is made, and a signal that comes just as it lets
// go can pass the ones it held (a wake seen before its sleep); a connection of the test's own
// delivers in the order the bus sends from the start.
QDBusConnection monitorBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sleep-monitor"));
}
}

// A stand-in for logind on the private session bus: owns its name, hands out delay locks as
// pipes and sends PrepareForSleep.
class MockLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit MockLogind(const QString &connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~MockLogind() override
    {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
        for (int fd : m_lockReadEnds)
            ::close(fd);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    bool start()
    {
        return m_bus.isConnected() && m_bus.registerService(kService)
            && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    }
    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        m_bus.send(signal);
    }
    int locksGiven() const { return int(m_lockReadEnds.size()); }
    // Whether the newest lock is still held by someone (its write end is open).
    bool newestLockHeld() const
    {
        if (m_lockReadEnds.empty())
            return false;
        pollfd p{m_lockReadEnds.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        if (what != QLatin1String("sleep") || mode != QLatin1String("delay"))
            return {};
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        m_lockReadEnds.push_back(fds[0]);
        QDBusUnixFileDescriptor lock(fds[1]); // keeps a copy of its own
        ::close(fds[1]);
        return lock;
    }

private:
    QDBusConnection m_bus;
    std::vector<int> m_lockReadEnds;
};

class LogindSleepMonitorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One table of behaviour every SleepMonitor keeps, run against the fake and the backend.
    void contract_data()
    {
        QTest::addColumn<bool>("backend");
        QTest::addColumn<QString>("events");
        for (bool backend : {false, true}) {
            const char *name = backend ? "logind" : "fake";
            QTest::addRow("%s: sleep then wake", name) << backend << QStringLiteral("sw");
            QTest::addRow("%s: two nights", name) << backend << QStringLiteral("swsw");
            QTest::addRow("%s: a wake alone", name) << backend << QStringLiteral("w");
        }
    }
    void contract()
    {
        QFETCH(bool, backend);
        QFETCH(QString, events);
        std::unique_ptr<MockLogind> logind;
        std::unique_ptr<SleepMonitor> monitor;
        if (backend) {
            if (!monitorBus().isConnected())
                QSKIP("no session bus to stand in for the system bus");
            logind = std::make_unique<MockLogind>(QStringLiteral("mock-logind"));
            QVERIFY(logind->start());
            monitor = std::make_unique<LogindSleepMonitor>(monitorBus());
            monitor->start();
        } else {
            monitor = std::make_unique<FakeSleepMonitor>();
        }
        QStringList seen;
        connect(monitor.get(), &SleepMonitor::aboutToSleep, this, [&] { seen << QStringLiteral("s"); });
        connect(monitor.get(), &SleepMonitor::didWake, this, [&] { seen << QStringLiteral("w"); });
        for (const QChar e : events) {
            const bool sleeping = e == QLatin1Char('s');
            if (logind)
                logind->prepareForSleep(sleeping);
            else if (sleeping)
                static_cast<FakeSleepMonitor *>(monitor.get())->sleep();
            else
                static_cast<FakeSleepMonitor *>(monitor.get())->wake();
        }
        QTRY_COMPARE(seen.join(QString()), events);
    }

    void holdsADelayLockUntilTheSleepHandlersRan()
    {
        if (!monitorBus().isConnected())
            QSKIP("no session bus to stand in for the system bus");
        MockLogind logind(QStringLiteral("mock-logind-lock"));
        QVERIFY(logind.start());
        LogindSleepMonitor monitor(monitorBus());
        monitor.start();
        QTRY_COMPARE(logind.locksGiven(), 1);
        QTRY_VERIFY(logind.newestLockHeld());

        bool heldDuringHandler = false;
        connect(&monitor, &SleepMonitor::aboutToSleep, this, [&] { heldDuringHandler = logind.newestLockHeld(); });
        QSignalSpy slept(&monitor, &SleepMonitor::aboutToSleep);
        logind.prepareForSleep(true);
        QVERIFY(slept.wait());
        QVERIFY(heldDuringHandler);
        QTRY_VERIFY(!logind.newestLockHeld()); // released so the machine can sleep

        logind.prepareForSleep(false);
        QTRY_COMPARE(logind.locksGiven(), 2);   // a fresh lock for the next night
        QTRY_VERIFY(logind.newestLockHeld());
    }

    void ignoresSignalsFromOthersThanLogind()
    {
        if (!monitorBus().isConnected())
            QSKIP("no session bus to stand in for the system bus");
        MockLogind logind(QStringLiteral("mock-logind-real"));
        QVERIFY(logind.start());
        LogindSleepMonitor monitor(monitorBus());
        monitor.start();
        QSignalSpy slept(&monitor, &SleepMonitor::aboutToSleep);

        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QDBusMessage forged = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForSleep"));
        forged << true;
        QVERIFY(impostor.send(forged));
        logind.prepareForSleep(true); // sent after the forgery: when it arrives, the forgery would have too
        QVERIFY(slept.wait());
        QTest::qWait(50);
        QCOMPARE(slept.count(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    void withoutABusItLogsOnceAndStaysSilent()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("system bus unavailable")));
        LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("no-such-connection")));
        monitor.start();
        QSignalSpy slept(&monitor, &SleepMonitor::aboutToSleep);
        QSignalSpy woke(&monitor, &SleepMonitor::didWake);
        QTest::qWait(20);
        QCOMPARE(slept.count() + woke.count(), 0);
    }
};

QTEST_GUILESS_MAIN(LogindSleepMonitorTest)
#include "LogindSleepMonitorTest.moc"
