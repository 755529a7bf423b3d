#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "Platform/DBusNotificationBus.h"
#include "Support/AwaitTask.h"
#include "Support/FakeNotificationBus.h"
#include "Support/ManualClock.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>

namespace {
const QString scheme = QStringLiteral("com.googleusercontent.apps.123-abc");
QString redirect(const QString &state, const QString &extra = QStringLiteral("&code=c"))
{
    return scheme + ":/oauth2redirect?state=" + state + extra;
}

struct Instance
{
    Instance(FakeNotificationHub &hub, ManualClock &clock)
        : bus(hub)
        , callback(bus, clock, BrowserCallback::Options{{}, [this] { ++activations; }, {}})
    {
    }
    FakeNotificationBus bus;
    BrowserCallback callback;
    int activations = 0;
};

QString peerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/RedirectPeer");
}
}

// Handing the sign-in redirect to the instance whose sign-in waits for it.
class RedirectTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyTheExactStateIsDelivered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("matching") << redirect("ABC-1") << true;
        QTest::newRow("other letter case") << redirect("abc-1") << false;
        QTest::newRow("no state") << scheme + ":/oauth2redirect?code=c" << false;
        QTest::newRow("state without value") << scheme + ":/oauth2redirect?state&code=c" << false;
        QTest::newRow("not a URL") << "::::" << false;
        QTest::newRow("other scheme, same state") << "https://example.com/?state=ABC-1" << true;
    }
    void onlyTheExactStateIsDelivered()
    {
        QFETCH(QString, text);
        QFETCH(bool, delivered);
        ManualClock clock;
        FakeNotificationHub hub;
        Instance one(hub, clock);
        const std::function<void()> open = [] {};
        auto waiting = one.callback.wait("ABC-1", open);
        QCOMPARE(one.callback.deliver(text), delivered);
        QCOMPARE(one.activations, delivered ? 1 : 0);
        QCOMPARE(one.callback.isWaiting(), !delivered);
        if (delivered)
            QCOMPARE(awaitTask(std::move(waiting))->value(), QUrl(text));
    }

    void aNewerSignInReplacesTheWaitingOne()
    {
        ManualClock clock;
        FakeNotificationHub hub;
        Instance one(hub, clock);
        int opened = 0;
        const std::function<void()> open = [&] { ++opened; };
        auto first = one.callback.wait("FIRST", open);
        auto second = one.callback.wait("SECOND", open);
        QCOMPARE(opened, 2);
        QCOMPARE(awaitTask(std::move(first))->error().kind, GoogleAuthError::Kind::canceledLogin);
        QVERIFY(!one.callback.deliver(redirect("FIRST"))); // a late redirect of the first is not delivered
        QVERIFY(one.callback.deliver(redirect("SECOND")));
        QVERIFY(awaitTask(std::move(second))->ok());
        // A second copy of the same redirect finds nothing waiting.
        QVERIFY(!one.callback.deliver(redirect("SECOND")));
    }

    void aWaitEndsAfterTenMinutes()
    {
        ManualClock clock;
        FakeNotificationHub hub;
        Instance one(hub, clock);
        const std::function<void()> open = [] {};
        auto waiting = one.callback.wait("S", open);
        clock.advance(599);
        QVERIFY(one.callback.isWaiting());
        clock.advance(1);
        QVERIFY(!one.callback.isWaiting());
        QCOMPARE(awaitTask(std::move(waiting))->error().description(), QStringLiteral("The sign-in timed out."));
        QVERIFY(!one.callback.deliver(redirect("S")));
    }

    // The owner of a sign-in goes away: its wait ends at once and takes no later redirect.
    void aWaitGivenUpByItsOwnerEnds()
    {
        ManualClock clock;
        FakeNotificationHub hub;
        Instance one(hub, clock);
        const std::function<void()> open = [] {};
        const CancelToken owner = CancelToken::make();
        auto waiting = one.callback.wait("S", open, owner);
        owner.cancel();
        QVERIFY(waiting.isReady());
        QVERIFY(!one.callback.isWaiting());
        QCOMPARE(clock.pending(), 0);
        QCOMPARE(awaitTask(std::move(waiting))->error().kind, GoogleAuthError::Kind::cancelled);
        QVERIFY(!one.callback.deliver(redirect("S")));
    }

    void forwardingBetweenInstances()
    {
        ManualClock clock;
        FakeNotificationHub hub;
        Instance notch(hub, clock), settings(hub, clock);
        const std::function<void()> open = [] {};
        auto waiting = settings.callback.wait("S1", open);
        // The browser hands the redirect to the notch instance, which forwards it.
        QVERIFY(!notch.callback.receive(redirect("S1")));
        QCOMPARE(notch.bus.posted.size(), 1);
        QVERIFY(awaitTask(std::move(waiting))->ok());
        QCOMPARE(settings.activations, 1);
        QCOMPARE(notch.activations, 0);
        // What arrives by notification is never forwarded again, and no object is ignored.
        QVERIFY(!notch.callback.receive(std::nullopt));
        QTest::qWait(20);
        QCOMPARE(notch.bus.posted.size() + settings.bus.posted.size(), 2);
    }

    void redirectArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("found");
        QTest::newRow("none") << QStringList{"nuvek"} << "";
        QTest::newRow("settings") << QStringList{"nuvek", "--settings", "General"} << "";
        QTest::newRow("redirect") << QStringList{"nuvek", redirect("S")} << redirect("S");
        QTest::newRow("scheme case") << QStringList{"nuvek", "COM.googleusercontent.apps.123-abc:/x"}
                                     << "COM.googleusercontent.apps.123-abc:/x";
        QTest::newRow("other scheme") << QStringList{"nuvek", "https://x/?state=S"} << "";
    }
    void redirectArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, found);
        QCOMPARE(BrowserCallback::redirectArgument(arguments, GoogleAuth::redirectScheme("123-abc.apps.googleusercontent.com"))
                     .value_or(QString()),
                 found);
        QVERIFY(!BrowserCallback::redirectArgument(arguments, QString()));
    }

    // Two real processes on the session bus.
    void anotherProcessDeliversToTheWaitingOne()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus; run through scripts/test.sh");
        QProcess peer;
        peer.start(peerPath(), {"wait", "PEER-STATE"});
        QVERIFY2(peer.waitForReadyRead(30000), peer.readAllStandardError().constData());
        QCOMPARE(peer.readLine().trimmed(), QByteArray("waiting"));

        SystemClock clock;
        DBusNotificationBus bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forwarder"), "/app/nuvek/Nuvek");
        BrowserCallback here(bus, clock, {});
        QVERIFY(!here.receive(redirect("WRONG")));
        QVERIFY(!here.receive(redirect("PEER-STATE")));
        QVERIFY(awaitTask(bus.flush()));
        // The peer may end while the flush runs the event loop, and waitForFinished() is false
        // for a process that has already ended.
        QVERIFY2(peer.state() == QProcess::NotRunning || peer.waitForFinished(30000),
                 peer.readAllStandardError().constData());
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(peer.readAll().trimmed(), "delivered " + redirect("PEER-STATE").toUtf8());
    }

    void aProcessStartedWithTheURLForwardsAndExits()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus; run through scripts/test.sh");
        SystemClock clock;
        DBusNotificationBus bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "waiter"), "/app/nuvek/Nuvek");
        BrowserCallback here(bus, clock, {});
        QVERIFY(awaitTask(bus.flush()));
        const std::function<void()> open = [] {};
        auto waiting = here.wait("MINE", open);

        QProcess browserStarted;
        browserStarted.start(peerPath(), {"open", redirect("MINE")});
        QVERIFY2(browserStarted.waitForFinished(30000), browserStarted.readAllStandardError().constData());
        QCOMPARE(browserStarted.readAll().trimmed(), QByteArray("forwarded"));
        const auto result = awaitTask(std::move(waiting), 30);
        QVERIFY(result && result->ok());
        QCOMPARE(result->value(), QUrl(redirect("MINE")));
    }
};

QTEST_GUILESS_MAIN(RedirectTest)
#include "RedirectTest.moc"
