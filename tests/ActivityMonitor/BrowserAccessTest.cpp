// Browser access over the bridge: the remembered permission, the bounded request, the front tab's host.
#include "Support/AwaitTask.h"
#include "Support/FakeBrowserBridge.h"
#include "Support/ManualClock.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QJsonArray>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
QCoro::Task<> requestInto(BrowserAccess &access, QString id, std::optional<bool> &result)
{
    result = co_await access.requestPermission(id);
}
}

class BrowserAccessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permissionIsRememberedWhileTheBrowserRuns();
    void requestLooksABoundedNumberOfTimes();
    void requestAnswersOnceTheExtensionConnects();
    void frontTabHost_data();
    void frontTabHost();
    void installedBrowsers();
    void runningBrowsersFromOnePass();
    void runningBrowsersFromNewProcesses();
    void launchersFollowThePathFolders();
};

void BrowserAccessTest::permissionIsRememberedWhileTheBrowserRuns()
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    BrowserAccess access(&bridge, defaults, clock);
    const QString chrome = QStringLiteral("com.google.Chrome");
    // Not running, never seen: none, nothing written.
    QCOMPARE(access.permission(chrome), std::nullopt);
    QVERIFY(!defaults.objectForKey("browserAccess.com.google.Chrome").isValid());
    // Chromium stands in for Chrome here (Chrome is not installed).
    bridge.connectBrowser(BrowserKind::chromium, true);
    QCOMPARE(access.permission(chrome), std::optional<bool>(true));
    QCOMPARE(defaults.objectForKey("browserAccess.com.google.Chrome"), QVariant(true));
    // Closed: the remembered answer stands in.
    bridge.disconnectBrowser(BrowserKind::chromium);
    QCOMPARE(access.permission(chrome), std::optional<bool>(true));
    // Running without the extension answering: undetermined, and the remembered value goes.
    bridge.running.insert(BrowserKind::chromium);
    QCOMPARE(access.permission(chrome), std::nullopt);
    QVERIFY(!defaults.objectForKey("browserAccess.com.google.Chrome").isValid());
    bridge.connectBrowser(BrowserKind::chromium, false);
    QCOMPARE(access.permission(chrome), std::optional<bool>(false));
    // Without a bridge (the settings instance) only memory answers.
    BrowserAccess memoryOnly(nullptr, defaults, clock);
    QCOMPARE(memoryOnly.permission(chrome), std::optional<bool>(false));
    QCOMPARE(memoryOnly.permission(QStringLiteral("com.apple.Safari")), std::nullopt);
}

void BrowserAccessTest::requestLooksABoundedNumberOfTimes()
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    bridge.installedKinds = {BrowserKind::edge};
    BrowserAccess access(&bridge, defaults, clock);
    std::optional<bool> result;
    auto task = requestInto(access, QStringLiteral("com.microsoft.edgemac"), result);
    // The browser is started (it did not run), then looked at six times, 1 s apart.
    QCOMPARE(bridge.launches.size(), 1);
    QCOMPARE(bridge.launches.at(0).first, BrowserKind::edge);
    clock.advance(5.9);
    QCOMPARE(result, std::nullopt);
    clock.advance(0.1);
    QCOMPARE(result, std::optional<bool>(false));
    QCOMPARE(clock.pending(), 0); // nothing keeps trying
}

void BrowserAccessTest::requestAnswersOnceTheExtensionConnects()
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    bridge.running.insert(BrowserKind::brave);
    BrowserAccess access(&bridge, defaults, clock);
    std::optional<bool> result;
    auto task = requestInto(access, QStringLiteral("com.brave.Browser"), result);
    QVERIFY(bridge.launches.isEmpty()); // already running
    clock.advance(2.5);
    bridge.connectBrowser(BrowserKind::brave, true);
    clock.advance(0.5);
    QCOMPARE(result, std::optional<bool>(true));
}

void BrowserAccessTest::frontTabHost_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("incognito");
    QTest::addColumn<std::optional<QString>>("host");
    QTest::newRow("www dropped") << "https://www.example.com/a" << false << std::optional<QString>("example.com");
    QTest::newRow("only once") << "https://www.www.example.com/" << false << std::optional<QString>("www.example.com");
    QTest::newRow("no prefix") << "https://docs.example.com/x?y" << false << std::optional<QString>("docs.example.com");
    QTest::newRow("private window") << "https://example.com/" << true << std::optional<QString>();
    QTest::newRow("no host") << "about:blank" << false << std::optional<QString>();
    QTest::newRow("only www.") << "https://www./" << false << std::optional<QString>();
}

void BrowserAccessTest::frontTabHost()
{
    QFETCH(QString, url);
    QFETCH(bool, incognito);
    QFETCH(std::optional<QString>, host);
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    bridge.connectBrowser(BrowserKind::chromium);
    const QJsonArray tabs{
        QJsonObject{{"id", 1}, {"window", 1}, {"index", 0}, {"url", "https://background.test/"}, {"active", true}, {"focused", false}},
        QJsonObject{{"id", 2}, {"window", 2}, {"index", 0}, {"url", "https://inactive.test/"}, {"active", false}, {"focused", true}},
        QJsonObject{{"id", 3}, {"window", 2}, {"index", 1}, {"url", url}, {"active", true}, {"focused", true}, {"incognito", incognito}},
    };
    bridge.answer = [tabs](BrowserKind, const QJsonObject &) -> std::optional<QJsonValue> { return tabs; };
    BrowserAccess access(&bridge, defaults, clock);
    QCOMPARE(awaitTask(access.host(QStringLiteral("com.google.Chrome"))), std::optional<std::optional<QString>>(host));
}

void BrowserAccessTest::installedBrowsers()
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    bridge.installedKinds = {BrowserKind::chrome, BrowserKind::chromium, BrowserKind::brave};
    BrowserAccess access(&bridge, defaults, clock);
    QStringList names;
    for (const auto &b : access.installedBrowsers())
        names << b.bundleId + "=" + b.name;
    QCOMPARE(names, (QStringList{"com.brave.Browser=Brave Browser", "com.google.Chrome=Google Chrome"}));
    bridge.installedKinds = {};
    QVERIFY(access.installedBrowsers().isEmpty());
}

// Processes as /proc shows them: a browser's program file names the browser (also one replaced
// by an update), other programs and unreadable entries count for nothing.
void BrowserAccessTest::runningBrowsersFromOnePass()
{
    QTemporaryDir proc;
    const auto process = [&proc](const QString &pid, const QString &exe) {
        QVERIFY(QDir(proc.path()).mkpath(pid));
        if (!exe.isEmpty())
            QVERIFY(QFile::link(exe, proc.filePath(pid + "/exe")));
    };
    process("101", "/usr/lib/chromium/chromium");
    process("102", "/usr/lib/chromium/chromium");
    process("230", "/opt/brave.com/brave/brave (deleted)");
    process("300", "/usr/bin/bash");
    process("301", QString()); // another user's process: no link to read
    process("self", "/opt/google/chrome/chrome");
    QCOMPARE(BrowserProcesses::runningKinds(proc.path()), (QSet<BrowserKind>{BrowserKind::chromium, BrowserKind::brave}));
    QList<qint64> chromium = BrowserProcesses::processIds(BrowserKind::chromium, proc.path());
    std::sort(chromium.begin(), chromium.end());
    QCOMPARE(chromium, (QList<qint64>{101, 102}));
    QVERIFY(BrowserProcesses::processIds(BrowserKind::edge, proc.path()).isEmpty());
}

namespace {
// A /proc of processes and a loadavg naming the newest id.
struct FakeProc
{
    QTemporaryDir dir;
    void process(qint64 pid, const QString &exe)
    {
        QDir(dir.path()).mkpath(QString::number(pid));
        const QString link = dir.filePath(QString::number(pid) + "/exe");
        QFile::remove(link);
        QFile::link(exe, link);
    }
    void end(qint64 pid) { QDir(dir.filePath(QString::number(pid))).removeRecursively(); }
    void newest(qint64 pid)
    {
        QFile f(dir.filePath("loadavg"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("0.52 0.40 0.31 2/613 " + QByteArray::number(pid) + "\n");
    }
};
const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
const QString brave = QStringLiteral("/opt/brave.com/brave/brave");
const QString bash = QStringLiteral("/usr/bin/bash");
}

// After a first pass, checks look at the processes created since and at one known process per
// browser; what they answer is what a pass over every process would.
void BrowserAccessTest::runningBrowsersFromNewProcesses()
{
    using Kinds = QSet<BrowserKind>;
    FakeProc proc;
    proc.process(101, chromium);
    proc.process(102, chromium);
    proc.process(300, bash);
    proc.newest(300);
    BrowserProcesses::RunningBrowsers running(proc.dir.path());
    QCOMPARE(running.check(), Kinds{BrowserKind::chromium});

    // A browser started since, among other new processes.
    proc.process(305, brave);
    proc.process(306, bash);
    proc.newest(310);
    QCOMPARE(running.check(), (Kinds{BrowserKind::chromium, BrowserKind::brave}));
    // One of two processes ends: the browser still runs.
    proc.end(101);
    QCOMPARE(running.check(), (Kinds{BrowserKind::chromium, BrowserKind::brave}));
    // An id given to another program is no longer the browser.
    proc.process(305, bash);
    QCOMPARE(running.check(), Kinds{BrowserKind::chromium});

    // A process read while it was a launcher script now runs the browser, which started nothing
    // yet: when the browser's last known process ends, every process is read again.
    proc.process(306, chromium);
    proc.end(102);
    QCOMPARE(running.check(), Kinds{BrowserKind::chromium});
    proc.end(306);
    QCOMPARE(running.check(), Kinds{});

    // Ids that wrapped round, or more new ids than are worth reading one by one.
    proc.process(40, brave);
    proc.newest(50);
    QCOMPARE(running.check(), Kinds{BrowserKind::brave});
    proc.process(3000, chromium);
    proc.newest(50 + BrowserProcesses::RunningBrowsers::maxNewIds + 1);
    QCOMPARE(running.check(), (Kinds{BrowserKind::chromium, BrowserKind::brave}));
    // Without loadavg every check reads every process.
    QVERIFY(QFile::remove(proc.dir.filePath("loadavg")));
    proc.end(3000);
    proc.process(20, QStringLiteral("/usr/bin/microsoft-edge"));
    QCOMPARE(running.check(), (Kinds{BrowserKind::edge, BrowserKind::brave}));
}

// The launchers are searched once and again only when a PATH folder, a launcher found or PATH
// itself changes.
void BrowserAccessTest::launchersFollowThePathFolders()
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(first.path() + ":" + second.path()));
    auto program = [](const QString &path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    };
    BrowserProcesses::LauncherCache launchers;
    QCOMPARE(launchers.installed(), QList<BrowserKind>{});
    program(second.filePath("brave-browser"));
    QCOMPARE(launchers.installed(), QList<BrowserKind>{BrowserKind::brave});
    QCOMPARE(launchers.find(BrowserKind::brave), second.filePath("brave-browser"));
    // The first folder comes first.
    program(first.filePath("brave-browser"));
    QCOMPARE(launchers.find(BrowserKind::brave), first.filePath("brave-browser"));
    QVERIFY(QFile::remove(first.filePath("brave-browser")));
    QVERIFY(QFile::remove(second.filePath("brave-browser")));
    QCOMPARE(launchers.installed(), QList<BrowserKind>{});
    program(second.filePath("chromium"));
    qputenv("PATH", QFile::encodeName(first.path()));
    QCOMPARE(launchers.installed(), QList<BrowserKind>{});
    qputenv("PATH", savedPath);
}

QTEST_GUILESS_MAIN(BrowserAccessTest)
#include "BrowserAccessTest.moc"
