// The activity monitor as the launch wires it: made once the onboarding is done, over the store,
// the launch's sources (fakes here) and the screen-time cards; the settings' history deletion
// resets its open interval; the away check reads the same idle source.
#include "WiringRig.h"

#include "ActivityMonitor/ActivityMonitor.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/SettingsActions.h"
#include "SessionStore/LocalStore.h"
#include "TimerFeature/AwayCheck.h"

#include <QTest>

namespace {
const FrontApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4001};
const FrontApplication mail{QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), 4002};
const FrontApplication notch{QStringLiteral("app.nuvek.Nuvek"), QStringLiteral("Nuvek"), 4003};

// What the store holds for today.
QList<ActivityInterval> stored(WiringRig &rig)
{
    return rig.delegate->storeObject()->activity().intervals(rig.clock.now());
}
}

class AppActivityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qunsetenv("DISPLAY"); }
    void startsOnceOnboarded_data();
    void startsOnceOnboarded();
    void recordsAndForgetsDeletedHistory();
    void awayCheckReadsTheIdleSource();
};

void AppActivityTest::startsOnceOnboarded_data()
{
    QTest::addColumn<bool>("doneBeforeLaunch");
    QTest::newRow("done before the launch") << true;
    QTest::newRow("finished during the run") << false;
}

void AppActivityTest::startsOnceOnboarded()
{
    QFETCH(bool, doneBeforeLaunch);
    WiringRig rig(doneBeforeLaunch);
    AppDelegate &delegate = *rig.delegate;
    ScreenTimeSource &screenTime = *delegate.screenTimeObject();
    if (!doneBeforeLaunch) {
        // Nothing is recorded before the onboarding is finished.
        QVERIFY(!delegate.activityObject());
        QVERIFY(!screenTime.activity());
        delegate.firstRunObject()->finishOnboarding();
    }
    ActivityMonitor *monitor = delegate.activityObject();
    QVERIFY(monitor);
    // The screen-time cards read it, and it follows the application in front.
    QCOMPARE(screenTime.activity(), monitor);
    QVERIFY(monitor->current());
    QCOMPARE(monitor->current()->key, editor.id);
    // Made once per run.
    delegate.firstRunObject()->finishOnboarding();
    QCOMPARE(delegate.activityObject(), monitor);
}

void AppActivityTest::recordsAndForgetsDeletedHistory()
{
    WiringRig rig(true);
    ActivityMonitor &monitor = *rig.delegate->activityObject();
    const QDateTime opened = rig.clock.now();

    // A switch stores the interval of the application before it; the notch itself is not one.
    rig.clock.advance(120);
    rig.front.activate(notch);
    QVERIFY(stored(rig).isEmpty());
    rig.front.activate(mail);
    QCOMPARE(stored(rig).size(), 1);
    QCOMPARE(stored(rig).at(0).key, editor.id);
    QCOMPARE(stored(rig).at(0).label, editor.name);
    QCOMPARE(stored(rig).at(0).start, opened);
    QCOMPARE(stored(rig).at(0).end, rig.clock.now());

    // Deleting the history from the settings: the open interval, begun before it, is dropped and
    // a fresh one opens at the deletion, so nothing from before it comes back.
    rig.clock.advance(60);
    const QDateTime cleared = rig.clock.now();
    rig.delegate->settingsActionsObject()->handleSettingsAction(SettingsMessageKind::deleteScreenTime, std::nullopt);
    QVERIFY(stored(rig).isEmpty());
    QVERIFY(monitor.current());
    QCOMPARE(monitor.current()->key, mail.id);
    QCOMPARE(monitor.current()->start, cleared);
    rig.clock.advance(30);
    rig.front.activate(editor);
    QCOMPARE(stored(rig).size(), 1);
    QCOMPARE(stored(rig).at(0).key, mail.id);
    QCOMPARE(stored(rig).at(0).start, cleared);
}

void AppActivityTest::awayCheckReadsTheIdleSource()
{
    WiringRig rig(false);
    // The away check asks about idle time the launch's idle source reports, before any monitor.
    QVERIFY(!rig.delegate->activityObject());
    rig.delegate->storeObject()->sessions().start(SessionDraft{});
    rig.clock.advance(400 - AwayCheck::pollInterval);
    rig.idle.idle = 400;
    rig.clock.advance(AwayCheck::pollInterval);
    QVERIFY(!rig.delegate->awayCheckObject()->away());
    rig.idle.input();
    rig.clock.advance(AwayCheck::pollInterval);
    QVERIFY(rig.delegate->awayCheckObject()->away());
}

QTEST_MAIN(AppActivityTest)
#include "AppActivityTest.moc"
