#include "BusPeer.h"
#include "PeerProcess.h"
#include "Platform/DBusInstanceRegistry.h"
#include "Support/AwaitTask.h"
#include "Support/FakeInstanceRegistry.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString path = QStringLiteral("/app/nuvek/Test/Instance");
const QStringList roles = {QStringLiteral("Notch"), QStringLiteral("Settings")};

QString prefix()
{
    // Tests run side by side on one bus: names of their own.
    return QStringLiteral("app.nuvek.RegistryTest.p%1").arg(QCoreApplication::applicationPid());
}

// Processes of the application, on the fake or on the session bus (one connection each).
class World
{
public:
    explicit World(bool dbus)
        : m_dbus(dbus)
    {
    }
    ~World()
    {
        for (size_t i = 0; i < m_registries.size(); ++i)
            leave(int(i));
    }

    InstanceRegistry &add()
    {
        const int n = int(m_registries.size());
        if (m_dbus) {
            const QString name = QStringLiteral("registry%1").arg(n);
            auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            m_ids << connection.baseService();
            m_connections << name;
            m_registries.push_back(std::make_unique<DBusInstanceRegistry>(connection, prefix(), roles, path));
        } else {
            auto fake = std::make_unique<FakeInstanceRegistry>(m_hub);
            m_ids << fake->id();
            m_registries.push_back(std::move(fake));
        }
        return *m_registries.back();
    }

    QString id(int i) const { return m_ids.at(i); }

    // Process i ends.
    void leave(int i)
    {
        if (!m_registries[i])
            return;
        if (!m_dbus)
            static_cast<FakeInstanceRegistry &>(*m_registries[i]).leave();
        m_registries[i].reset();
        if (m_dbus)
            QDBusConnection::disconnectFromBus(m_connections.at(i));
    }

private:
    bool m_dbus;
    FakeInstanceHub m_hub;
    std::vector<std::unique_ptr<InstanceRegistry>> m_registries;
    QStringList m_ids;
    QStringList m_connections;
};

}

// One table of cases for the fake and the D-Bus registry, so the fake cannot drift; then what
// only the bus can show: who may ask a process to quit.
class InstanceRegistryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_haveBus = QDBusConnection::sessionBus().isConnected();
    }

    void contract_data()
    {
        QTest::addColumn<bool>("dbus");
        QTest::newRow("fake") << false;
        QTest::newRow("dbus") << true;
    }

    void claimsAreExclusiveAndOthersComeInRoleOrder_data() { contract_data(); }
    void claimsAreExclusiveAndOthersComeInRoleOrder()
    {
        QFETCH(bool, dbus);
        if (dbus && !m_haveBus)
            QSKIP("no session bus; run through scripts/test.sh");
        World world(dbus);
        auto &a = world.add();
        auto &b = world.add();
        QVERIFY(a.claim("Settings"));
        QVERIFY(!b.claim("Settings"));
        // Known at once: a settings launch that was refused hands its page to the holder now.
        QCOMPARE(b.holder("Settings"), std::optional(world.id(0)));
        QVERIFY(b.claim("Notch"));
        QVERIFY(!b.claim("Browser"));
        // A process that comes later learns the holders too.
        auto &c = world.add();
        QTRY_COMPARE(c.others(), (QStringList{world.id(1), world.id(0)}));
        QTRY_COMPARE(a.others(), QStringList{world.id(1)});
        QTRY_COMPARE(b.others(), QStringList{world.id(0)});
        QCOMPARE(c.holder("Settings"), std::optional(world.id(0)));
        QCOMPARE(a.holder("Settings"), std::nullopt);
        QCOMPARE(a.holder("Notch"), std::optional(world.id(1)));

        // A role whose process ended is free again.
        world.leave(0);
        QTRY_COMPARE(c.others(), QStringList{world.id(1)});
        QTRY_COMPARE(b.holder("Settings"), std::nullopt); // each process hears of it on its own
        QVERIFY(c.claim("Settings"));
        QTRY_COMPARE(b.others(), QStringList{world.id(2)});
    }

    void requestsReachOnlyTheirInstance_data() { contract_data(); }
    void requestsReachOnlyTheirInstance()
    {
        QFETCH(bool, dbus);
        if (dbus && !m_haveBus)
            QSKIP("no session bus; run through scripts/test.sh");
        World world(dbus);
        auto &a = world.add();
        auto &b = world.add();
        QVERIFY(a.claim("Notch"));
        QVERIFY(b.claim("Settings"));
        QSignalSpy aActivated(&a, &InstanceRegistry::activationRequested);
        QSignalSpy aQuit(&a, &InstanceRegistry::quitRequested);
        QSignalSpy bActivated(&b, &InstanceRegistry::activationRequested);
        QSignalSpy bQuit(&b, &InstanceRegistry::quitRequested);

        a.activate(world.id(1));
        QTRY_COMPARE(bActivated.size(), 1);
        a.quit(world.id(1));
        QTRY_COMPARE(bQuit.size(), 1);
        b.activate(world.id(0));
        QTRY_COMPARE(aActivated.size(), 1);
        QTest::qWait(50);
        QCOMPARE(aQuit.size(), 0);
        QCOMPARE(bActivated.size(), 1);
    }

    void quitFromAnotherProgramIsIgnored()
    {
        if (!m_haveBus)
            QSKIP("no session bus; run through scripts/test.sh");
        World world(true);
        auto &a = world.add();
        QVERIFY(a.claim("Settings"));
        QSignalSpy quit(&a, &InstanceRegistry::quitRequested);

        PeerProcess foreign, copy;
        QVERIFY(foreign.start(QStringLiteral(FOREIGN_PEER)));
        QVERIFY(copy.start(QCoreApplication::applicationFilePath(), {"--peer"}));
        QCOMPARE(foreign.send("quit " + world.id(0) + " " + path), QStringLiteral("ok"));
        QCOMPARE(copy.send("quit " + world.id(0) + " " + path), QStringLiteral("ok"));
        // Callers are looked up in the order they called: the foreign request would count first.
        QTRY_COMPARE(quit.size(), 1);
        QTest::qWait(50);
        QCOMPARE(quit.size(), 1);
    }

    // The notch instance asks the settings instance to quit and ends at once; the settings
    // instance must still honour it, though the bus no longer knows the caller.
    void quitFromAHolderThatLeftRightAfterAsking()
    {
        if (!m_haveBus)
            QSKIP("no session bus; run through scripts/test.sh");
        World world(true);
        auto &settings = world.add();
        QVERIFY(settings.claim("Settings"));
        QSignalSpy quit(&settings, &InstanceRegistry::quitRequested);

        PeerProcess notch;
        QVERIFY(notch.start(QCoreApplication::applicationFilePath(), {"--peer"}));
        QCOMPARE(notch.send("claim " + prefix() + " Notch"), QStringLiteral("ok"));
        QTRY_COMPARE(settings.holder("Notch"), std::optional(notch.uniqueName()));
        QVERIFY(awaitTask(settings.flush())); // the holder has been looked up
        QCOMPARE(notch.send("quit " + world.id(0) + " " + path), QStringLiteral("ok"));
        notch.exit();
        QTRY_COMPARE(quit.size(), 1);
        QTRY_COMPARE(settings.others(), QStringList());
    }

private:
    bool m_haveBus = false;
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--peer") == 0)
        return runBusPeer(argc, argv);
    QCoreApplication app(argc, argv);
    InstanceRegistryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InstanceRegistryTest.moc"
