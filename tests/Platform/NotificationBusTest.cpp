#include "BusPeer.h"
#include "PeerProcess.h"
#include "Platform/DBusNotificationBus.h"
#include "Platform/DBusPeerCheck.h"
#include "Support/AwaitTask.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

QCoro::Task<> countWhenCaughtUp(DBusPeerWatch &watch, int &ended)
{
    co_await watch.caughtUp();
    ++ended;
}

// Returns once the thread has handled everything posted to it before the call.
void drain(QThread *thread)
{
    auto *probe = new QObject;
    probe->moveToThread(thread);
    QMetaObject::invokeMethod(probe, [probe] { probe->deleteLater(); }, Qt::BlockingQueuedConnection);
}

}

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

    // The sender of a name observed from this program is judged by the executable of its
    // process; both peers stay connected until the end, so only that can tell them apart.
    void namesFromThisProgramOnlyComeFromItsProcesses()
    {
        DBusNotificationBus bus(QDBusConnection::sessionBus(), "/app/nuvek/Test");
        QVERIFY(bus.observeFromThisProgram("app.nuvek.Test.action"));
        QVERIFY(bus.observe("app.nuvek.Test.hello"));
        QVERIFY(awaitTask(bus.flush()));
        QSignalSpy spy(&bus, &NotificationBus::received);

        PeerProcess foreign, copy;
        QVERIFY(foreign.start(QStringLiteral(FOREIGN_PEER)));
        QVERIFY(copy.start(QCoreApplication::applicationFilePath(), {"--peer"}));
        QCOMPARE(foreign.send("post app.nuvek.Test.action theirs"), QStringLiteral("ok"));
        QCOMPARE(foreign.send("post app.nuvek.Test.hello theirs"), QStringLiteral("ok"));
        QCOMPARE(copy.send("post app.nuvek.Test.action ours"), QStringLiteral("ok"));

        // Senders are looked up in the order their notifications came, so the foreign action
        // would have arrived before ours.
        QTRY_VERIFY(spy.size() >= 2);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("app.nuvek.Test.hello"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("app.nuvek.Test.action"));
        QCOMPARE(spy.at(1).at(1).value<std::optional<QString>>(), std::optional<QString>("ours"));
        // This process's own posts count as this program's.
        QVERIFY(bus.post("app.nuvek.Test.action", QStringLiteral("self")));
        QTRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.at(2).at(1).value<std::optional<QString>>(), std::optional<QString>("self"));
    }

    // A settings window that starts the tour posts its action and quits at once, before this
    // process has handled anything: the sender was settled when its connection appeared, so
    // the action still counts when it is handled.
    void aSenderThatQuitsRightAfterPostingIsKnown()
    {
        DBusNotificationBus bus(QDBusConnection::sessionBus(), "/app/nuvek/Test");
        QVERIFY(bus.observeFromThisProgram("app.nuvek.Test.action"));
        QVERIFY(awaitTask(bus.flush()));
        QSignalSpy spy(&bus, &NotificationBus::received);

        PeerProcess copy;
        QVERIFY(copy.start(QCoreApplication::applicationFilePath(), {"--peer"}));
        QVERIFY(awaitTask(bus.flush())); // the peer's connection has appeared and is known
        QCOMPARE(copy.send("post app.nuvek.Test.action tour"), QStringLiteral("ok"));
        copy.exit();
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<std::optional<QString>>(), std::optional<QString>("tour"));
    }

    // A settings window that quits while it is still announcing itself waits for the watch
    // twice at once, and the watch's thread may pass both marks before this thread hears of the
    // first. Each wait ends once; the first must not be woken again once it has ended.
    void waitsPassedTogetherEachEndOnce()
    {
        DBusPeerWatch watch(QDBusConnection::sessionBus());
        auto *thread = watch.findChild<QThread *>();
        QVERIFY(thread);
        for (int round = 0; round < 10; ++round) {
            int ended = 0;
            auto first = countWhenCaughtUp(watch, ended);
            auto second = countWhenCaughtUp(watch, ended);
            drain(thread); // both marks passed, neither heard of here yet
            QTRY_COMPARE(ended, 2);
            QCoreApplication::processEvents();
            QCOMPARE(ended, 2);
        }
    }

    void rejectsInvalidNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("one part") << "redirect";
        QTest::newRow("empty part") << "app..redirect";
        QTest::newRow("digit start") << "app.nuvek.1redirect";
        QTest::newRow("dash") << "app.nuvek.re-direct";
        QTest::newRow("trailing dot") << "app.nuvek.";
        QTest::newRow("leading dot") << ".app.nuvek.redirect";
        QTest::newRow("interface of one element") << "app.redirect";
        QTest::newRow("digit start inside") << "app.1nuvek.redirect";
        QTest::newRow("letter outside ASCII") << QStringLiteral("app.nuvek.r\u00e9direct");
        QTest::newRow("over 255 characters") << QStringLiteral("app.nuvek.") + QString(246, u'x');
    }
    void rejectsInvalidNames()
    {
        QFETCH(QString, name);
        DBusNotificationBus bus(QDBusConnection::sessionBus(), "/app/nuvek/Test");
        QVERIFY(!bus.post(name, std::nullopt));
        QVERIFY(!bus.observe(name));
        QVERIFY(!bus.observeFromThisProgram(name));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--peer") == 0)
        return runBusPeer(argc, argv);
    QCoreApplication app(argc, argv);
    NotificationBusTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "NotificationBusTest.moc"
