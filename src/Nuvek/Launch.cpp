// The launch: what each process makes, in order, with one line per step. Later subsystems add
// their steps at their place in the sequence.
#include "Nuvek/AppDelegate.h"

#include "DesignSystem/FrontWindow.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/SpringAnimator.h"
#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/GoogleCalendarService.h"
#include "GoogleCalendar/GoogleConfiguration.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Nuvek/AccessItems.h"
#include "Nuvek/AppShellPreferences.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/MainMenu.h"
#include "Nuvek/MoveToApplications.h"
#include "Nuvek/SettingsActions.h"
#include "Nuvek/SettingsCopy.h"
#include "Nuvek/SettingsInstance.h"
#include "Nuvek/StatusMenu.h"
#include "Nuvek/Updater.h"
#include "OnboardingFeature/Tour.h"
#include "SettingsFeature/FeedbackWindowController.h"
#include "NotchShell/NotchDisplays.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/AppPaths.h"
#include "Platform/DBusInstanceRegistry.h"
#include "Platform/DBusNotificationBus.h"
#include "Platform/DefaultsStore.h"
#include "Platform/LoginItem.h"
#include "Platform/LogindSleepMonitor.h"
#include "Platform/ModuleHttpTransport.h"
#include "Platform/QtNetworkMonitor.h"
#include "Platform/QuitSignals.h"
#include "Platform/SecretServiceStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SessionStore/LocalStore.h"
#include "SessionStore/StoreLog.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QMessageBox>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// The launch runs before the event loop starts (main), where QCoreApplication::exit would be
// lost: the exit waits for the loop's first turn.
void exitOnceRunning(int code)
{
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// Named, so that no temporary closure is captured by the coroutine.
QCoro::Task<> handOverRedirect(BrowserCallback &browser, QString url)
{
    co_await browser.receiveAndFlush(std::move(url));
    exitOnceRunning(0);
}

}

void AppDelegate::applicationDidFinishLaunching()
{
    installCrashCapture();          // a fatal signal leaves a record for the next launch
    makeSharedServices();
    if (handsOverRedirect())        // started by the browser with a sign-in redirect
        return;
    if (!claimsRole())              // one notch instance per login, one settings instance
        return;
    if (settingsMode) {
        makeMainMenu();             // Ctrl+W and Ctrl+Q
        startSettings();            // SettingsInstance: preferences, calendar, the settings window
        return;
    }
    launchNotchInstance();
}

void AppDelegate::launchNotchInstance()
{
    // The role is claimed, so the settings instance may talk already: what it says waits for the
    // launch's end, when every part a message may use exists ("action" runs the export, shows
    // the feedback window, runs the call-controls guide).
    m_messages->holdMessages();
    // The closed notch first, with only what it reads: its panels are on screen before the rest
    // of the launch begins.
    becomeAccessory();              // no taskbar presence; the move offer
    if (!openStore())               // local store; a store that cannot open ends the process
        return;
    makePreferences();              // UserDefaultsPreferences, with the display that shows the notch
    makeTour();                     // WelcomeFlag and Tour, which the closed notch reads
    makeScreenManager();            // the notch panels, closed, with nothing plugged in yet; mapped now
    // The rest in its order, one step per turn of the event loop.
    launchLater({
        &AppDelegate::makeStatusMenu,           // status menu
        &AppDelegate::makeMainMenu,             // Ctrl+W and Ctrl+Q
        &AppDelegate::makeStatusItem,           // tray icon with the status menu and the update dot
        &AppDelegate::makeCalendar,             // GoogleCalendarService
        &AppDelegate::makeReports,              // ReportClient; CrashReports sends the records of earlier crashes
        &AppDelegate::makeUpdater,              // only with an update feed
        &AppDelegate::makeDictation,            // the dictation controller, only with the environment's ports
        &AppDelegate::observeSettingsMessages,  // "changed", account changes, "ready", "action"
        &AppDelegate::makeBrowser,              // browser bridge and manifest, BrowserAccess, microphone watch, MeetSetup
        &AppDelegate::makeDeviceActivity,       // DeviceActivity and the sound server
        &AppDelegate::makeOnboardingWindow,     // permission items and OnboardingWindowController (not shown)
        &AppDelegate::makeFeedbackWindow,       // FeedbackWindowController, sending through sendFeedback
        &AppDelegate::makeMeetingAlert,         // MeetingAlert
        &AppDelegate::makeAwayCheck,            // AwayCheck over the session service
        &AppDelegate::watchMeetings,            // the calendar's meetings to the meeting alert
        &AppDelegate::makeTimer,                // TimerFormModel and the SessionTimeline every timer view shares
        &AppDelegate::startOnboardedServices,   // OnboardedServices; started now when the onboarding was done
        &AppDelegate::makeMedia,                // MediaRemoteService and MusicActivity; now playing and the route
        &AppDelegate::makeCalls,                // MeetCallService and CallActivity; the calls
        &AppDelegate::makeReadyPreviews,        // the ready page's sample call, music and device activities
        &AppDelegate::makeNotchContent,         // the scratchpad, the notch sections, the closed notch's models
        &AppDelegate::showSections,             // the sections in the panels, whose cards make their pages
        &AppDelegate::openWelcome,              // a first run opens the notch on "welcome"
        &AppDelegate::followTour,               // the tour's end hook and the driver that opens its stops
        &AppDelegate::watchFinishedSessions,    // the end-of-session sound
    });
}

void AppDelegate::launchLater(std::initializer_list<LaunchStep> steps)
{
    m_laterSteps.assign(steps.begin(), steps.end());
    QMetaObject::invokeMethod(this, &AppDelegate::runLaterStep, Qt::QueuedConnection);
}

void AppDelegate::runLaterStep()
{
    // One step per turn: what the event loop has meanwhile (the panels' first paint, input) is
    // not held up by the whole launch.
    if (m_laterSteps.empty())
        return;
    const LaunchStep step = m_laterSteps.front();
    m_laterSteps.pop_front();
    (this->*step)();
    if (!m_laterSteps.empty()) {
        QMetaObject::invokeMethod(this, &AppDelegate::runLaterStep, Qt::QueuedConnection);
        return;
    }
    m_launched = true;
    m_messages->releaseMessages();
}

void AppDelegate::stopLaunch()
{
    // What runLaterStep would take next: the launch goes no further.
    m_laterSteps.clear();
}

void AppDelegate::makeSharedServices()
{
    m_defaults = std::make_unique<DefaultsStore>(DefaultsStore::standardFilePath());
    m_loginItem = std::make_unique<AutostartLoginItem>();
    m_secrets = m_environment.makeSecrets ? m_environment.makeSecrets() : std::make_unique<SecretServiceStore>();
    m_bus = std::make_unique<DBusNotificationBus>(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    m_instances = std::make_unique<DBusInstanceRegistry>(
        QDBusConnection::sessionBus(), QLatin1String(AppPaths::bundleID),
        QStringList{SettingsCopy::notchRole, SettingsCopy::settingsRole}, QStringLiteral("/app/nuvek/Nuvek/Instance"));
    m_messages = std::make_unique<InstanceMessages>(*m_bus, *m_instances, dataFolder);
    m_quitSignals = std::make_unique<QuitSignals>();
    connect(m_quitSignals.get(), &QuitSignals::quitRequested, this, &AppDelegate::terminate);
    m_sleep = std::make_unique<LogindSleepMonitor>(); // the store follows it; its system bus waits
    m_network = std::make_unique<QtNetworkMonitor>();
    m_networkAccess = std::make_unique<ModuleHttpTransport>(); // Qt Network is loaded on the first request
    stepDone("services");
}

void AppDelegate::finishSharedServices()
{
    // The shared services that need not be there before the notch instance's panels are on
    // screen (the settings instance and a process that hands a redirect over make them first).
    if (m_browser)
        return;
    m_sleep->start(); // connects to the system bus
    BrowserCallback::Options browserOptions;
    browserOptions.openURL = urlOpener();
    browserOptions.activate = [this] { activateApplication(); };
    // The sign-in page's tab closes through the browser bridge, which the notch instance makes
    // later in its launch; the settings instance has none and asks the notch instance.
    browserOptions.closeTabsContaining = [this](const QString &needle) {
        if (settingsMode)
            m_messages->sendSettingsAction(SettingsMessageKind::closeSignInTab, std::nullopt, false);
        else
            closeBrowserTabs(needle);
    };
    m_browser = std::make_unique<BrowserCallback>(*m_bus, m_clock, std::move(browserOptions));
}

bool AppDelegate::handsOverRedirect()
{
    // Such a process has no sign-in of its own waiting: it forwards the redirect to the running
    // instances and ends. "--settings" makes the settings window whatever else is there.
    if (settingsMode)
        return false;
    const auto url = BrowserCallback::redirectArgument(m_environment.arguments,
                                                       GoogleAuth::redirectScheme(googleClientID()));
    if (!url)
        return false;
    finishSharedServices();
    handOverRedirect(*m_browser, *url);
    stepDone("redirect");
    return true;
}

bool AppDelegate::claimsRole()
{
    if (m_messages->registerInstance(settingsMode))
        return true;
    if (!QDBusConnection::sessionBus().isConnected()) {
        // Without a session bus nothing can tell whether another instance runs: run anyway.
        qCWarning(lcApp) << "no session bus; Nuvek cannot tell whether it already runs";
        return true;
    }
    stepDone("alreadyRunning");
    // Another process holds the role: a settings launch hands its page to the running settings
    // window; a plain launch has nothing to add.
    if (settingsMode)
        m_messages->showInRunningSettings(SettingsCopy::launchPage(m_environment.arguments));
    m_messages->settle();
    exitOnceRunning(0);
    return false;
}

void AppDelegate::startSettings()
{
    finishSharedServices();
    m_frontWindow->setActivationPolicy(FrontWindow::ActivationPolicy::regular);
    settings = startSettingsInstance(SettingsInstanceDeps{
        *m_messages, m_clock, *m_defaults, *m_loginItem, calendarDependencies(), googleClientID(),
        [this](auto setUpCallControls) { return settingsAccessItems(std::move(setUpCallControls)); },
        urlOpener(),
        m_environment.arguments, [this] { terminate(); }});
    stepDone("settings");
}

void AppDelegate::becomeAccessory()
{
    m_frontWindow->setActivationPolicy(FrontWindow::ActivationPolicy::accessory);
    MoveToApplications::offerMove();
    stepDone("accessory");
}

void AppDelegate::makeStatusMenu()
{
    m_statusMenu = std::make_unique<StatusMenu>(StatusMenu::Actions{
        .showSettings = [this] { m_messages->openSettingsPage(std::nullopt); },
        .showFeedback = [this] { if (feedback) feedback->show(); },
        .quit = [this] { terminate(); },
    });
    stepDone("statusMenu");
}

void AppDelegate::makeMainMenu()
{
    m_mainMenu = std::make_unique<MainMenu>([this] { terminate(); });
    stepDone("mainMenu");
}

void AppDelegate::makeStatusItem()
{
    statusItem = std::make_unique<StatusItem>(*m_statusMenu);
    stepDone("statusItem");
}

bool AppDelegate::openStore()
{
    auto opened = LocalStore::open(false, LocalStoreEnvironment{m_clock, m_sleep.get(), qApp});
    if (!opened.ok()) {
        qCCritical(lcStore, "Store failed: %s", qUtf8Printable(opened.error().message));
        // The alert stands beside the tray icon and its menu; no notch, service or task is made.
        makeStatusMenu();
        makeMainMenu();
        makeStatusItem();
        m_environment.alert(tr("Nuvek cannot open its data store"),
                            tr("The store failed to load. Nuvek will quit. Your data is not deleted."));
        exitOnceRunning(1);
        return false;
    }
    store = std::move(opened.value());
    stepDone("store");
    return true;
}

void AppDelegate::makePreferences()
{
    m_preferences = std::make_unique<UserDefaultsPreferences>(*m_defaults, *m_loginItem);
    stepDone("preferences");
}

void AppDelegate::makeCalendar()
{
    finishSharedServices();
    calendar = std::make_unique<GoogleCalendarService>(calendarDependencies(), googleClientID());
    stepDone("calendar");
}

void AppDelegate::makeUpdater()
{
    if (!m_environment.makeUpdater)
        return;
    updater = m_environment.makeUpdater();
    m_statusMenu->setUpdater(updater.get());
    stepDone("updater");
}

void AppDelegate::observeSettingsMessages()
{
    connect(m_messages.get(), &InstanceMessages::quitRequested, this, &AppDelegate::terminate);
    connect(m_messages.get(), &InstanceMessages::activationRequested, this, &AppDelegate::activateApplication);
    m_messages->observeSettingsMessage(SettingsMessageKind::changed, [this](const std::optional<QString> &) {
        reloadAfterChange();
    });
    m_messages->trackAccountChanges(*calendar);
    m_messages->observeSettingsMessage(SettingsMessageKind::ready,
                                       [this](const std::optional<QString> &) { m_messages->showRunningSettings(); });
    SettingsActionsInputs inputs;
    inputs.clock = &m_clock;
    inputs.exportCSV = [this](const QString &folder) { return store->exportCSV(folder); };
    inputs.clearActivity = [this] {
        StoreStatus status = store->clearActivity();
        if (!status)
            activityHistoryCleared();
        // The screen-time cards would otherwise keep the deleted history on screen.
        if (m_screenTime)
            m_screenTime->clearCaches();
        return status;
    };
    if (updater)
        inputs.checkForUpdates = [this] { updater->checkForUpdates(); };
    inputs.startTour = [this] { if (tour) tour->start(); };
    inputs.notesText = [this] { return scratchpadExportText(); };
    inputs.notesPending = [this] { return scratchpadPending(); };
    inputs.chooseExportFolder = m_environment.chooseExportFolder;
    inputs.reveal = m_environment.revealExport;
    inputs.showFeedback = [this] { if (feedback) feedback->show(); };
    inputs.activate = [this] { activateApplication(); };
    inputs.closeSignInTab = [this] { closeBrowserTabs(googleClientID()); };
    inputs.setUpCallControls = [this](const QString &bundleId) { showCallGuideForSettings(bundleId); };
    inputs.dictation = dictationActions(); // each a no-op without a dictation controller
    m_settingsActions = std::make_unique<SettingsActions>(std::move(inputs));
    m_messages->performSettingsActions([this](SettingsMessageKind kind, const std::optional<QString> &argument) {
        m_settingsActions->handleSettingsAction(kind, argument);
    });
    stepDone("messages");
}

void AppDelegate::makeScreenManager()
{
    m_shellPreferences = std::make_unique<AppShellPreferences>(*m_preferences);
    m_notchSpace = makeNotchSpace(m_environment.windowSystem);
    m_displays = std::make_unique<ScreenDisplays>();
    m_frameTicker = std::make_unique<FrameTicker>();
    m_motion = std::make_unique<MotionSettings>(MotionSettings::readPageBounce(*m_defaults));
    // The closed notch reads the table, whose models are plugged in as the launch makes them
    // ("notchContent"); the sections come after them ("sections").
    m_closedContent = std::make_unique<ClosedNotchContent>(ClosedNotchInputs{}, *m_welcome, *tour);
    m_closedContent->fill(m_notchContent);
    NotchControllerServices services{*m_notchSpace,
                                     *m_defaults,
                                     m_clock,
                                     *m_motion,
                                     [] { return QCursor::pos(); },
                                     &NotchPanel::applicationWindowAt,
                                     NotchPanel::factory(*m_notchSpace, *m_frameTicker, *m_motion)};
    screenManager = std::make_unique<ScreenManager>(m_notchContent, *m_shellPreferences, *m_displays, services);
    // What the value closures read changed: every panel renders again.
    connect(m_closedContent.get(), &ClosedNotchContent::changed, screenManager.get(), &ScreenManager::contentChanged);
    stepDone("screenManager");
}

QString AppDelegate::googleClientID() const
{
    return m_environment.googleClientID.value_or(GoogleConfiguration::clientID());
}

void AppDelegate::showSections()
{
    screenManager->setSections(m_notchContent.sections);
    m_motion->readDesktopSetting();
    stepDone("sections");
}

GoogleCalendarDependencies AppDelegate::calendarDependencies()
{
    return GoogleCalendarDependencies{m_clock,    *m_defaults, *m_secrets,      *m_browser,
                                      *m_sleep,   *m_network,  *m_networkAccess};
}

void AppDelegate::stepDone(const char *step)
{
    if (m_environment.stepDone)
        m_environment.stepDone(step);
}

LaunchEnvironment LaunchEnvironment::fromSystem(const QStringList &arguments)
{
    LaunchEnvironment environment;
    environment.arguments = arguments;
    environment.captureCrashes = true;
    environment.alert = [](const QString &message, const QString &informativeText) {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Nuvek"));
        box.setIconPixmap(QApplication::windowIcon().pixmap(64));
        box.setText(message);
        box.setInformativeText(informativeText);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    };
    return environment;
}
