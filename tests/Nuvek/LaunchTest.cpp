// The notch instance's launch, in process: the order of its steps, both first-run branches, the
// debounced reload, the settings instance's actions during the launch, a quit or teardown during
// it, and a store that cannot open. Each test runs in temporary XDG folders.
#include "AppTestDoubles.h"
#include "Support/CapturedMessages.h"
#include "Support/FakeBrowserBridge.h"
#include "Support/FakeInstanceRegistry.h"
#include "Support/ManualClock.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "MeetControl/MeetSetup.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/SettingsActions.h"
#include "Nuvek/SettingsCopy.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/ReportClient.h"
#include "Support/AwaitTask.h"
#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/OnboardingWindowController.h"
#include "OnboardingFeature/Tour.h"
#include "SettingsFeature/FeedbackWindowController.h"
#include "Nuvek/StatusMenu.h"
#include "NotchShell/NotchDisplays.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/DBusNotificationBus.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SessionStore/LocalStore.h"
#include "TimerFeature/AwayCard.h"
#include "TimerFeature/AwayCheck.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerClosedViews.h"
#include "TimerFeature/TimerFormModel.h"
#include "TimerFeature/TimerSection.h"
#include "DesignSystem/PillButton.h"
#include "Domain/TimeMath.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>

namespace {

// Makes the launch's updater a `T`, and points `made` at it.
template<typename T>
std::function<std::unique_ptr<Updater>()> updaterInto(T *&made)
{
    return [&made] {
        auto updater = std::make_unique<T>();
        made = updater.get();
        return std::unique_ptr<Updater>(std::move(updater));
    };
}

}

class LaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void launchOrder_data();
    void launchOrder();
    void updaterOnlyWithAFeed();
    void burstOfChangesReloadsOnce();
    void actionsDuringTheLaunchAreDoneAtItsEnd_data();
    void actionsDuringTheLaunchAreDoneAtItsEnd();
    void aMessageDuringTheTeardownFindsNoOne();
    void endingDuringTheLaunch_data();
    void endingDuringTheLaunch();
    void actionReleasedAsTheDelegateGoesWaits();
    void quitDuringTheTourStartsAgainAtTheWelcome();
    void feedbackFromTheStatusMenu();
    void workSessionsInTheNotch();
    void sessionLeftRunningShowsWithinTheLaunch();
    // Near the end: it runs and quits the application's event loop.
    void quitWithTheOnboardingWindowOpenStartsAgainAtTheWelcome();
    // Last: it ends the event loop as the application does, which no later test could run in.
    void storeThatCannotOpen();

private:
    struct Recorder
    {
        QStringList steps;
        QList<QPair<QString, QString>> alerts;
    };
    static LaunchEnvironment environment(Recorder &recorder, Clock *clock = nullptr);
    // The notch instance's steps after the closed notch's, once the onboarding was done.
    static QStringList laterSteps();
    // A bound for one wait of a test with many rows: 5 s until the rows that failed have taken a
    // minute in all, then none, so that a fault failing every row fails them all well within
    // the suite's time limit.
    static int rowWait();
    static inline qint64 failedRowsMs = 0;
    QElapsedTimer m_row;
    // With NUVEK_SHOTS_DIR set, saves a picture of each visible notch panel there.
    static void saveShot(const QString &name);
};

LaunchEnvironment LaunchTest::environment(Recorder &recorder, Clock *clock)
{
    LaunchEnvironment environment;
    environment.arguments = {QStringLiteral("nuvek")};
    environment.clock = clock;
    environment.alert = [&recorder](const QString &message, const QString &informative) {
        recorder.alerts.append({message, informative});
    };
    environment.stepDone = [&recorder](const char *step) { recorder.steps << QString::fromLatin1(step); };
    return environment;
}

void LaunchTest::initTestCase()
{
    // The panels are offscreen windows here; the X11 layer must not reach for a real display.
    qunsetenv("DISPLAY");
}

void LaunchTest::launchOrder_data()
{
    QTest::addColumn<bool>("onboardingDone");
    QTest::newRow("first run") << false;
    QTest::newRow("onboarding done") << true;
}

void LaunchTest::launchOrder()
{
    QFETCH(bool, onboardingDone);
    TemporaryHome home;
    if (onboardingDone)
        DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);

    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    delegate.applicationDidFinishLaunching();

    // The closed notch comes first, with only what it reads: its panels are shown, closed and
    // empty, before the event loop turns again.
    QCOMPARE(recorder.steps, (QStringList{"services", "accessory", "store", "preferences", "tour", "screenManager"}));
    QVERIFY(!delegate.hasLaunched());
    QVERIFY(!delegate.statusItemObject());
    QVERIFY(!delegate.calendarObject());
    ScreenManager *screens = delegate.screenManagerObject();
    QVERIFY(screens);
    QVERIFY(!screens->controllers().empty());
    for (const auto &[uuid, controller] : screens->controllers()) {
        QCOMPARE(controller->phase(), NotchPhase::closed);
        QVERIFY(controller->visibleSections().empty());
        QVERIFY(static_cast<NotchPanel *>(controller->surface())->isVisible());
    }

    // The rest follows on the next turns, in the launch's order; no update feed, so no updater.
    QTRY_VERIFY(delegate.hasLaunched());
    QStringList expected{"services", "accessory", "store", "preferences", "tour", "screenManager",
                         "statusMenu", "mainMenu", "statusItem", "calendar", "reports", "messages",
                         "browser", "deviceActivity", "onboarding", "feedback", "meetingAlert", "awayCheck",
                         "meetings", "timer", "onboardedServices", "media", "calls", "previews",
                         "scratchpad", "notchContent", "sections", "firstRun", "endSound"};
    if (!onboardingDone)
        expected.insert(expected.indexOf(QStringLiteral("sections")) + 1, QStringLiteral("welcome"));
    QCOMPARE(recorder.steps, expected);
    // The services that wait for the onboarding start during the launch once it was done.
    QCOMPARE(delegate.onboardedServicesObject()->activityMonitoringStarted(), onboardingDone);
    QCOMPARE(delegate.onboardedServicesObject()->devicesStarted(), onboardingDone);
    QVERIFY(recorder.alerts.isEmpty());
    QVERIFY(QFile::exists(home.dataFolder() + QStringLiteral("/store.sqlite")));

    // One notch per display: a first run opens one of them on the welcome page, the only section
    // offered then; later runs start closed. The onboarding window waits for the tour's end.
    int identified = 0;
    for (QScreen *screen : QGuiApplication::screens())
        identified += ScreenDisplays::displayUUID(screen).has_value() ? 1 : 0;
    QVERIFY(identified > 0);
    QCOMPARE(int(screens->controllers().size()), identified);
    QStringList open;
    for (const auto &[uuid, controller] : screens->controllers()) {
        if (controller->phase() != NotchPhase::closed)
            open << controller->selectedSectionID();
    }
    QCOMPARE(open, onboardingDone ? QStringList() : QStringList{QStringLiteral("welcome")});
    QVERIFY(!delegate.onboardingObject()->window());
    QCOMPARE(delegate.statusMenuObject()->newVersion(), std::nullopt);
    QVERIFY(delegate.calendarObject());
}

void LaunchTest::updaterOnlyWithAFeed()
{
    TemporaryHome home;
    Recorder recorder;
    LaunchEnvironment env = environment(recorder);
    FakeUpdater *made = nullptr;
    env.makeUpdater = updaterInto(made);
    AppDelegate delegate(env);
    QVERIFY(launch(delegate));
    QVERIFY(made);
    QCOMPARE(recorder.steps.indexOf(QStringLiteral("updater")), recorder.steps.indexOf(QStringLiteral("reports")) + 1);

    // The status menu and its dot follow the updater the launch made.
    Q_EMIT made->updateFound(QStringLiteral("2.0"), false);
    QCOMPARE(delegate.statusMenuObject()->newVersion(), std::optional<QString>(QStringLiteral("2.0")));
    QVERIFY(delegate.statusItemObject()->isDotVisible());
}

void LaunchTest::burstOfChangesReloadsOnce()
{
    TemporaryHome home;
    ManualClock clock;
    Recorder recorder;
    AppDelegate delegate(environment(recorder, &clock));
    QVERIFY(launch(delegate));
    UserDefaultsPreferences &preferences = *delegate.preferencesObject();
    // The settings instance writes the shared defaults file.
    DefaultsStore settingsInstance(DefaultsStore::standardFilePath());
    const CapturedMessages log;

    delegate.reloadAfterChange();
    settingsInstance.setValue(QStringLiteral("prefs.noNotchStyle"), QStringLiteral("island"));
    clock.advance(0.1);
    delegate.reloadAfterChange();
    clock.advance(0.1);
    delegate.reloadAfterChange();
    // 0.3 s after the first message nothing was reloaded: each message restarted the wait.
    clock.advance(0.25);
    QCOMPARE(preferences.noNotchStyle(), NoNotchStyle::notch);
    // 0.3 s after the last one the change arrives.
    clock.advance(0.05);
    QCOMPARE(preferences.noNotchStyle(), NoNotchStyle::island);
    // That was the only reload: a later write waits for the next message.
    settingsInstance.setValue(QStringLiteral("prefs.noNotchStyle"), QStringLiteral("hidden"));
    clock.advance(10);
    QCOMPARE(preferences.noNotchStyle(), NoNotchStyle::island);
    delegate.reloadAfterChange();
    clock.advance(0.3);
    QCOMPARE(preferences.noNotchStyle(), NoNotchStyle::hidden);
    // Each settings write ends in a reload: the log tells of it only at the debug level.
    QCOMPARE(log.of(QStringLiteral("app.nuvek.app")).filter(QStringLiteral("reloading")), QStringList());
}

int LaunchTest::rowWait()
{
    return int(std::clamp<qint64>(60000 - failedRowsMs, 0, 5000));
}

void LaunchTest::init()
{
    m_row.start();
}

void LaunchTest::cleanup()
{
    if (QTest::currentTestFailed())
        failedRowsMs += m_row.elapsed();
}

QStringList LaunchTest::laterSteps()
{
    return {"statusMenu", "mainMenu",  "statusItem", "calendar", "reports",  "updater", "messages",
            "browser",    "deviceActivity", "onboarding", "feedback", "meetingAlert", "awayCheck", "meetings",
            "timer",      "onboardedServices", "media", "calls", "previews", "scratchpad", "notchContent",
            "sections",   "firstRun", "endSound"};
}

void LaunchTest::actionsDuringTheLaunchAreDoneAtItsEnd_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentAt");
    using Kind = SettingsMessageKind;
    // Right after the role is claimed (the closed notch's first step), and during each step after.
    const QStringList moments = QStringList{"accessory", "store", "preferences", "tour", "screenManager"} + laterSteps();
    for (const Kind kind : {Kind::tour, Kind::exportData, Kind::checkForUpdates, Kind::feedback, Kind::closeSignInTab,
                            Kind::callControls}) {
        for (const QString &step : moments)
            QTest::addRow("%s at %s", qPrintable(rawValue(kind)), qPrintable(step)) << int(kind) << step;
    }
}

// The settings instance may talk from the moment the notch instance claims its role, while the
// notch's launch goes on over several turns of the event loop: an action it asks for meanwhile
// is done once, with every part it uses, once the launch is over; until then its hand-off file
// waits.
void LaunchTest::actionsDuringTheLaunchAreDoneAtItsEnd()
{
    QFETCH(int, kind);
    QFETCH(QString, sentAt);
    using Kind = SettingsMessageKind;
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    QVERIFY(QDir().mkpath(home.dataFolder()));

    // A settings instance of this program on the same bus.
    FakeInstanceHub instances;
    FakeInstanceRegistry registry(instances);
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    InstanceMessages settings(bus, registry, home.dataFolder());
    const QString actionFile = settings.settingsActionFile();
    const QString chromium = BrowserAccess::bundleIdOf(BrowserKind::chromium);
    const std::optional<QString> argument = Kind(kind) == Kind::callControls ? std::optional(chromium) : std::nullopt;

    Recorder recorder;
    LaunchEnvironment env = environment(recorder);
    FakeUpdater *updater = nullptr;
    env.makeUpdater = updaterInto(updater);
    // Chromium shows Google's sign-in page, in the tab with identifier 7.
    const QString clientID = QStringLiteral("123-abc.apps.googleusercontent.com");
    FakeBrowserBridge *bridge = nullptr;
    env.makeBridge = [&bridge, clientID] {
        auto fake = std::make_unique<FakeBrowserBridge>();
        fake->answer = [clientID](BrowserKind, const QJsonObject &request) -> std::optional<QJsonValue> {
            const QString op = request.value(QLatin1String("op")).toString();
            if (op == QLatin1String("tabs"))
                return QJsonArray{QJsonObject{{"id", 7}, {"window", 1}, {"index", 0},
                                              {"url", "https://accounts.google.com/o/oauth2/v2/auth?client_id=" + clientID}}};
            if (op == QLatin1String("close"))
                return QJsonValue(true);
            return std::nullopt;
        };
        bridge = fake.get();
        return fake;
    };
    env.googleClientID = clientID;
    int exportsAsked = 0;
    env.chooseExportFolder = [&exportsAsked](const QString &, const QString &) -> std::optional<ExportChoice> {
        ++exportsAsked;
        return std::nullopt; // cancelled: nothing is written
    };
    QStringList fileGoneAt;
    env.stepDone = [&](const char *step) {
        const QString name = QString::fromLatin1(step);
        if (recorder.steps.contains(sentAt) && !QFile::exists(actionFile))
            fileGoneAt << name;
        recorder.steps << name;
        if (name == sentAt)
            settings.sendSettingsAction(Kind(kind), argument, false);
        if (name == QLatin1String("browser"))
            bridge->connectBrowser(BrowserKind::chromium); // the extension is there from the start
    };
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();
    QVERIFY(turnEventLoopUntil([&delegate] { return delegate.hasLaunched(); }, rowWait()));
    QVERIFY(recorder.steps.contains(sentAt));
    // Not before: the file waited through every step after it was written.
    QCOMPARE(fileGoneAt, QStringList());

    // Done once the launch is over, and the hand-off file gone.
    QVERIFY(turnEventLoopUntil([&] { return !QFile::exists(actionFile); }, rowWait()));
    const auto closed = [&bridge] {
        return std::count_if(bridge->requests.begin(), bridge->requests.end(), [](const auto &request) {
            return request.second.value(QLatin1String("op")).toString() == QLatin1String("close");
        });
    };
    switch (Kind(kind)) {
    case Kind::tour:
        QTRY_COMPARE_WITH_TIMEOUT(delegate.tourObject()->index(), std::optional<int>(0), rowWait());
        break;
    case Kind::exportData:
        QTRY_COMPARE_WITH_TIMEOUT(exportsAsked, 1, rowWait());
        break;
    case Kind::checkForUpdates:
        QTRY_COMPARE_WITH_TIMEOUT(updater->checks, 1, rowWait());
        break;
    case Kind::feedback:
        QTRY_VERIFY_WITH_TIMEOUT(delegate.feedbackObject()->window() && delegate.feedbackObject()->window()->isVisible(), rowWait());
        break;
    case Kind::closeSignInTab:
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 1, rowWait());
        break;
    case Kind::callControls:
        QTRY_VERIFY_WITH_TIMEOUT(delegate.liveServicesObject()->setup->currentPanel(), rowWait());
        break;
    default:
        QFAIL("no check for this kind");
    }
}

// The event loop may turn while the delegate takes its parts apart (a part that waits for
// something as it ends): a message of the settings instance that arrives then finds no one
// listening, neither the half-gone settings actions nor anything else, and its hand-off file
// stays for the next notch instance.
void LaunchTest::aMessageDuringTheTeardownFindsNoOne()
{
    // The updater ends last but one, after the settings actions.
    struct EndingUpdater final : Updater
    {
        void checkForUpdates() override {}
        ~EndingUpdater() override { atEnd(); }
        std::function<void()> atEnd = [] {};
    };
    TemporaryHome home;
    FakeInstanceHub instances;
    FakeInstanceRegistry registry(instances);
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    InstanceMessages settings(bus, registry, home.dataFolder());
    Recorder recorder;
    LaunchEnvironment env = environment(recorder);
    int exportsAsked = 0;
    env.chooseExportFolder = [&exportsAsked](const QString &, const QString &) -> std::optional<ExportChoice> {
        ++exportsAsked;
        return std::nullopt;
    };
    EndingUpdater *updater = nullptr;
    env.makeUpdater = updaterInto(updater);
    auto delegate = std::make_unique<AppDelegate>(env);
    QVERIFY(launch(*delegate));
    // Until then an export is asked for as usual.
    settings.sendSettingsAction(SettingsMessageKind::exportData, std::nullopt, false);
    QTRY_COMPARE(exportsAsked, 1);

    updater->atEnd = [&] {
        settings.sendSettingsAction(SettingsMessageKind::exportData, std::nullopt, false);
        // Waits (turning the event loop) until the bus has answered, by when the notification
        // has come back and been delivered.
        QCoro::waitFor(bus.flush());
    };
    delegate.reset();
    QCOMPARE(exportsAsked, 1);
    QVERIFY(QFile::exists(settings.settingsActionFile()));
}

void LaunchTest::endingDuringTheLaunch_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("quits");
    for (const QString &step : laterSteps()) {
        if (step == QLatin1String("scratchpad"))
            continue; // told within the step that makes the notch content
        QTest::addRow("quit after %s", qPrintable(step)) << step << true;
        QTest::addRow("teardown after %s", qPrintable(step)) << step << false;
    }
}

// The application quits (a session's end, Ctrl+C) or the delegate goes while the launch is under
// way, with its next step waiting in the event queue: the launch goes no further, and nothing of
// it runs on the parts being taken apart. The quit's wait for the bus turns the event loop; so
// does, here, a part that waits as it ends (the panels' manager), while a call waits for the
// delegate besides the launch's next step.
void LaunchTest::endingDuringTheLaunch()
{
    QFETCH(QString, step);
    QFETCH(bool, quits);
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    Recorder recorder;
    LaunchEnvironment env = environment(recorder);
    FakeUpdater *updater = nullptr;
    env.makeUpdater = updaterInto(updater);
    std::unique_ptr<AppDelegate> delegate;
    bool tearingDown = false;
    QStringList stepsDuringTheEnd;
    bool delegateCallRan = false;
    env.stepDone = [&](const char *done) {
        recorder.steps << QString::fromLatin1(done);
        if (quits || tearingDown)
            stepsDuringTheEnd << recorder.steps.last();
        if (recorder.steps.last() != step)
            return;
        // Queued before the launch queues its next step.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                if (quits) {
                    stepsDuringTheEnd.clear();
                    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
                }
                QMetaObject::invokeMethod(delegate.get(), [&] { delegateCallRan = true; }, Qt::QueuedConnection);
                QObject::connect(delegate->screenManagerObject(), &QObject::destroyed, [] {
                    QCoreApplication::processEvents();
                });
                tearingDown = true;
                delegate.reset();
            },
            Qt::QueuedConnection);
    };
    delegate = std::make_unique<AppDelegate>(env);
    delegate->applicationDidFinishLaunching();
    QVERIFY(turnEventLoopUntil([&delegate] { return !delegate; }));
    QCOMPARE(stepsDuringTheEnd, QStringList());
    QCOMPARE(recorder.steps.last(), step);
    QVERIFY2(!delegateCallRan, "a call queued for the delegate ran while it was taken apart");
}

// The launch's last step hands the settings instance's action that waited through the launch to
// its handler on the next turn; the delegate goes before that turn (the action's parts with it):
// the teardown does not perform it, and its hand-off file stays for the next notch instance.
void LaunchTest::actionReleasedAsTheDelegateGoesWaits()
{
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    QVERIFY(QDir().mkpath(home.dataFolder()));
    FakeInstanceHub instances;
    FakeInstanceRegistry registry(instances);
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    InstanceMessages settings(bus, registry, home.dataFolder());
    Recorder recorder;
    LaunchEnvironment env = environment(recorder);
    int exportsAsked = 0;
    env.chooseExportFolder = [&exportsAsked](const QString &, const QString &) -> std::optional<ExportChoice> {
        ++exportsAsked;
        return std::nullopt;
    };
    std::unique_ptr<AppDelegate> delegate;
    env.stepDone = [&](const char *done) {
        recorder.steps << QString::fromLatin1(done);
        if (recorder.steps.last() == QLatin1String("accessory"))
            settings.sendSettingsAction(SettingsMessageKind::exportData, std::nullopt, false);
        // The last step: the teardown is queued before the action's delivery.
        if (recorder.steps.last() == QLatin1String("endSound"))
            QMetaObject::invokeMethod(qApp, [&] { delegate.reset(); }, Qt::QueuedConnection);
    };
    delegate = std::make_unique<AppDelegate>(env);
    delegate->applicationDidFinishLaunching();
    QVERIFY(turnEventLoopUntil([&delegate] { return !delegate; }));
    QCOMPARE(recorder.steps.last(), QStringLiteral("endSound"));
    QCOMPARE(exportsAsked, 0);
    QVERIFY(QFile::exists(settings.settingsActionFile()));
}

void LaunchTest::quitDuringTheTourStartsAgainAtTheWelcome()
{
    TemporaryHome home;
    const auto expandedAt = [](AppDelegate &delegate) {
        QStringList open;
        for (const auto &[uuid, controller] : delegate.screenManagerObject()->controllers()) {
            if (controller->phase() == NotchPhase::expanded)
                open << controller->selectedSectionID();
        }
        return open;
    };
    {
        Recorder recorder;
        AppDelegate delegate(environment(recorder));
        QVERIFY(launch(delegate));
        QTRY_COMPARE(expandedAt(delegate), QStringList{QStringLiteral("welcome")});
        // "Get Started": the tour opens the notch at its first stop; then the program ends.
        delegate.firstRunObject()->beginOnboarding();
        QCOMPARE(delegate.tourObject()->index(), std::optional<int>(0));
        QTRY_COMPARE(expandedAt(delegate), QStringList{QStringLiteral("timer")});
        delegate.tourObject()->next();
        QTRY_COMPARE(expandedAt(delegate), QStringList{QStringLiteral("calendar")});
    }
    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    QVERIFY(launch(delegate));
    QVERIFY(delegate.welcomeObject()->showing());
    QTRY_COMPARE(expandedAt(delegate), QStringList{QStringLiteral("welcome")});
    QVERIFY(!delegate.onboardedServicesObject()->activityMonitoringStarted());
}

// The tour has ended and the onboarding window is open when the user quits from the tray: the
// application closes every window as it quits, and that close is no "Continue".
void LaunchTest::quitWithTheOnboardingWindowOpenStartsAgainAtTheWelcome()
{
    TemporaryHome home;
    {
        Recorder recorder;
        AppDelegate delegate(environment(recorder));
        QVERIFY(launch(delegate));
        delegate.firstRunObject()->beginOnboarding();
        while (delegate.tourObject()->index())
            delegate.tourObject()->next();
        QTRY_VERIFY(delegate.onboardingObject()->window() && delegate.onboardingObject()->window()->isVisible());
        QAction *quit = nullptr;
        delegate.statusMenuObject()->rebuild();
        for (QAction *action : delegate.statusMenuObject()->menu()->actions()) {
            if (action->text() == QStringLiteral("Quit Nuvek"))
                quit = action;
        }
        QVERIFY(quit);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!delegate.onboardingObject()->window()->isVisible());
        QVERIFY(!WelcomeFlag::onboardingDone(*delegate.defaultsObject()));
        QVERIFY(!delegate.onboardedServicesObject()->activityMonitoringStarted());
    }
    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    QVERIFY(launch(delegate));
    QVERIFY(delegate.welcomeObject()->showing());
    QVERIFY(!delegate.onboardedServicesObject()->activityMonitoringStarted());
}

void LaunchTest::feedbackFromTheStatusMenu()
{
    TemporaryHome home;
    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    QVERIFY(launch(delegate));
    QMenu *menu = delegate.statusMenuObject()->menu();
    delegate.statusMenuObject()->rebuild();
    QAction *item = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Send Feedback…"))
            item = action;
    }
    QVERIFY(item);
    QVERIFY(!delegate.feedbackObject()->window());
    item->trigger();
    QVERIFY(delegate.feedbackObject()->window());
    QVERIFY(delegate.feedbackObject()->window()->isVisible());
    // The window sends through the delegate; a build without a report server fails the send
    // (the window then offers to try again).
    if (ReportClient::serverURL(ReportClient::configuredServer()))
        QSKIP("this build has a report server");
    const std::optional<Result<QString>> sent = awaitTask(delegate.sendFeedback(FeedbackKind::idea, QStringLiteral("hi"), true));
    QVERIFY(sent && !sent->ok());
    QVERIFY(delegate.diagnosticsText().startsWith(QStringLiteral("App: ")));
}

// The timer page, the closed notch's session column and the away card, as the launch wires them
// to the store's session service: a session started from the page shows in the wings, and a
// return after an idle stretch asks its question in the alert slot.
void LaunchTest::workSessionsInTheNotch()
{
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    ManualClock clock;
    QDateTime lastInput = clock.now();
    Recorder recorder;
    LaunchEnvironment env = environment(recorder, &clock);
    env.idleSeconds = [&] { return std::optional<double>(TimeMath::secondsBetween(lastInput, clock.now())); };
    AppDelegate delegate(env);
    QVERIFY(launch(delegate));
    ClosedNotchContent &closed = *delegate.closedContentObject();
    SessionService &sessions = delegate.storeObject()->sessions();
    QCOMPARE(closed.column(), ClosedNotchContent::Column::otherwise);
    QCOMPARE(closed.leadingView(), std::nullopt);

    // The "timer" section is offered and its page works on the launch's form.
    NotchController *controller = firstNotch(delegate);
    QVERIFY(controller);
    const NotchSectionItem *timerItem = nullptr;
    for (const NotchSectionItem *item : controller->visibleSections()) {
        if (item->id == QStringLiteral("timer"))
            timerItem = item;
    }
    QVERIFY(timerItem);
    // The screen-time card is offered beside it.
    const auto offered = controller->visibleSections();
    QVERIFY(std::any_of(offered.begin(), offered.end(),
                        [](const NotchSectionItem *item) { return item->id == QStringLiteral("screentime"); }));
    std::unique_ptr<QWidget> page(timerItem->content());
    auto *section = qobject_cast<TimerSection *>(page.get());
    QVERIFY(section);
    delegate.timerFormObject()->setSeconds(600);
    QSignalSpy changed(&closed, &ClosedNotchContent::changed);
    section->panel()->start();
    const SessionState state = sessions.state();
    QVERIFY(runningRecord(state));
    QCOMPARE(runningRecord(state)->plannedDuration, std::optional<double>(600));

    // The closed notch shows the session's ring and time, told by the service's change.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(closed.column(), ClosedNotchContent::Column::session);
    QCOMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("timer")));
    const auto leading = closed.leadingView();
    const auto trailing = closed.trailingView();
    QVERIFY(leading && trailing);
    std::unique_ptr<QWidget> ring(leading->make());
    std::unique_ptr<QWidget> time(trailing->make());
    QVERIFY(qobject_cast<TimerClosedRing *>(ring.get()));
    QVERIFY(qobject_cast<TimerClosedTime *>(time.get()));
    QCOMPARE(static_cast<TimerClosedTime *>(time.get())->text(), QStringLiteral("10:00"));

    // Seven minutes without input, then the user is back: the away card asks in the alert slot.
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::none);
    clock.advance(420);
    lastInput = clock.now();
    changed.clear();
    clock.advance(AwayCheck::pollInterval);
    QVERIFY(delegate.awayCheckObject()->away());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::away);
    QCOMPARE(closed.alertSize(), ClosedNotchContent::smallAlertSize);
    const auto alert = closed.alertView();
    QVERIFY(alert);
    std::unique_ptr<QWidget> card(alert->make());
    auto *away = qobject_cast<AwayCard *>(card.get());
    QVERIFY(away);
    QVERIFY(away->text().startsWith(QStringLiteral("No input for 7 min")));
    // "No": the idle time leaves the session, and the slot closes.
    away->noButton()->click();
    QVERIFY(runningRecord(sessions.state())->pausedTotal >= 420);
    QCOMPARE(closed.alertSize(), QSizeF(0, 0));

    // The notch opens on the timer page of the running session.
    delegate.screenManagerObject()->open(QStringLiteral("timer"), true);
    QTRY_COMPARE(controller->phase(), NotchPhase::expanded);
    QCOMPARE(controller->selectedSectionID(), QStringLiteral("timer"));
    saveShot(QStringLiteral("timer-section-session-running"));

    // A stopped session leaves the closed notch to the other columns.
    sessions.stop();
    QCOMPARE(closed.column(), ClosedNotchContent::Column::otherwise);
}

// The closed notch is on screen before its models are plugged in; a session left running by an
// earlier run still shows its ring and time once the launch is over.
void LaunchTest::sessionLeftRunningShowsWithinTheLaunch()
{
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    {
        Recorder recorder;
        AppDelegate delegate(environment(recorder));
        QVERIFY(launch(delegate));
        delegate.storeObject()->sessions().start(SessionDraft{QStringLiteral("Draft"), {}, {}, 1500});
    }
    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    QVERIFY(launch(delegate));
    QCOMPARE(delegate.closedContentObject()->column(), ClosedNotchContent::Column::session);
    for (const auto &[uuid, controller] : delegate.screenManagerObject()->controllers()) {
        QWidget *closedLayer = static_cast<NotchPanel *>(controller->surface())->rootView()->closedLayer();
        QStringList shown;
        for (const ChosenView *slot : closedLayer->findChildren<ChosenView *>())
            shown << slot->key().value_or(QString());
        QVERIFY2(shown.contains(QStringLiteral("timer leading")), qPrintable(shown.join(u',')));
        QVERIFY(shown.contains(QStringLiteral("timer trailing")));
    }
}

void LaunchTest::saveShot(const QString &name)
{
    const QString folder = qEnvironmentVariable("NUVEK_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(1200); // the notch's springs settle within a second
    QDir().mkpath(folder);
    int display = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<NotchPanel *>(window) && window->isVisible())
            window->grab().save(QStringLiteral("%1/%2-display%3.png").arg(folder, name).arg(++display));
    }
}

void LaunchTest::storeThatCannotOpen()
{
    TemporaryHome home;
    QVERIFY(QDir().mkpath(home.dataFolder()));
    const QString storePath = home.dataFolder() + QStringLiteral("/store.sqlite");
    const QByteArray notADatabase("These are someone's notes, not a database.\n");
    {
        QFile file(storePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notADatabase);
    }

    Recorder recorder;
    AppDelegate delegate(environment(recorder));
    QEventLoop application;
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Store failed: .+")));
    QCOMPARE(application.exec(), 1); // the application quits once the alert is dismissed

    QCOMPARE(recorder.alerts.size(), 1);
    QCOMPARE(recorder.alerts.at(0).first, QStringLiteral("Nuvek cannot open its data store"));
    QCOMPARE(recorder.alerts.at(0).second, QStringLiteral("The store failed to load. Nuvek will quit. Your data is not deleted."));
    // The status item is up until then; nothing after the store exists.
    QCOMPARE(recorder.steps.last(), QStringLiteral("statusItem"));
    QVERIFY(delegate.statusItemObject());
    QVERIFY(!delegate.storeObject());
    QVERIFY(!delegate.preferencesObject());
    QVERIFY(!delegate.calendarObject());
    QVERIFY(!delegate.screenManagerObject());
    // The file is left exactly as it was, and nothing was written beside it.
    QFile file(storePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), notADatabase);
    QCOMPARE(QDir(home.dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.sqlite")});
}

QTEST_MAIN(LaunchTest)
#include "LaunchTest.moc"
