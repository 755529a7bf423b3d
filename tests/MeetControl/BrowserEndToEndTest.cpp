// Call control end to end: Debian's chromium with the Nuvek extension loaded, its native host
// started by the browser from the manifest in a temporary profile, and a stand-in Meet page
// served over https on loopback. The browser resolves the Meet host to the stand-in and every
// other host to nothing, and its background traffic is switched off.
#include "Support/AwaitTask.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "MeetControl/MeetController.h"
#include "Platform/DBusBrowserBridge.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NativeHostManifest.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString code = QStringLiteral("abc-defg-hij");
const QString callUrl = QStringLiteral("https://meet.google.com/abc-defg-hij");
const QString decoyUrl = QStringLiteral("https://meet.google.com/landing?next=abc-defg-hij");
const QString signInUrl = QStringLiteral("https://meet.google.com/o/oauth2/auth?client_id=e2e-client.apps");
}

class BrowserEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsTheFrontTabsHost();
    void findsTheCallWithItsState();
    void mutesAndTurnsOffTheCamera();
    void leavesByClosingOnlyTheCallsTab();
    void closesTheSignInTab();
    void cleanupTestCase();

private:
    QList<QString> tabUrls();
    QList<MeetCall> scan();

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_browser;
    SystemClock m_clock;
    std::unique_ptr<DBusBrowserBridge> m_bridge;
};

void BrowserEndToEndTest::initTestCase()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("chromium or python3 is not installed (scripts/bootstrap.sh installs them)");
    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.path();

    // A throw-away certificate for the stand-in Meet host.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=meet.google.com",
                                              "-addext", "subjectAltName=DNS:meet.google.com", "-days", "1", "-keyout",
                                              dir + "/key.pem", "-out", dir + "/cert.pem"});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    m_server.start(QStringLiteral("python3"), {QStringLiteral(STANDIN_SCRIPT), dir + "/cert.pem", dir + "/key.pem", dir + "/port"});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + "/port") && QFile(dir + "/port").size() > 0, 10000);
    QFile portFile(dir + "/port");
    QVERIFY(portFile.open(QIODevice::ReadOnly));
    const QString port = QString::fromLatin1(portFile.readAll()).trimmed();

    // The application's end of the bridge, and the host's manifest where the browser looks.
    m_bridge = std::make_unique<DBusBrowserBridge>(QDBusConnection::sessionBus(), m_clock,
                                                   DBusBrowserBridge::Options{QStringLiteral(BROWSER_HOST_PROGRAM)});
    QVERIFY(m_bridge->start());
    QVERIFY(NativeHostManifest::installInto(dir + "/profile", QStringLiteral(BROWSER_HOST_PROGRAM)));

    m_browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_browser.setStandardOutputFile(QProcess::nullDevice());
    m_browser.start(chromium, {
        "--no-sandbox", // the tests run as root in a container
        "--user-data-dir=" + dir + "/profile",
        "--load-extension=" + QStringLiteral(EXTENSION_FOLDER),
        "--disable-features=DisableLoadExtensionCommandLineSwitch",
        "--host-resolver-rules=MAP meet.google.com:443 127.0.0.1:" + port + ", MAP * ~NOTFOUND",
        "--ignore-certificate-errors",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-default-apps", "--no-first-run", "--no-default-browser-check", "--password-store=basic",
        "--disable-gpu", "--log-level=3",
        callUrl, decoyUrl, signInUrl,
    });
    QVERIFY(m_browser.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->isConnected(BrowserKind::chromium), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->meetAccess(BrowserKind::chromium), std::optional<bool>(true), 10000);
    // All three pages are open.
    QTRY_COMPARE_WITH_TIMEOUT(tabUrls().size(), 3, 20000);
}

QList<QString> BrowserEndToEndTest::tabUrls()
{
    MeetController meet(*m_bridge);
    const auto tabs = awaitTask(meet.tabs(BrowserKind::chromium));
    QList<QString> urls;
    if (tabs)
        for (const auto &t : *tabs)
            urls << t.url;
    return urls;
}

QList<MeetCall> BrowserEndToEndTest::scan()
{
    MeetController meet(*m_bridge);
    return awaitTask(meet.scanMeetTabs({MeetBrowser::chrome})).value_or(QList<MeetCall>{});
}

void BrowserEndToEndTest::readsTheFrontTabsHost()
{
    DefaultsStore defaults{QString()};
    BrowserAccess access(m_bridge.get(), defaults, m_clock);
    QCOMPARE(access.permission(QStringLiteral("com.google.Chrome")), std::optional<bool>(true));
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(access.host(QStringLiteral("com.google.Chrome"))),
                              std::optional<std::optional<QString>>(QStringLiteral("meet.google.com")), 10000);
}

void BrowserEndToEndTest::findsTheCallWithItsState()
{
    // The pages load a moment after their tabs open (until then the script cannot run there);
    // the decoy and the sign-in page are no calls.
    QList<MeetCall> calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls = scan()).size() == 1 && !calls.at(0).isScriptingOff, 15000);
    const MeetCall call = calls.at(0);
    QCOMPARE(call.code, code);
    QCOMPARE(call.isMicMuted, std::optional<bool>(false));
    QCOMPARE(call.isCameraOff, std::optional<bool>(false));
    QVERIFY(!call.isScriptingOff);
}

void BrowserEndToEndTest::mutesAndTurnsOffTheCamera()
{
    MeetController meet(*m_bridge);
    QVERIFY(awaitTask(meet.perform(MeetAction::toggleMute, scan().value(0))));
    QTRY_COMPARE_WITH_TIMEOUT(scan().value(0).isMicMuted, std::optional<bool>(true), 5000);
    QCOMPARE(scan().value(0).isCameraOff, std::optional<bool>(false));
    QVERIFY(awaitTask(meet.perform(MeetAction::toggleCamera, scan().value(0))));
    QTRY_COMPARE_WITH_TIMEOUT(scan().value(0).isCameraOff, std::optional<bool>(true), 5000);
}

void BrowserEndToEndTest::leavesByClosingOnlyTheCallsTab()
{
    MeetController meet(*m_bridge);
    QVERIFY(awaitTask(meet.perform(MeetAction::leave, scan().value(0))));
    QTRY_VERIFY_WITH_TIMEOUT(!tabUrls().contains(callUrl), 5000);
    QVERIFY(tabUrls().contains(decoyUrl));
    QVERIFY(scan().isEmpty());
}

void BrowserEndToEndTest::closesTheSignInTab()
{
    MeetController meet(*m_bridge);
    QCOMPARE(awaitTask(meet.closeTabsContaining(BrowserKind::chromium, QStringLiteral("e2e-client.apps"))), std::optional<int>(1));
    QTRY_VERIFY_WITH_TIMEOUT(!tabUrls().contains(signInUrl), 5000);
    QCOMPARE(tabUrls(), QList<QString>{decoyUrl});
}

void BrowserEndToEndTest::cleanupTestCase()
{
    for (QProcess *p : {&m_browser, &m_server}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    m_bridge.reset();
}

QTEST_GUILESS_MAIN(BrowserEndToEndTest)
#include "BrowserEndToEndTest.moc"
