// MutterIdleMonitor against GNOME's idle monitor as a python3-dbusmock template of ours plays it
// (mutter_idle_monitor.py), on the test's session bus.
#include "Platform/MutterIdleMonitor.h"
#include "Support/ManualClock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class MutterIdleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> m_mutter;
    ManualClock m_clock;

    bool startMutter()
    {
        m_mutter = std::make_unique<QProcess>();
        m_mutter->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mutter->start(QStringLiteral("/usr/bin/python3"), {"-m", "dbusmock", "--session", "--template", MUTTER_TEMPLATE});
        if (!m_mutter->waitForStarted())
            return false;
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        for (int i = 0; i < 100 && !bus->isServiceRegistered(QLatin1String(MutterIdleMonitor::service)).value(); ++i)
            QTest::qWait(100);
        return bus->isServiceRegistered(QLatin1String(MutterIdleMonitor::service)).value();
    }

    // The user's idle time, as GNOME would measure it.
    void setIdle(double seconds)
    {
        QDBusMessage call = mockCall(QStringLiteral("SetIdletime"));
        call << qulonglong(seconds * 1000);
        QCOMPARE(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
    }

    QDBusMessage mockCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(QLatin1String(MutterIdleMonitor::service),
                                              QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                              QStringLiteral("org.freedesktop.DBus.Mock"), method);
    }

    // How often GNOME's idle monitor was asked `method`.
    int callsOf(const QString &method)
    {
        QDBusMessage call = mockCall(QStringLiteral("GetMethodCalls"));
        call << method;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            calls.beginStructure();
            qulonglong at = 0;
            QVariantList arguments;
            calls >> at >> arguments;
            calls.endStructure();
            ++count;
        }
        calls.endArray();
        return count;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (!m_mutter)
            return;
        m_mutter->terminate();
        m_mutter->waitForFinished(5000);
        m_mutter.reset();
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QLatin1String(MutterIdleMonitor::service)));
    }

    void unknownWithoutGnome_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing else asked") << QString() << "no idle time: GNOME's idle monitor is not on the session bus";
        QTest::newRow("after the compositor")
            << "the compositor offers no idle protocol"
            << "no idle time: the compositor offers no idle protocol and GNOME's idle monitor is not on the session bus";
    }

    // Where the name has no owner, one line says what is missing, the sources asked before
    // GNOME's among it.
    void unknownWithoutGnome()
    {
        QFETCH(QString, missing);
        QFETCH(QString, line);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        MutterIdleMonitor idle(QDBusConnection::sessionBus(), m_clock, 300, missing);
        QSignalSpy answered(&idle, &MutterIdleMonitor::answered);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.first().first().toBool(), false);
        QCOMPARE(idle.idleSeconds(), std::nullopt);
    }

    void idleAndTheReturn()
    {
        QVERIFY(startMutter());
        MutterIdleMonitor idle(QDBusConnection::sessionBus(), m_clock, 300);
        QSignalSpy answered(&idle, &MutterIdleMonitor::answered);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.first().first().toBool(), true);
        QCOMPARE(idle.idleSeconds(), std::optional(0.0));
        setIdle(299);
        QTest::qWait(100);
        QCOMPARE(idle.idleSeconds(), std::optional(0.0));
        setIdle(300);
        QTRY_COMPARE(idle.idleSeconds(), std::optional(300.0));
        m_clock.advance(60);
        QCOMPARE(idle.idleSeconds(), std::optional(360.0));

        QSignalSpy resumed(&idle, &IdleMonitor::inputResumed);
        idle.watchNextInput();
        setIdle(0);
        QTRY_COMPARE(resumed.count(), 1);
        QCOMPARE(idle.idleSeconds(), std::optional(0.0));
        // Asked while the user is here, the watch answers at once: GNOME would say nothing
        // before the user had been away again.
        idle.watchNextInput();
        QTRY_COMPARE(resumed.count(), 2);
        // Idle again: the watch of the idle time is still there.
        setIdle(301);
        QTRY_VERIFY(idle.idleSeconds().value_or(0) >= 300);
    }

    void startedWhileIdle()
    {
        QVERIFY(startMutter());
        setIdle(600);
        MutterIdleMonitor idle(QDBusConnection::sessionBus(), m_clock, 300);
        QTRY_COMPARE(idle.idleSeconds(), std::optional(600.0));
        QSignalSpy resumed(&idle, &IdleMonitor::inputResumed);
        idle.watchNextInput();
        setIdle(0);
        QTRY_COMPARE(resumed.count(), 1);
    }

    void returnBeforeTheWatchIsKnown_data()
    {
        QTest::addColumn<bool>("startedIdle");
        QTest::newRow("started while idle") << true;
        QTest::newRow("became idle") << false;
    }

    // GNOME sends a watch's WatchFired ahead of the reply that names the watch: the user came
    // back while the watch was being added. The return still counts once the id is known.
    void returnBeforeTheWatchIsKnown()
    {
        QFETCH(bool, startedIdle);
        QVERIFY(startMutter());
        QCOMPARE(QDBusConnection::sessionBus().call(mockCall(QStringLiteral("InputWhileAddingActiveWatch"))).type(),
                 QDBusMessage::ReplyMessage);
        if (startedIdle)
            setIdle(600);
        MutterIdleMonitor idle(QDBusConnection::sessionBus(), m_clock, 300);
        QSignalSpy answered(&idle, &MutterIdleMonitor::answered);
        QTRY_COMPARE(answered.count(), 1);
        if (!startedIdle) {
            QTRY_COMPARE(callsOf(QStringLiteral("AddIdleWatch")), 1);
            setIdle(300);
        }
        // Asked for the watch, the monitor was idle; GNOME has answered.
        QTRY_COMPARE(callsOf(QStringLiteral("AddUserActiveWatch")), 1);
        QTRY_COMPARE(idle.idleSeconds(), std::optional(0.0));
    }
};

QTEST_GUILESS_MAIN(MutterIdleTest)
#include "MutterIdleTest.moc"
