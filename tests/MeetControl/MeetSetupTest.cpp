// The guide's model, its texts, its check and access actions, and the throttled recheck.
#include "Support/AwaitTask.h"
#include "Support/FakeBrowserBridge.h"
#include "Support/ManualClock.h"

#include "MeetControl/MeetSetup.h"
#include "Platform/DefaultsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

struct Rig
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    std::optional<bool> permission;
    bool grant = false;
    int asked = 0;
    std::optional<BrowserWindowFrame> window;
    MeetSetup setup{{bridge, clock, defaults, [this](const QString &) { return permission; },
                     [this](const QString &) -> QCoro::Task<bool> { return request(); }, QStringLiteral("/opt/nuvek/ext"),
                     [this](BrowserKind) { return window; }, {}}};

    QCoro::Task<bool> request()
    {
        ++asked;
        co_return grant;
    }
    int accessRequests() const
    {
        int n = 0;
        for (const auto &[k, r] : bridge.requests)
            n += r.value("op") == "access" ? 1 : 0;
        return n;
    }
};

}

class MeetSetupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guideStepRules();
    void stepTexts_data();
    void stepTexts();
    void check_data();
    void check();
    void checkThatLostItsPhaseChangesNothing();
    void accessActionAsksOnlyWhenUndecided();
    void recheckIsThrottledPerBrowser();
    void guidePanelFollowsTheBrowserWindow();
};

void MeetSetupTest::guideStepRules()
{
    GuideStep guide(false);
    QCOMPARE(guide.stepCount(), 3);
    QCOMPARE(GuideStep(true).lastStep(), 3);
    QSignalSpy value(&guide, &GuideStep::valueChanged);
    QSignalSpy problem(&guide, &GuideStep::problemChanged);
    guide.setProblem(QStringLiteral("x"));
    guide.setProblem(QStringLiteral("x"));
    QCOMPARE(problem.size(), 1);
    // The same value again still clears the problem, without a value change.
    guide.setValue(0);
    QCOMPARE(value.size(), 0);
    QCOMPARE(problem.size(), 2);
    QCOMPARE(guide.problem(), std::nullopt);
    guide.setValue(0);
    QCOMPARE(problem.size(), 2);
    guide.setValue(1);
    QCOMPARE(value.size(), 1);
}

// The guide names the program the user has: Chromium where Google Chrome is not installed.
void MeetSetupTest::stepTexts_data()
{
    QTest::addColumn<QList<BrowserKind>>("installed");
    QTest::addColumn<int>("browser");
    QTest::addColumn<bool>("askAccess");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("detail");

    const QString typeIt = QStringLiteral("Type it in the address bar and press **Enter**.");
    const QList<BrowserKind> all{BrowserKind::chrome, BrowserKind::chromium, BrowserKind::edge, BrowserKind::brave};
    QTest::newRow("Chrome, 0") << all << int(MeetBrowser::chrome) << false << 0
                               << "In Chrome, open **chrome://extensions**." << typeIt;
    QTest::newRow("Chromium, 0") << QList<BrowserKind>{BrowserKind::chromium} << int(MeetBrowser::chrome) << false << 0
                                 << "In Chromium, open **chrome://extensions**." << typeIt;
    QTest::newRow("Edge, 0") << all << int(MeetBrowser::edge) << false << 0 << "In Edge, open **edge://extensions**."
                             << typeIt;
    QTest::newRow("Brave, 0") << all << int(MeetBrowser::brave) << false << 0 << "In Brave, open **brave://extensions**."
                              << typeIt;
    QTest::newRow("Edge, 1") << all << int(MeetBrowser::edge) << false << 1 << "Turn on **Developer mode** at the top right."
                             << "New buttons show at the top left.";
    QTest::newRow("Edge, 2") << all << int(MeetBrowser::edge) << true << 2
                             << "Click **Load unpacked**, then choose the **browser-extension** folder."
                             << "It is in /opt/nuvek/ext.";
    QTest::newRow("access step") << all << int(MeetBrowser::chrome) << true << 3
                                 << "Make sure **Nuvek call controls** is switched on."
                                 << "Then click **Check** to test it in your call tab.";
}

void MeetSetupTest::stepTexts()
{
    QFETCH(QList<BrowserKind>, installed);
    QFETCH(int, browser);
    QFETCH(bool, askAccess);
    QFETCH(int, value);
    QFETCH(QString, instruction);
    QFETCH(QString, detail);
    Rig rig;
    rig.bridge.installedKinds = installed;
    GuideStep guide(askAccess);
    guide.setValue(value);
    QCOMPARE(rig.setup.stepText(MeetBrowser(browser), guide), (MeetSetup::StepText{instruction, detail}));
}

// `running`: a process of the browser runs (one whose extension is connected always does).
void MeetSetupTest::check_data()
{
    QTest::addColumn<std::optional<bool>>("permission");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<std::optional<bool>>("access");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("opensExtensions");

    const auto done = int(GuideStep::Phase::done);
    const auto steps = int(GuideStep::Phase::steps);
    const std::optional<bool> undecided;
    const QString unreachable = QStringLiteral("Nuvek cannot reach its extension in Chromium.");
    const QString openCall = QStringLiteral("Open your call again, then click Check.");
    QTest::newRow("works") << std::optional<bool>(true) << true << true << std::optional<bool>(true) << false << done << 1
                           << QString() << false;
    QTest::newRow("no access to the Meet host") << std::optional<bool>(true) << true << true << std::optional<bool>(false)
                                                << false << steps << 2
                                                << "The extension in Chromium has no access to meet.google.com." << false;
    QTest::newRow("no call tab open") << std::optional<bool>(true) << true << false << undecided << false << steps << 1
                                      << openCall << false;
    QTest::newRow("refused") << std::optional<bool>(false) << true << true << std::optional<bool>(false) << false << steps
                             << 1 << unreachable << true;
    QTest::newRow("undecided, no extension answers") << undecided << true << false << undecided << false << steps << 1
                                                     << unreachable << true;
    QTest::newRow("undecided, then granted") << undecided << true << true << std::optional<bool>(true) << true << done << 1
                                             << QString() << false;
    // No process of the browser: nothing is asked and nothing started, whatever was found before.
    QTest::newRow("not running, allowed before") << std::optional<bool>(true) << false << false << undecided << false
                                                 << steps << 1 << openCall << false;
    QTest::newRow("not running, undecided") << undecided << false << false << undecided << true << steps << 1 << openCall
                                            << false;
    QTest::newRow("not running, refused before") << std::optional<bool>(false) << false << false << undecided << false
                                                 << steps << 1 << openCall << false;
}

void MeetSetupTest::check()
{
    QFETCH(std::optional<bool>, permission);
    QFETCH(bool, running);
    QFETCH(bool, connected);
    QFETCH(std::optional<bool>, access);
    QFETCH(bool, grant);
    QFETCH(int, phase);
    QFETCH(int, value);
    QFETCH(QString, problem);
    QFETCH(bool, opensExtensions);
    Rig rig;
    rig.permission = permission;
    rig.grant = grant;
    if (running)
        rig.bridge.running.insert(BrowserKind::chromium);
    if (connected) {
        rig.bridge.connectBrowser(BrowserKind::chromium, access);
        rig.bridge.answer = [&](BrowserKind, const QJsonObject &) -> std::optional<QJsonValue> {
            return access ? std::optional<QJsonValue>(*access) : std::nullopt;
        };
    }
    GuideStep guide(false);
    guide.setValue(1);
    auto task = rig.setup.checkCallControls(MeetBrowser::chrome, &guide);
    // The checking page shows for at least 0.8 s, however quickly the answer came.
    QCOMPARE(guide.phase(), GuideStep::Phase::checking);
    QCOMPARE(guide.problem(), std::nullopt);
    rig.clock.advance(0.79);
    QCOMPARE(guide.phase(), GuideStep::Phase::checking);
    if (grant && running)
        rig.permission = true; // what the request found out
    rig.clock.advance(0.01);
    QVERIFY(task.isReady());
    if (!running)
        QCOMPARE(rig.asked, 0);
    QCOMPARE(int(guide.phase()), phase);
    QCOMPARE(guide.value(), value);
    QCOMPARE(guide.problem().value_or(QString()), problem);
    QCOMPARE(rig.defaults.objectForKey(MeetSetup::flagKey(MeetBrowser::chrome)).toBool(), phase == int(GuideStep::Phase::done));
    QCOMPARE(!rig.bridge.launches.isEmpty(), opensExtensions);
    if (opensExtensions)
        QCOMPARE(rig.bridge.launches.at(0).second, QStringList{QStringLiteral("chrome://extensions")});
}

void MeetSetupTest::checkThatLostItsPhaseChangesNothing()
{
    Rig rig;
    rig.permission = true;
    rig.bridge.running.insert(BrowserKind::edge);
    GuideStep guide(false);
    auto task = rig.setup.checkCallControls(MeetBrowser::edge, &guide);
    guide.setPhase(GuideStep::Phase::steps);
    guide.setValue(1);
    rig.clock.advance(1);
    QCOMPARE(guide.phase(), GuideStep::Phase::steps);
    QCOMPARE(guide.problem(), std::nullopt);
}

void MeetSetupTest::accessActionAsksOnlyWhenUndecided()
{
    Rig rig;
    GuideStep guide(true);
    for (bool decided : {true, false}) {
        rig.permission = decided;
        QVERIFY(awaitTask(rig.setup.allowAccess(MeetBrowser::brave, &guide)));
    }
    QCOMPARE(rig.asked, 0);
    QCOMPARE(guide.problem(), std::nullopt);
    rig.permission = std::nullopt;
    QVERIFY(awaitTask(rig.setup.allowAccess(MeetBrowser::brave, &guide)));
    QCOMPARE(rig.asked, 1);
    QCOMPARE(guide.problem(), QStringLiteral("Nuvek cannot reach its extension in Brave."));
}

void MeetSetupTest::recheckIsThrottledPerBrowser()
{
    Rig rig;
    rig.permission = true;
    rig.bridge.connectBrowser(BrowserKind::chromium, true);
    rig.bridge.answer = [](BrowserKind, const QJsonObject &) -> std::optional<QJsonValue> { return true; };
    // The first query answers what is stored (nothing) and starts a check that stores true.
    QCOMPARE(rig.setup.recheckScripting(MeetBrowser::chrome), std::nullopt);
    QCOMPARE(rig.accessRequests(), 1);
    QCOMPARE(rig.setup.recheckScripting(MeetBrowser::chrome), std::optional<bool>(true));
    // Queries 1 s apart: 3 s after a start is not enough, the gap must exceed it.
    for (int second = 1; second <= 8; ++second) {
        rig.clock.advance(1);
        rig.setup.recheckScripting(MeetBrowser::chrome);
    }
    QCOMPARE(rig.accessRequests(), 3); // at 0, 4 and 8 s
    // The extension loses its access: the next check stores false.
    rig.bridge.answer = [](BrowserKind, const QJsonObject &) -> std::optional<QJsonValue> { return false; };
    rig.clock.advance(3.5);
    rig.setup.recheckScripting(MeetBrowser::chrome);
    QCOMPARE(rig.setup.recheckScripting(MeetBrowser::chrome), std::optional<bool>(false));
    // Without access granted, nothing is checked and the stored value stands.
    rig.permission = std::nullopt;
    rig.clock.advance(10);
    QCOMPARE(rig.setup.recheckScripting(MeetBrowser::chrome), std::optional<bool>(false));
    QCOMPARE(rig.accessRequests(), 4);
}

// The panel docks beside the browser's window once it kept still for a pass, keeps its side while
// that window moves, goes home when it goes, and chooses the side afresh for the next window.
void MeetSetupTest::guidePanelFollowsTheBrowserWindow()
{
    Rig rig;
    rig.bridge.running.insert(BrowserKind::chromium);
    auto flow = rig.setup.showGuide(MeetBrowser::chrome);
    QWidget *panel = rig.setup.currentPanel();
    QVERIFY(panel);
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    const QPoint home = panel->pos();
    const int w = panel->width();
    // Just room for the panel on the window's right.
    const QRect first(area.right() + 1 - 20 - w - 12 - 200, area.top() + 150, 200, 300);
    const QRect settled = first.translated(50, 2);
    QVERIFY(settled.right() + 1 + 12 + w > area.right() + 1);

    rig.window = BrowserWindowFrame{1, first};
    rig.clock.advance(0.5);
    QCOMPARE(panel->pos(), home); // seen once: it may still be moving
    rig.clock.advance(0.5);
    QCOMPARE(panel->pos(), QPoint(first.right() + 1 + 12, first.top()));
    rig.window->frame = settled;
    rig.clock.advance(1.0);
    QCOMPARE(panel->pos(), QPoint(settled.right() + 1 + 12, settled.top()));

    rig.window.reset();
    rig.clock.advance(0.5);
    QCOMPARE(panel->pos(), home);
    rig.window = BrowserWindowFrame{1, settled};
    rig.clock.advance(1.0);
    QCOMPARE(panel->pos(), QPoint(std::max(settled.left() - 12 - w, area.left()), settled.top()));

    panel->hide();
    rig.clock.advance(0.5);
    QVERIFY(!rig.setup.currentPanel());
}

QTEST_MAIN(MeetSetupTest)
#include "MeetSetupTest.moc"
