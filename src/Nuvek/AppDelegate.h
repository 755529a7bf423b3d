#pragma once

#include "ActivityMonitor/SiteLookup.h"
#include "Domain/Result.h"
#include "Nuvek/Launch.h"
#include "NotchShell/NotchContent.h"
#include "Platform/Clock.h"
#include "SettingsFeature/FeedbackView.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <initializer_list>
#include <memory>

class ActivityMonitor;
struct AppDictation;
class LocalDictation;
struct DictationActions;
class AppShellPreferences;
struct AccessItem;
struct AccessServices;
struct ClosedNotchInputs;
struct LiveServices;
struct NotchActionsInputs;
struct SectionInputs;
class AwayCheck;
class BrowserCallback;
class ClosedNotchContent;
struct ClosedNotchInputs;
class CrashReports;
class EventSound;
class FeedbackWindowController;
class FirstRun;
class NotchActions;
class OnboardedServices;
class OnboardingWindowController;
class ReportClient;
class Tour;
class WelcomeFlag;
class DefaultsStore;
class FrameTicker;
class FrontApplicationMonitor;
class FrontWindow;
class GoogleCalendarService;
class HttpTransport;
class IdleMonitor;
struct GoogleCalendarDependencies;
class InstanceMessages;
class InstanceRegistry;
class LocalStore;
class LoginItem;
class MeetingAlert;
class MainMenu;
class MotionSettings;
class NetworkMonitor;
class NotchDisplays;
class NotchSpace;
class NotificationBus;
class QuitSignals;
class ScratchpadModel;
class ScreenManager;
class ScreenTimeSource;
class SessionLockMonitor;
class SessionTimeline;
class SecretStore;
class SettingsActions;
class SettingsInstance;
class SleepMonitor;
class StatusItem;
class StatusMenu;
class TimerFormModel;
class UserDefaultsPreferences;

// The application delegate and composition root: one per process. It decides the process's
// role, runs the launch of that role (Launch.cpp), owns everything the launch makes for the
// life of the process, and answers the application's lifecycle:
//
//   role       plain launch: the notch instance      "--settings" among the arguments
//   windows    last window closed: keeps running     last window closed: quits
//   quit       refused while a move runs; otherwise the process ends
//   at quit    terminates the other instances         announces "changed" to the notch instance
//
// A "changed" message from the settings instance reloads the preferences and the calendar
// accounts 0.3 s after the last message of a burst.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(LaunchEnvironment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    bool isSettingsMode() const { return settingsMode; }
    // Whether `arguments` make the settings instance: one of them is exactly "--settings".
    static bool settingsModeFor(const QStringList &arguments);
    // Nuvek's icon, from the images compiled into the program (48, 128 and 256 pixels). Both
    // roles make it the application's window icon as the delegate is made, so every window and
    // message box carries it in its title bar and the task bar.
    static QIcon applicationIcon();

    // Runs the launch of this process's role; called once from the event loop's first turn. The
    // notch instance makes its closed notch at once and the rest of its steps on the following
    // turns of the event loop; hasLaunched() tells when the last one has run.
    void applicationDidFinishLaunching();
    // Whether every step of the notch instance's launch has run.
    bool hasLaunched() const { return m_launched; }

    // The handler of "changed": (re)starts the 0.3 s wait before the reload.
    void reloadAfterChange();

    // What the launch made (null until made, or when the launch stopped before).
    StatusMenu *statusMenuObject() const { return m_statusMenu.get(); }
    StatusItem *statusItemObject() const { return statusItem.get(); }
    ScreenManager *screenManagerObject() const { return screenManager.get(); }
    LocalStore *storeObject() const { return store.get(); }
    GoogleCalendarService *calendarObject() const { return calendar.get(); }
    UserDefaultsPreferences *preferencesObject() const { return m_preferences.get(); }
    DefaultsStore *defaultsObject() const { return m_defaults.get(); }
    Tour *tourObject() const { return tour.get(); }
    WelcomeFlag *welcomeObject() const { return m_welcome.get(); }
    FirstRun *firstRunObject() const { return m_firstRun.get(); }
    OnboardedServices *onboardedServicesObject() const { return m_onboardedServices.get(); }
    OnboardingWindowController *onboardingObject() const { return onboarding.get(); }
    FeedbackWindowController *feedbackObject() const { return feedback.get(); }
    ClosedNotchContent *closedContentObject() const { return m_closedContent.get(); }
    AwayCheck *awayCheckObject() const { return m_awayCheck.get(); }
    TimerFormModel *timerFormObject() const { return m_timerForm.get(); }
    SessionTimeline *sessionTimelineObject() const { return m_timeline.get(); }
    ScreenTimeSource *screenTimeObject() const { return m_screenTime.get(); }
    ActivityMonitor *activityObject() const { return activity.get(); }
    SettingsActions *settingsActionsObject() const { return m_settingsActions.get(); }
    MeetingAlert *meetingAlertObject() const { return m_meetingAlert.get(); }
    ScratchpadModel *scratchpadObject() const { return m_scratchpad.get(); }

    // The feedback window's send: the diagnostics when asked for, to the report server.
    QCoro::Task<Result<QString>> sendFeedback(FeedbackKind kind, QString text, bool includeDiagnostics);
    // The diagnostics text the user may attach to feedback.
    QString diagnosticsText() const;
    // The calendar lookups of the call service and the call activity: the Meet code of the
    // meeting running now, and the title of the meeting of a code.
    std::optional<QString> currentMeetCode() const;
    std::optional<QString> meetingTitle(const QString &code) const;
    // The actions the notch's pages are given.
    NotchActions *notchActionsObject() const { return m_notchActions.get(); }
    // The browser bridge, the media, call and device services and their activities (null
    // until the launch made them).
    const LiveServices *liveServicesObject() const { return m_live.get(); }
    // The sign-in's browser side: its redirect receiver and the closing of its tab.
    BrowserCallback *browserCallbackObject() const { return m_browser.get(); }
    // The dictation controller; null unless the launch environment brought its ports (the
    // running application makes none).
    LocalDictation *dictationObject() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The launch (Launch.cpp): the notch instance's steps in order, and what they call.
    void launchNotchInstance();
    using LaunchStep = void (AppDelegate::*)();
    // Runs `steps` in order, one per turn of the event loop, from the next turn on.
    void launchLater(std::initializer_list<LaunchStep> steps);
    void runLaterStep();
    // Drops the launch's steps still to run (at quit and at teardown).
    void stopLaunch();
    void makeSharedServices();
    void finishSharedServices();
    bool handsOverRedirect();
    bool claimsRole();
    void startSettings();
    void becomeAccessory();
    void makeStatusMenu();
    void makeMainMenu();
    void makeStatusItem();
    bool openStore();
    void makePreferences();
    void makeCalendar();
    void makeUpdater();
    void observeSettingsMessages();
    void makeScreenManager();
    void showSections();
    // Reports (AppReports.cpp).
    void installCrashCapture();
    void makeReports();
    void makeFeedbackWindow();
    // Work sessions (AppFirstRun.cpp).
    void makeAwayCheck();
    void makeTimer();
    // The activity monitor and its sources (AppActivity.cpp).
    void makeActivityMonitor();
    IdleMonitor &idleSource();
    std::function<std::optional<double>()> desktopIdleSeconds();
    void activityHistoryCleared();
    // The calendar's page and the meeting alert (AppCalendar.cpp).
    void makeMeetingAlert();
    void watchMeetings();
    NotchViewFactory calendarPage();
    void fillMeetingColumn(ClosedNotchInputs &closed);
    std::function<bool(const QUrl &)> urlOpener() const;
    // The scratchpad (AppScratchpad.cpp).
    void makeScratchpad();
    NotchViewFactory scratchpadPage();
    QString scratchpadExportText();
    // The scratchpad is made and its file is still being read.
    bool scratchpadPending() const;
    void flushScratchpad();
    // The first run and what the notch shows (AppFirstRun.cpp).
    void makeOnboardingWindow();
    void startOnboardedServices();
    void makeTour();
    void makeNotchContent();
    void openWelcome();
    void followTour();
    void watchFinishedSessions();
    void stepDone(const char *step);
    GoogleCalendarDependencies calendarDependencies();
    // The Google sign-in's client identifier: the launch environment's, else the build's.
    QString googleClientID() const;
    // The browser bridge and call control (AppBrowser.cpp).
    LiveServices &live();
    void makeBrowser();
    void makeCalls();
    void showCallGuide(const QString &browser);
    // The settings window's browser row, by bundle identifier: the guide runs here, and when it
    // ends the settings instance is told to read the shared defaults again.
    QCoro::Task<> showCallGuideForSettings(QString bundleId);
    // Closes, in every browser whose extension is connected, the tabs whose address contains
    // `needle`; does nothing without a bridge.
    void closeBrowserTabs(const QString &needle);
    void plugCallControls(NotchActionsInputs &actions);
    AccessServices accessServices();
    QList<AccessItem> settingsAccessItems(std::function<void(const QString &bundleId)> setUpCallControls);
    QStringList permissionLines() const;
    // Now playing, the audio route and the Bluetooth devices (AppMedia.cpp).
    void makeDeviceActivity();
    void makeDevices();
    void makeMedia();
    void makeReadyPreviews();
    NotchViewFactory readyPage();
    void plugMediaSections(SectionInputs &sections);
    void plugMediaColumns(ClosedNotchInputs &closed);
    std::function<std::optional<bool>()> bluetoothReader() const;
    // Dictation, behind the controller the running application never makes (AppDictation.cpp).
    void makeDictation();
    void applyDictationPreferences();
    DictationActions dictationActions();
    void plugDictationActions(NotchActionsInputs &actions);
    void plugDictationColumn(ClosedNotchInputs &closed);
    void plugDictationSection(SectionInputs &sections);

    // Lifecycle (AppDelegate.cpp).
    bool applicationShouldTerminate() const;
    void applicationWillTerminate();
    void terminate();
    void activateApplication();

    LaunchEnvironment m_environment;
    std::unique_ptr<Clock> m_ownClock;
    Clock &m_clock;

    // The desktop's services, made first so they outlive everything that uses them.
    std::unique_ptr<FrontWindow> m_frontWindow;
    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<NotificationBus> m_bus;
    std::unique_ptr<InstanceRegistry> m_instances;
    std::unique_ptr<InstanceMessages> m_messages;
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<BrowserCallback> m_browser;
    std::unique_ptr<SleepMonitor> m_sleep;
    std::unique_ptr<NetworkMonitor> m_network;
    std::unique_ptr<HttpTransport> m_networkAccess;
    std::unique_ptr<NotchSpace> m_notchSpace;
    std::unique_ptr<NotchDisplays> m_displays;
    std::unique_ptr<FrameTicker> m_frameTicker;
    std::unique_ptr<MotionSettings> m_motion;

    // Kept by the launch beyond the fields below: the menus and the preferences.
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<MainMenu> m_mainMenu;
    std::unique_ptr<UserDefaultsPreferences> m_preferences;
    std::unique_ptr<AppShellPreferences> m_shellPreferences;
    std::unique_ptr<SettingsActions> m_settingsActions;
    std::unique_ptr<OnboardedServices> m_onboardedServices;
    std::unique_ptr<AwayCheck> m_awayCheck;
    std::unique_ptr<MeetingAlert> m_meetingAlert;
    std::unique_ptr<ScratchpadModel> m_scratchpad; // flushed first at quit
    std::unique_ptr<TimerFormModel> m_timerForm;
    std::unique_ptr<SessionTimeline> m_timeline; // outlives the panels, whose timer views watch it
    std::unique_ptr<ScreenTimeSource> m_screenTime; // outlives the panels' screen-time cards
    std::unique_ptr<WelcomeFlag> m_welcome;
    std::unique_ptr<NotchActions> m_notchActions;
    std::unique_ptr<ClosedNotchContent> m_closedContent;
    std::unique_ptr<FirstRun> m_firstRun;
    std::shared_ptr<EventSound> m_eventSound;
    NotchContent m_notchContent; // handed to the screen manager
    // The activity monitor's sources of the desktop, made when first needed unless the launch
    // environment brings its own (AppActivity.cpp).
    std::unique_ptr<FrontApplicationMonitor> m_ownFrontApplication;
    std::unique_ptr<IdleMonitor> m_ownIdle;
    std::unique_ptr<SessionLockMonitor> m_ownSessionLock;
    std::optional<SiteLookup> m_activitySites; // set by the browser wiring before the onboarded services start

    // The delegate's fields, in the order of its field table (those of subsystems that exist).
    std::unique_ptr<StatusItem> statusItem;
    std::unique_ptr<ScreenManager> screenManager;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<SettingsInstance> settings; // the settings window and what it works with
    std::unique_ptr<Updater> updater;
    std::unique_ptr<GoogleCalendarService> calendar;
    std::unique_ptr<ActivityMonitor> activity; // once the onboarding is done
    std::unique_ptr<ReportClient> reportClient;
    std::unique_ptr<CrashReports> crashReports;
    std::unique_ptr<OnboardingWindowController> onboarding;
    std::unique_ptr<FeedbackWindowController> feedback;
    std::unique_ptr<Tour> tour;
    std::unique_ptr<AppDictation> dictation; // the controller and its ports; never made by the application itself
    QString dataFolder;
    ClockTimer reloadTask;
    bool settingsMode = false;

    bool m_terminating = false;
    std::deque<LaunchStep> m_laterSteps; // the launch's steps still to run
    bool m_launched = false;

    std::unique_ptr<LiveServices> m_live;
};
