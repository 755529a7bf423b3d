#include "Platform/DBusNotificationBus.h"
#include "Support/AwaitTask.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

// Two connections to the session bus stand for two running instances.
class NotificationBusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus; run through scripts/test.sh");
    }

    void reachesEveryObserverThePosterIncluded()
    {
        auto a = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "instanceA");
        auto b = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "instanceB");
        DBusNotificationBus busA(a, "/app/nuvek/Test");
        DBusNotificationBus busB(b, "/app/nuvek/Test");
        QVERIFY(busA.observe("app.nuvek.Test.redirect"));
        QVERIFY(busB.observe("app.nuvek.Test.redirect"));
        QVERIFY(busB.observe("app.nuvek.Test.redirect")); // observing twice delivers once
        QVERIFY(awaitTask(busA.flush()));
        QVERIFY(awaitTask(busB.flush()));
        QSignalSpy spyA(&busA, &NotificationBus::received);
        QSignalSpy spyB(&busB, &NotificationBus::received);

        QVERIFY(busA.post("app.nuvek.Test.redirect", QStringLiteral("x:/cb?state=1")));
        QVERIFY(busA.post("app.nuvek.Test.redirect", std::nullopt));
        QVERIFY(busA.post("app.nuvek.Test.other", QStringLiteral("not observed")));

        QTRY_COMPARE(spyB.size(), 2);
        QTRY_COMPARE(spyA.size(), 2);
        QTest::qWait(100);
        QCOMPARE(spyB.size(), 2);
        QCOMPARE(spyB.at(0).at(0).toString(), QStringLiteral("app.nuvek.Test.redirect"));
        QCOMPARE(spyB.at(0).at(1).value<std::optional<QString>>(), std::optional<QString>("x:/cb?state=1"));
        QCOMPARE(spyB.at(1).at(1).value<std::optional<QString>>(), std::optional<QString>());
        QCOMPARE(spyA.at(0).at(1).value<std::optional<QString>>(), std::optional<QString>("x:/cb?state=1"));
        QDBusConnection::disconnectFromBus("instanceA");
        QDBusConnection::disconnectFromBus("instanceB");
    }

    void rejectsInvalidNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("one part") << "redirect";
        QTest::newRow("empty part") << "app..redirect";
        QTest::newRow("digit start") << "app.nuvek.1redirect";
        QTest::newRow("dash") << "app.nuvek.re-direct";
        QTest::newRow("trailing dot") << "app.nuvek.";
    }
    void rejectsInvalidNames()
    {
        QFETCH(QString, name);
        DBusNotificationBus bus(QDBusConnection::sessionBus(), "/app/nuvek/Test");
        QVERIFY(!bus.post(name, std::nullopt));
        QVERIFY(!bus.observe(name));
    }
};

QTEST_GUILESS_MAIN(NotificationBusTest)
#include "NotificationBusTest.moc"
