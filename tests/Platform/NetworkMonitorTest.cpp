// QtNetworkMonitor against NetworkManager as python3-dbusmock's template plays it, on the test's
// session bus standing in for the system bus; and without it, on Qt's own choice of backend.
#include "Platform/QtNetworkMonitor.h"
#include "Support/CapturedMessages.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");

// The shared objects mapped into this process whose file name contains `part`.
QStringList mappedLibraries(const QString &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(QLatin1Char('/'), -1).contains(part) && !found.contains(path))
            found << path;
    }
    return found;
}
}

class NetworkMonitorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> m_manager;

    bool registered() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }

    bool startNetworkManager(uint state)
    {
        m_manager = std::make_unique<QProcess>();
        m_manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager->start(QStringLiteral("/usr/bin/python3"),
                         {"-m", "dbusmock", "--session", "--template", "networkmanager", "--parameters",
                          QStringLiteral(R"({"State": %1})").arg(state)});
        if (!m_manager->waitForStarted())
            return false;
        for (int i = 0; i < 100 && !registered(); ++i)
            QTest::qWait(100);
        return registered();
    }

    void stopNetworkManager()
    {
        if (!m_manager)
            return;
        m_manager->terminate();
        m_manager->waitForFinished(5000);
        m_manager.reset();
        QTRY_VERIFY(!registered());
    }

    void setState(uint state)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QStringLiteral("SetGlobalConnectionState"));
        call << state;
        QCOMPARE(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
    }

private Q_SLOTS:
    void cleanup() { stopNetworkManager(); }

    // NMState values: unsatisfied only while disconnected or disconnecting.
    void firstReportFromNetworkManager_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<bool>("satisfied");
        QTest::newRow("unknown") << 0u << true;
        QTest::newRow("asleep") << 10u << true;
        QTest::newRow("disconnected") << 20u << false;
        QTest::newRow("disconnecting") << 30u << false;
        QTest::newRow("connecting") << 40u << true;
        QTest::newRow("local") << 50u << true;
        QTest::newRow("site") << 60u << true;
        QTest::newRow("global") << 70u << true;
    }
    void firstReportFromNetworkManager()
    {
        QFETCH(uint, state);
        QFETCH(bool, satisfied);
        QVERIFY(startNetworkManager(state));
        QtNetworkMonitor monitor(QDBusConnection::sessionBus());
        QSignalSpy path(&monitor, &NetworkMonitor::pathChanged);
        monitor.start();
        QCOMPARE(path.count(), 0); // never inside start()
        QTRY_COMPARE(path.count(), 1);
        QCOMPARE(path.first().first().toBool(), satisfied);
        QCOMPARE(monitor.backend(), QStringLiteral("networkmanager"));
    }

    // Changes are told as they come, each change of the path once; a NetworkManager that goes
    // away leaves the path satisfied, and one that comes back is read again. Qt's plugins,
    // GLib's with libgio, are never loaded. A NetworkManager that answers is no news: nothing is
    // said (a start on a complete desktop is silent).
    void followsNetworkManager()
    {
        const CapturedMessages log;
        QVERIFY(startNetworkManager(70));
        QtNetworkMonitor monitor(QDBusConnection::sessionBus());
        QSignalSpy path(&monitor, &NetworkMonitor::pathChanged);
        monitor.start();
        QTRY_COMPARE(path.count(), 1);
        QCOMPARE(log.of(QStringLiteral("app.nuvek.network")), QStringList());
        setState(20);
        QTRY_COMPARE(path.count(), 2);
        QCOMPARE(path.last().first().toBool(), false);
        setState(30); // still no path: nothing to tell
        setState(50);
        QTRY_COMPARE(path.count(), 3);
        QCOMPARE(path.last().first().toBool(), true);
        setState(20);
        QTRY_COMPARE(path.count(), 4);

        stopNetworkManager();
        QTRY_COMPARE(path.count(), 5);
        QCOMPARE(path.last().first().toBool(), true);
        QVERIFY(startNetworkManager(20));
        QTRY_COMPARE(path.count(), 6);
        QCOMPARE(path.last().first().toBool(), false);

        QCOMPARE(mappedLibraries(QStringLiteral("libqglib")), QStringList());
        QCOMPARE(mappedLibraries(QStringLiteral("libgio-2.0")), QStringList());
        QCOMPARE(mappedLibraries(QStringLiteral("nuvek-network")), QStringList());
    }

    // Last: Qt's choice loads every plugin it has. Without NetworkManager, or without a bus,
    // a first report still comes.
    // Qt's choice is made in the network module; where that cannot be loaded, the path counts as
    // satisfied.
    void withoutNetworkManager_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<QString>("module");
        QTest::newRow("no NetworkManager") << true << QStringLiteral(NETWORK_MODULE);
        QTest::newRow("no bus") << false << QStringLiteral(NETWORK_MODULE);
        QTest::newRow("no module") << false << QStringLiteral("/nonexistent/nuvek-network.so");
    }
    void withoutNetworkManager()
    {
        QFETCH(bool, bus);
        QFETCH(QString, module);
        const CapturedMessages log;
        QtNetworkMonitor monitor(bus ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                                     QStringLiteral("none")),
                                 module);
        QSignalSpy path(&monitor, &NetworkMonitor::pathChanged);
        monitor.start();
        QCOMPARE(path.count(), 0);
        QTRY_COMPARE(path.count(), 1);
        QVERIFY(monitor.backend() != QStringLiteral("networkmanager"));
        // Where the bus has no NetworkManager, one line says so.
        if (bus) {
            QCOMPARE(log.of(QStringLiteral("app.nuvek.network")).value(0),
                     QStringLiteral("NetworkManager does not answer (org.freedesktop.DBus.Error.NameHasNoOwner): the "
                                    "network path from Qt's network information"));
        }
        if (module.startsWith(QLatin1String("/nonexistent"))) {
            QCOMPARE(monitor.backend(), QString());
            QCOMPARE(path.first().first().toBool(), true);
        }
    }
};

QTEST_GUILESS_MAIN(NetworkMonitorTest)
#include "NetworkMonitorTest.moc"
