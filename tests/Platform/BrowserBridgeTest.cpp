// The application's end of the browser bridge on the session bus, with stand-in hosts: each is a
// connection of its own from this test program, which the bridge is told is the host program.
#include "Support/AwaitTask.h"
#include "Support/ManualClock.h"

#include "Platform/DBusBrowserBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// One nuvek-browser-host as the bridge sees it: it attaches, answers "access" with its own
// value and records the other requests it gets.
class StandInHost : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.nuvek.BrowserHost")
public:
    StandInHost(QString name, QString bridgeService, bool access)
        : m_name(std::move(name))
        , m_bridgeService(std::move(bridgeService))
        , m_access(access)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_bus.registerObject(DBusBrowserBridge::hostObjectPath(), this, QDBusConnection::ExportScriptableSlots);
    }
    ~StandInHost() override { leave(); }

    bool connected() const { return m_bus.isConnected(); }
    QString uniqueName() const { return m_bus.baseService(); }
    void attach(const QString &browser) { call(QStringLiteral("Attach"), browser); }
    void answer(qint64 id, const QJsonValue &result)
    {
        deliver({{QStringLiteral("id"), id}, {QStringLiteral("ok"), true}, {QStringLiteral("result"), result}});
    }
    void reportAccess(bool access)
    {
        m_access = access;
        deliver({{QStringLiteral("event"), QStringLiteral("access")}, {QStringLiteral("value"), access}});
    }
    // The host's process ends: its connection leaves the bus (once no object refers to it).
    void leave()
    {
        if (!m_bus.isConnected())
            return;
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_name);
    }

    QList<QJsonObject> requests; // other than "access"
    int accessAsks = 0;

public Q_SLOTS:
    Q_SCRIPTABLE void Send(const QString &text)
    {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        if (request.value(QLatin1String("op")) == QLatin1String("access")) {
            ++accessAsks;
            answer(request.value(QLatin1String("id")).toInteger(), m_access);
        } else {
            requests << request;
        }
    }

private:
    void deliver(const QJsonObject &message)
    {
        call(QStringLiteral("Deliver"), QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    void call(const QString &method, const QString &argument)
    {
        auto message = QDBusMessage::createMethodCall(m_bridgeService, DBusBrowserBridge::objectPath(),
                                                      QStringLiteral("app.nuvek.BrowserBridge"), method);
        message << argument;
        m_bus.send(message);
    }

    QString m_name;
    QString m_bridgeService;
    bool m_access;
    QDBusConnection m_bus;
};

}

class BrowserBridgeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyHostOfABrowserCounts_data();
    void everyHostOfABrowserCounts();
    void aHostsRequestsEndWhenItLeaves();
    void aHostThatLeavesWhileCheckedIsNotAttached();

private:
    void makeBridge(std::function<bool(quint32)> runsHostProgram = {});
    std::unique_ptr<StandInHost> host(bool access);

    ManualClock m_clock;
    QString m_service;
    std::unique_ptr<DBusBrowserBridge> m_bridge;
    int m_hosts = 0;
    // The host whose connection closes while the bridge checks its process, and how many did.
    StandInHost *m_leavesWhileChecked = nullptr;
    int m_leftWhileChecked = 0;
};

void BrowserBridgeTest::init()
{
    makeBridge();
}

void BrowserBridgeTest::makeBridge(std::function<bool(quint32)> runsHostProgram)
{
    static int run = 0;
    m_service = QStringLiteral("app.nuvek.BridgeTest%1_%2.BrowserBridge").arg(::getpid()).arg(++run);
    m_bridge = std::make_unique<DBusBrowserBridge>(
        QDBusConnection::sessionBus(), m_clock,
        DBusBrowserBridge::Options{QCoreApplication::applicationFilePath(), m_service, 5.0, std::move(runsHostProgram)});
    QVERIFY(m_bridge->start());
}

void BrowserBridgeTest::cleanup()
{
    m_bridge.reset();
    QDBusConnection::sessionBus().unregisterObject(DBusBrowserBridge::objectPath());
    QDBusConnection::sessionBus().unregisterService(m_service);
}

std::unique_ptr<StandInHost> BrowserBridgeTest::host(bool access)
{
    auto h = std::make_unique<StandInHost>(QStringLiteral("host%1").arg(++m_hosts), m_service, access);
    return h->connected() ? std::move(h) : nullptr;
}

void BrowserBridgeTest::everyHostOfABrowserCounts_data()
{
    QTest::addColumn<bool>("newerLeavesFirst");
    QTest::newRow("the newer host leaves first") << true;
    QTest::newRow("the older host leaves first") << false;
}

// Two profiles of one browser each start a host. While either runs the browser stays connected,
// requests go to the newest host still there, and its extension's access is the browser's.
void BrowserBridgeTest::everyHostOfABrowserCounts()
{
    QFETCH(bool, newerLeavesFirst);
    auto older = host(false);
    auto newer = host(true);
    QVERIFY(older && newer);
    older->attach(QStringLiteral("chromium"));
    QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(false));
    newer->attach(QStringLiteral("chromium"));
    QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(true));

    auto tabs = [this] { return m_bridge->request(BrowserKind::chromium, {{QStringLiteral("op"), QStringLiteral("tabs")}}); };
    auto first = tabs();
    QTRY_COMPARE(newer->requests.size(), 1);
    newer->answer(newer->requests.at(0).value(QLatin1String("id")).toInteger(), QStringLiteral("newer"));
    QCOMPARE(awaitTask(std::move(first)), std::optional<std::optional<QJsonValue>>(QJsonValue(QStringLiteral("newer"))));

    QSignalSpy changed(m_bridge.get(), &BrowserBridge::connectionChanged);
    StandInHost &leaving = newerLeavesFirst ? *newer : *older;
    StandInHost &staying = newerLeavesFirst ? *older : *newer;
    leaving.leave();
    if (newerLeavesFirst) {
        // The older host serves now, with its own extension's access.
        QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(false));
        QVERIFY(!changed.isEmpty());
    } else {
        QTest::qWait(100);
        QCOMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(true));
    }
    QVERIFY(m_bridge->isConnected(BrowserKind::chromium));
    auto second = tabs();
    QTRY_COMPARE(staying.requests.size(), newerLeavesFirst ? 1 : 2);
    staying.answer(staying.requests.last().value(QLatin1String("id")).toInteger(), QStringLiteral("staying"));
    QCOMPARE(awaitTask(std::move(second)), std::optional<std::optional<QJsonValue>>(QJsonValue(QStringLiteral("staying"))));

    // The remaining host's access reports still count.
    staying.reportAccess(!*m_bridge->meetAccess(BrowserKind::chromium));
    QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(newerLeavesFirst));
    staying.leave();
    QTRY_VERIFY(!m_bridge->isConnected(BrowserKind::chromium));
    QCOMPARE(m_bridge->meetAccess(BrowserKind::chromium), std::nullopt);
}

// A request waiting on a host that leaves ends with none at once; one waiting on another host of
// the same browser keeps waiting for its answer, which only that host can give.
void BrowserBridgeTest::aHostsRequestsEndWhenItLeaves()
{
    auto older = host(true);
    auto newer = host(true);
    QVERIFY(older && newer);
    older->attach(QStringLiteral("edge"));
    QTRY_VERIFY(m_bridge->meetAccess(BrowserKind::edge).has_value());
    const QJsonObject tabsRequest{{QStringLiteral("op"), QStringLiteral("tabs")}};
    auto toOlder = m_bridge->request(BrowserKind::edge, tabsRequest);
    QTRY_COMPARE(older->requests.size(), 1);
    newer->attach(QStringLiteral("edge"));
    QTRY_COMPARE(newer->accessAsks, 1);
    auto toNewer = m_bridge->request(BrowserKind::edge, tabsRequest);
    QTRY_COMPARE(newer->requests.size(), 1);

    // An answer from the wrong host does not count.
    older->answer(newer->requests.at(0).value(QLatin1String("id")).toInteger(), QStringLiteral("forged"));
    newer->leave();
    QCOMPARE(awaitTask(std::move(toNewer), 5), std::optional<std::optional<QJsonValue>>(std::optional<QJsonValue>()));
    older->answer(older->requests.at(0).value(QLatin1String("id")).toInteger(), QStringLiteral("older"));
    QCOMPARE(awaitTask(std::move(toOlder), 5), std::optional<std::optional<QJsonValue>>(QJsonValue(QStringLiteral("older"))));
}

// A host whose connection closes after the bus named its process, while the bridge still checks
// that process, is not attached: the browser stays with the host that is still there, which
// serves its requests, and disconnects when that one leaves.
void BrowserBridgeTest::aHostThatLeavesWhileCheckedIsNotAttached()
{
    cleanup();
    makeBridge([this](quint32) {
        if (StandInHost *host = std::exchange(m_leavesWhileChecked, nullptr)) {
            const QString name = host->uniqueName();
            host->leave();
            // The bus announces its leaving before the check ends.
            QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
            for (int i = 0; i < 500 && bus->isServiceRegistered(name).value(); ++i)
                QThread::msleep(10);
            ++m_leftWhileChecked;
        }
        return true;
    });
    auto staying = host(true);
    auto leaving = host(false);
    QVERIFY(staying && leaving);
    staying->attach(QStringLiteral("brave"));
    QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::brave), std::optional<bool>(true));
    m_leavesWhileChecked = leaving.get();
    leaving->attach(QStringLiteral("brave"));
    QTRY_COMPARE(m_leftWhileChecked, 1);

    QTRY_COMPARE(m_bridge->meetAccess(BrowserKind::brave), std::optional<bool>(true));
    auto tabs = m_bridge->request(BrowserKind::brave, {{QStringLiteral("op"), QStringLiteral("tabs")}});
    QTRY_COMPARE(staying->requests.size(), 1);
    staying->answer(staying->requests.at(0).value(QLatin1String("id")).toInteger(), QStringLiteral("staying"));
    QCOMPARE(awaitTask(std::move(tabs), 5), std::optional<std::optional<QJsonValue>>(QJsonValue(QStringLiteral("staying"))));
    staying->leave();
    QTRY_VERIFY(!m_bridge->isConnected(BrowserKind::brave));
}

QTEST_GUILESS_MAIN(BrowserBridgeTest)
#include "BrowserBridgeTest.moc"
