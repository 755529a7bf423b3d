// The launch's browser, call, music and device steps, in process with stand-in services: where
// they come in the order, and that what the services report reaches the closed notch, the
// sections and the diagnostics. Each test runs in temporary XDG folders.
#include "AppTestDoubles.h"
#include "LiveTestDoubles.h"
#include "Support/FakeBrowserBridge.h"
#include "Support/ManualClock.h"

#include "DeviceFeature/DeviceActivity.h"
#include "GoogleCalendar/BrowserCallback.h"
#include "MeetControl/MeetGuidePanel.h"
#include "MeetControl/MeetSetup.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/MusicActivity.h"
#include "NotchShell/NotchController.h"
#include "NotchShell/ScreenManager.h"
#include "DesignSystem/AccessRow.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/BluetoothPermission.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/MediaWiring.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/DBusNotificationBus.h"
#include "Platform/DefaultApplication.h"
#include "Platform/DefaultsStore.h"
#include "OnboardingFeature/OnboardingWindowController.h"
#include "Platform/EventSound.h"
#include "Nuvek/SettingsActions.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

class LiveLaunchTest : public QObject
{
    Q_OBJECT

public:
    // Before the application exists: two named offscreen displays, whatever platform the run was
    // given, so the launch has notches to offer its sections on (an unnamed screen gets none).
    static void initMain() { qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NUVEK_TEST_SCREENS); }

private Q_SLOTS:
    void initTestCase();
    void launchOrder_data();
    void launchOrder();
    void servicesReachTheNotch();
    void quitEndsTheTasksThatFeedTheNotch();
    void signInTabClosesThroughTheBridge();
    void accessWindowSaysWhatCannotBeAskedHere_data();
    void accessWindowSaysWhatCannotBeAskedHere();
    void accessWindowReadsTheDefaultBrowserWhenShown();
    void browserRowRunsTheGuideNamingItsBrowser_data();
    void browserRowRunsTheGuideNamingItsBrowser();

private:
    // The browsers' desktop entries, and the system's mimeapps.list that names the default.
    QTemporaryDir m_desktop;
};

namespace {

struct Stand
{
    FakeMediaService *media = nullptr;
    FakeCallService *calls = nullptr;
    FakeDeviceService *devices = nullptr;
    QStringList steps;

    LaunchEnvironment environment(Clock *clock)
    {
        LaunchEnvironment env;
        env.arguments = {QStringLiteral("nuvek")};
        env.clock = clock;
        env.alert = [](const QString &, const QString &) {};
        env.stepDone = [this](const char *step) { steps << QString::fromLatin1(step); };
        env.makeAudio = [] { return std::make_unique<FakeAudio>(); };
        env.makeMedia = [this](AudioSystem &) {
            auto service = std::make_unique<FakeMediaService>();
            media = service.get();
            return service;
        };
        env.makeCalls = [this] {
            auto service = std::make_unique<FakeCallService>();
            calls = service.get();
            return service;
        };
        env.makeDevices = [this](AudioSystem &) {
            auto service = std::make_unique<FakeDeviceService>();
            devices = service.get();
            return service;
        };
        env.bluetoothAllowed = [] { return std::optional<bool>(true); };
        return env;
    }
};

// Makes the desktop entry `entry` ("chromium.desktop") the default web browser, in the system's
// list of the desktop that initTestCase set up (the user's config folder changes with each
// TemporaryHome, but the default browser's lookup reads the XDG variables once per process).
// Written as desktops write it, by renaming a new file over the old; then waits until the
// lookup's watch of the folder has seen the change.
void setDefaultBrowser(const QTemporaryDir &desktop, const QString &entry)
{
    QSaveFile list(desktop.filePath(QStringLiteral("config/mimeapps.list")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/html=" + entry.toUtf8() + "\nx-scheme-handler/http=" + entry.toUtf8()
               + "\nx-scheme-handler/https=" + entry.toUtf8() + "\n");
    QVERIFY(list.commit());
    QTRY_COMPARE(DefaultApplication::forScheme(QStringLiteral("https")).value_or(DefaultApplication::Handler{}).desktopId,
                 entry);
}

// Every notch offers the section `id`; false when the launch made no notch.
bool offered(AppDelegate &delegate, const QString &id)
{
    const auto &controllers = delegate.screenManagerObject()->controllers();
    return !controllers.empty() && std::all_of(controllers.begin(), controllers.end(), [&id](const auto &entry) {
        const auto sections = entry.second->visibleSections();
        return std::any_of(sections.begin(), sections.end(), [&id](const NotchSectionItem *item) { return item->id == id; });
    });
}

} // namespace

void LiveLaunchTest::initTestCase()
{
    // The panels are offscreen windows here; the X11 layer must not reach for a real display.
    qunsetenv("DISPLAY");
    // A desktop with the four browsers and Firefox installed, before the system's folders: the
    // default browser is the one its list names, whatever this machine has installed.
    QVERIFY(m_desktop.isValid());
    for (const char *folder : {"bin", "config", "data/applications"})
        QVERIFY(QDir().mkpath(m_desktop.filePath(QLatin1String(folder))));
    for (const char *name : {"google-chrome", "chromium", "microsoft-edge", "brave-browser", "firefox"}) {
        const QString program = m_desktop.filePath(QStringLiteral("bin/") + QLatin1String(name));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile entry(m_desktop.filePath(QStringLiteral("data/applications/%1.desktop").arg(QLatin1String(name))));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=" + QFile::encodeName(program) + " %U\n");
    }
    const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_desktop.filePath("config")) + ':' + (configDirs.isEmpty() ? "/etc/xdg" : configDirs));
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(m_desktop.filePath("data")) + ':' + (dataDirs.isEmpty() ? "/usr/local/share:/usr/share" : dataDirs));
}

void LiveLaunchTest::launchOrder_data()
{
    QTest::addColumn<bool>("onboardingDone");
    QTest::newRow("first run") << false;
    QTest::newRow("onboarding done") << true;
}

void LiveLaunchTest::launchOrder()
{
    QFETCH(bool, onboardingDone);
    TemporaryHome home;
    if (onboardingDone)
        DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    Stand stand;
    AppDelegate delegate(stand.environment(nullptr));
    QVERIFY(launch(delegate));

    // The bridge and the sound server come before the permission items and the services that
    // wait for the onboarding; media, calls and the previews after them, before the notch.
    const QStringList &steps = stand.steps;
    const auto at = [&steps](const char *step) { return steps.indexOf(QString::fromLatin1(step)); };
    QVERIFY(at("messages") < at("browser"));
    QVERIFY(at("browser") < at("deviceActivity"));
    QVERIFY(at("deviceActivity") < at("onboarding"));
    QVERIFY(at("onboardedServices") < at("media"));
    QVERIFY(at("media") < at("calls"));
    QVERIFY(at("calls") < at("previews"));
    QVERIFY(at("previews") < at("notchContent"));

    // The Bluetooth device service waits for the onboarding; asking for Bluetooth makes it.
    const LiveServices &live = *delegate.liveServicesObject();
    QCOMPARE(stand.devices != nullptr, onboardingDone);
    QVERIFY(live.bridge && live.browsers && live.setup && live.music && live.callActivity && live.previews);
    delegate.onboardedServicesObject()->startDevices();
    QVERIFY(stand.devices);
}

void LiveLaunchTest::servicesReachTheNotch()
{
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    ManualClock clock;
    Stand stand;
    AppDelegate delegate(stand.environment(&clock));
    QVERIFY(launch(delegate));
    ClosedNotchContent &closed = *delegate.closedContentObject();
    const LiveServices &live = *delegate.liveServicesObject();
    QVERIFY(stand.media && stand.calls && stand.devices);

    // A track plays: the music wings, the "music" section, and the focus moves to it.
    NowPlaying track;
    track.title = QStringLiteral("Song");
    track.timestamp = clock.now();
    track.isPlaying = true;
    stand.media->nowPlayingSender.send(track);
    QTRY_COMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("music")));
    QVERIFY(offered(delegate, QStringLiteral("music")));
    QCOMPARE(delegate.defaultsObject()->stringForKey(QString::fromLatin1(NotchController::lastSectionKey)),
             std::optional<QString>(QStringLiteral("music")));

    // A call: the call wings and section; then a device that connects.
    stand.calls->callsSender.send(Call{QStringLiteral("abc-defg-hij"), QStringLiteral("Chrome"), false, true, {}});
    QTRY_COMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("call")));
    QVERIFY(offered(delegate, QStringLiteral("call")));
    stand.devices->sender.send(ConnectedDevice{QStringLiteral("AirPods"), QStringLiteral("airpods"), {}, 70});
    QTRY_COMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("device:AirPods")));
    clock.advance(DeviceActivity::hideDelay + 0.01);
    QCOMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("call")));

    // The ready page's previews are not the live activities.
    QVERIFY(&live.previews->call() != live.callActivity.get());
    QCOMPARE(live.previews->call().call()->code, QStringLiteral("sample"));

    // The diagnostics end with the permission lines.
    QVERIFY(delegate.diagnosticsText().contains(QStringLiteral("\nBluetooth: allowed")));
}

// The tasks reading the services' streams end with the delegate, not on a later turn of an event
// loop that may never come: the end-sound task lets go of the sound it was given.
void LiveLaunchTest::quitEndsTheTasksThatFeedTheNotch()
{
    struct SilentSound final : EventSound
    {
        void play(const QString &) override {}
    };
    TemporaryHome home;
    DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
    ManualClock clock;
    Stand stand;
    LaunchEnvironment env = stand.environment(&clock);
    const auto sound = std::make_shared<SilentSound>();
    env.eventSound = sound;
    auto delegate = std::make_unique<AppDelegate>(env);
    QVERIFY(launch(*delegate));
    QVERIFY(stand.media && stand.calls && stand.devices);
    stand.media->nowPlayingSender.send(NowPlaying{});
    env = LaunchEnvironment{};
    QVERIFY(sound.use_count() > 1);

    delegate.reset();
    QCOMPARE(sound.use_count(), 1L);
}

void LiveLaunchTest::signInTabClosesThroughTheBridge()
{
    TemporaryHome home;
    ManualClock clock;
    Stand stand;
    LaunchEnvironment environment = stand.environment(&clock);
    FakeBrowserBridge *bridge = nullptr;
    environment.makeBridge = [&bridge] {
        auto fake = std::make_unique<FakeBrowserBridge>();
        fake->installedKinds = {BrowserKind::chromium, BrowserKind::edge, BrowserKind::brave};
        bridge = fake.get();
        return fake;
    };
    AppDelegate delegate(std::move(environment));
    QVERIFY(launch(delegate));
    QVERIFY(bridge);

    // Google's page still shows in Chromium and in Brave; Edge runs without the extension.
    const QString clientID = QStringLiteral("123-abc.apps.googleusercontent.com");
    const auto tab = [](int id, const QString &url) {
        return QJsonObject{{"id", id}, {"window", 1}, {"index", id}, {"url", url}};
    };
    const QJsonArray chromiumTabs{tab(4, QStringLiteral("https://example.test/?q=apps")),
                                  tab(7, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth?client_id=") + clientID)};
    const QJsonArray braveTabs{tab(3, QStringLiteral("https://accounts.google.com/signin/oauth/consent?client_id=") + clientID)};
    bridge->answer = [&](BrowserKind kind, const QJsonObject &request) -> std::optional<QJsonValue> {
        const QString op = request.value(QLatin1String("op")).toString();
        if (op == QLatin1String("tabs"))
            return kind == BrowserKind::chromium ? chromiumTabs : braveTabs;
        if (op == QLatin1String("close"))
            return QJsonValue(true);
        return std::nullopt;
    };
    bridge->connectBrowser(BrowserKind::chromium);
    bridge->connectBrowser(BrowserKind::brave);
    bridge->requests.clear();

    // After the redirect the sign-in closes its tab by the client identifier: in every browser
    // whose extension answers, only the tabs that show it.
    delegate.browserCallbackObject()->closeSignInTab(clientID);
    QList<std::pair<BrowserKind, QJsonObject>> closes;
    for (const auto &request : std::as_const(bridge->requests)) {
        QVERIFY(request.first != BrowserKind::edge);
        if (request.second.value(QLatin1String("op")) == QLatin1String("close"))
            closes.append(request);
    }
    const QList<std::pair<BrowserKind, QJsonObject>> expected{
        {BrowserKind::chromium, QJsonObject{{"op", "close"}, {"tab", 7}}},
        {BrowserKind::brave, QJsonObject{{"op", "close"}, {"tab", 3}}}};
    QCOMPARE(closes, expected);
}

// The first-run access window offers nothing to press that cannot work here: a build without a
// client identifier cannot sign in, and a desktop without a Bluetooth service has nothing to
// allow. Those rows say so in place of a button.
void LiveLaunchTest::accessWindowSaysWhatCannotBeAskedHere_data()
{
    QTest::addColumn<QString>("clientID");
    QTest::addColumn<std::optional<bool>>("adapter"); // none: no Bluetooth service answers
    QTest::addColumn<QStringList>("shown");           // the calendar row's control, the Bluetooth row's
    const QString client = QStringLiteral("123-abc.apps.googleusercontent.com");
    QTest::newRow("no sign-in, no Bluetooth service")
        << QString() << std::optional<bool>() << QStringList{"text: Not available in this build", "text: No Bluetooth service"};
    QTest::newRow("sign-in, an adapter") << client << std::optional<bool>(true)
                                         << QStringList{"button: Connect\u2026", "text: Allowed"};
    QTest::newRow("a service without an adapter") << client << std::optional<bool>(false)
                                                  << QStringList{"button: Connect\u2026", "button: Open Settings"};
}

void LiveLaunchTest::accessWindowSaysWhatCannotBeAskedHere()
{
    QFETCH(QString, clientID);
    QFETCH(std::optional<bool>, adapter);
    QFETCH(QStringList, shown);
    TemporaryHome home;
    ManualClock clock;
    Stand stand;
    LaunchEnvironment environment = stand.environment(&clock);
    environment.googleClientID = clientID;
    environment.bluetoothAllowed = [adapter] { return adapter; };
    AppDelegate delegate(std::move(environment));
    QVERIFY(launch(delegate));
    // The Bluetooth service is asked at launch, off the GUI thread.
    QTRY_VERIFY(delegate.liveServicesObject()->bluetooth->state() != BluetoothState::unknown);

    delegate.onboardingObject()->show();
    const QList<AccessRow *> rows = delegate.onboardingObject()->window()->findChildren<AccessRow *>();
    QStringList controls;
    for (const QString &id : {QStringLiteral("calendar"), QStringLiteral("bluetooth")}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&id](AccessRow *r) { return r->item().id == id; });
        QVERIFY(row != rows.end());
        const AccessRow &r = **row;
        QCOMPARE(r.button()->isVisible(), !r.statusLabel()->isVisible());
        controls << (r.button()->isVisible() ? "button: " + r.button()->text() : "text: " + r.statusLabel()->text());
    }
    QCOMPARE(controls, shown);
}

// The desktop often gets its default browser after the program started (or the user changes
// it before a replayed tour): the access window lists the browser it has when the window shows.
void LiveLaunchTest::accessWindowReadsTheDefaultBrowserWhenShown()
{
    TemporaryHome home;
    ManualClock clock;
    Stand stand;
    LaunchEnvironment environment = stand.environment(&clock);
    environment.makeBridge = [] {
        auto fake = std::make_unique<FakeBrowserBridge>();
        fake->installedKinds = {BrowserKind::chromium, BrowserKind::brave};
        return fake;
    };
    AppDelegate delegate(std::move(environment));
    QVERIFY(launch(delegate));
    OnboardingWindowController &onboarding = *delegate.onboardingObject();
    const auto rows = [&onboarding] {
        QStringList names;
        for (const AccessRow *row : onboarding.window()->findChildren<AccessRow *>())
            names << row->item().name;
        return names;
    };

    setDefaultBrowser(m_desktop, QStringLiteral("chromium.desktop"));
    onboarding.show();
    QCOMPARE(rows(), (QStringList{"Google Calendar", "Chromium", "Bluetooth"}));

    // Shown again after a close: the browser the desktop has now, or none it supports.
    onboarding.window()->close();
    setDefaultBrowser(m_desktop, QStringLiteral("brave-browser.desktop"));
    onboarding.show();
    QCOMPARE(rows(), (QStringList{"Google Calendar", "Brave Browser", "Bluetooth"}));
    onboarding.window()->close();
    setDefaultBrowser(m_desktop, QStringLiteral("firefox.desktop"));
    onboarding.show();
    QCOMPARE(rows(), (QStringList{"Google Calendar", "Bluetooth"}));
}

// The browser row of the first-run window, and the settings window's (whose request reaches this
// instance as a settings action), run the call-controls guide here. The guide names the browser
// the row names: Chromium where Google Chrome is not installed. A guide for the settings window
// ends by telling the settings instance to read again what the guide found.
void LiveLaunchTest::browserRowRunsTheGuideNamingItsBrowser_data()
{
    QTest::addColumn<BrowserKind>("program");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<bool>("fromSettings");
    const struct
    {
        BrowserKind program;
        const char *row;
        const char *instruction;
    } browsers[] = {
        {BrowserKind::chrome, "Google Chrome", "In Chrome, open **chrome://extensions**."},
        {BrowserKind::chromium, "Chromium", "In Chromium, open **chrome://extensions**."},
        {BrowserKind::edge, "Microsoft Edge", "In Edge, open **edge://extensions**."},
        {BrowserKind::brave, "Brave Browser", "In Brave, open **brave://extensions**."},
    };
    for (bool fromSettings : {false, true}) {
        for (const auto &b : browsers) {
            QTest::addRow("%s, %s", b.row, fromSettings ? "settings window" : "first-run window")
                << b.program << QString::fromUtf8(b.row) << QString::fromUtf8(b.instruction) << fromSettings;
        }
    }
}

void LiveLaunchTest::browserRowRunsTheGuideNamingItsBrowser()
{
    QFETCH(BrowserKind, program);
    QFETCH(QString, row);
    QFETCH(QString, instruction);
    QFETCH(bool, fromSettings);
    TemporaryHome home;
    ManualClock clock;
    Stand stand;
    LaunchEnvironment environment = stand.environment(&clock);
    FakeBrowserBridge *bridge = nullptr;
    environment.makeBridge = [&bridge, program] {
        auto fake = std::make_unique<FakeBrowserBridge>();
        // Chrome is the one played where both are installed.
        fake->installedKinds = program == BrowserKind::chrome ? QList{BrowserKind::chrome, BrowserKind::chromium}
                                                              : QList{program};
        bridge = fake.get();
        return fake;
    };
    AppDelegate delegate(std::move(environment));
    QVERIFY(launch(delegate));
    setDefaultBrowser(m_desktop, BrowserProcesses::launchers(program).first() + QStringLiteral(".desktop"));
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    const QString changed = settingsNotificationName(SettingsMessageKind::changed);
    QVERIFY(bus.observe(changed));
    QCoro::waitFor(bus.flush());
    int changes = 0;
    connect(&bus, &NotificationBus::received, this, [&](const QString &name, auto) { changes += name == changed; });

    OnboardingWindowController &onboarding = *delegate.onboardingObject();
    onboarding.show();
    AccessRow *access = nullptr;
    for (AccessRow *r : onboarding.window()->findChildren<AccessRow *>())
        access = r->item().name == row ? r : access;
    QVERIFY(access);
    if (fromSettings) {
        delegate.settingsActionsObject()->handleSettingsAction(SettingsMessageKind::callControls, access->item().id);
    } else {
        QCOMPARE(access->button()->text(), QStringLiteral("Allow\u2026"));
        QTest::mouseClick(access->button(), Qt::LeftButton);
    }
    auto *panel = qobject_cast<MeetGuidePanel *>(delegate.liveServicesObject()->setup->currentPanel());
    QTRY_VERIFY(panel && panel->isVisible());
    QCOMPARE(panel->card()->browserChip(), row);
    QCOMPARE(panel->card()->textLines().value(0), instruction);

    // The extension connects with access: the done page, then Done ends the guide.
    bridge->connectBrowser(program, true);
    QCOMPARE(panel->card()->textLines(),
             QStringList{QStringLiteral("To turn it off, remove the Nuvek extension in ") + row + QLatin1Char('.')});
    panel->card()->pressPrimary();
    clock.advance(MeetSetup::followSeconds);
    QTRY_VERIFY(!delegate.liveServicesObject()->setup->currentPanel());
    if (fromSettings)
        QTRY_COMPARE(changes, 1);
}

QTEST_MAIN(LiveLaunchTest)
#include "LiveLaunchTest.moc"
