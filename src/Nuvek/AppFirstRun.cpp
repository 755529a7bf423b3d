// The delegate's first run and what the notch shows: the onboarding window, the services that
// wait for the onboarding, the welcome flag and the tour, the notch sections and the closed-notch
// table, the tour's hooks, the work sessions' away check, form and timeline, and the end-of-session
// sound.
#include "Nuvek/AppDelegate.h"

#include "ActivityMonitor/ActivityMonitor.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/SpringAnimator.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/GoogleCalendarService.h"
#include "GoogleCalendar/MeetingLinks.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "HomeFeature/ScreenTimeView.h"
#include "Nuvek/AccessItems.h"
#include "Nuvek/BluetoothPermission.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/LiveDataTasks.h"
#include "Nuvek/NotchActions.h"
#include "Nuvek/NotchSections.h"
#include "Nuvek/SettingsCopy.h"
#include "Nuvek/WelcomeFlag.h"
#include "NotchShell/ScreenManager.h"
#include "OnboardingFeature/OnboardingWindowController.h"
#include "OnboardingFeature/ReadyPage.h"
#include "OnboardingFeature/Tour.h"
#include "OnboardingFeature/WelcomePage.h"
#include "Platform/AppPaths.h"
#include "Platform/CanberraEventSound.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SessionStore/LocalStore.h"
#include "TimerFeature/AwayCard.h"
#include "TimerFeature/AwayCheck.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerClosedViews.h"
#include "TimerFeature/TimerFormModel.h"
#include "TimerFeature/TimerSection.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// The tour's stops: the section each one shows and its line.
QList<TourStop> tourStops()
{
    return {
        {QStringLiteral("timer"), QStringLiteral("Start a session. Note what you did.")},
        {QStringLiteral("calendar"), QStringLiteral("Your day. Join a meeting with one click.")},
        {QStringLiteral("screentime"), QStringLiteral("See where the time goes.")},
        {QStringLiteral("scratchpad"), QStringLiteral("Jot a thought. Type - for a list, [] for a to-do.")},
        {QStringLiteral("ready"), QStringLiteral("Calls, music and AirPods show here. Settings are in the tray menu.")},
    };
}

}

void AppDelegate::makeOnboardingWindow()
{
    // A first run shows the access window: its Bluetooth row then shows the answer at once, not
    // an "Allow…" that turns into it. Other launches never ask BlueZ unless a row is drawn.
    if (m_welcome->showing() && live().bluetooth)
        live().bluetooth->state();
    const QPointer<AppDelegate> self(this);
    // The items are made as each window is, not at launch: a desktop often gets its default
    // browser after the application started, and a replayed tour shows the one it has now.
    const auto accessItems = [self] {
        QList<AccessItem> access;
        if (!self)
            return access;
        access << calendarAccessItem(*self->calendar, GoogleAuth::canSignIn(self->googleClientID()));
        access += makeAccessItems(self->accessServices());
        return access;
    };
    onboarding = std::make_unique<OnboardingWindowController>(
        accessItems,
        BoolBinding::of<PreferencesService>(m_preferences.get(), &PreferencesService::launchAtLogin,
                                            &PreferencesService::setLaunchAtLogin,
                                            &PreferencesService::launchAtLoginChanged),
        [self] {
            if (self && self->m_firstRun)
                self->m_firstRun->finishOnboarding();
        },
        [] { return QStringLiteral("Welcome"); }, OnboardingWindowController::Environment{m_clock, *m_frontWindow});
    stepDone("onboarding");
}

void AppDelegate::makeAwayCheck()
{
    // The idle time comes from the launch's environment, else from the desktop's idle source.
    auto idleSeconds = m_environment.idleSeconds;
    if (!idleSeconds)
        idleSeconds = desktopIdleSeconds();
    m_awayCheck = std::make_unique<AwayCheck>(
        AwayCheckEnvironment{store->sessions(), m_clock, std::move(idleSeconds), m_sleep.get()});
    stepDone("awayCheck");
}

void AppDelegate::makeTimer()
{
    m_timerForm = std::make_unique<TimerFormModel>();
    // The timer views tick on the session clock's own checks, so a running session wakes the
    // process once a second however many views show its time.
    StoredSessionService &sessions = store->sessions();
    m_timeline = std::make_unique<SessionTimeline>(
        sessions, m_clock, [&sessions](QObject *context, std::function<void()> onTick) {
            QObject::connect(&sessions, &StoredSessionService::ticked, context, std::move(onTick));
        });
    stepDone("timer");
}

void AppDelegate::startOnboardedServices()
{
    OnboardedServices::Makers makers;
    makers.hasStore = [this] { return store != nullptr; };
    makers.makeDevices = [this] { makeDevices(); };
    // The activity monitor and the Bluetooth device service are made here once they exist, each
    // kept in a field of the delegate; the device service's maker also starts the task that
    // announces its devices on the device activity.
    makers.makeActivityMonitor = [this] { makeActivityMonitor(); };
    m_onboardedServices = std::make_unique<OnboardedServices>(std::move(makers));
    if (WelcomeFlag::onboardingDone(*m_defaults))
        m_onboardedServices->startActivityMonitoring();
    stepDone("onboardedServices");
}

void AppDelegate::makeTour()
{
    m_welcome = std::make_unique<WelcomeFlag>(!WelcomeFlag::onboardingDone(*m_defaults));
    tour = std::make_unique<Tour>(tourStops());
    stepDone("tour");
}

void AppDelegate::makeNotchContent()
{
    NotchActionsInputs actions;
    actions.collapseAll = [this] { if (screenManager) screenManager->collapseAll(); };
    actions.openSettingsPage = [this](std::optional<SettingsPage> page) { m_messages->openSettingsPage(page); };
    // The microphone settings come with dictation; without it that action only collapses the notch.
    plugCallControls(actions); // the current call's browser and its setup guide
    plugDictationActions(actions); // the desktop's sound settings, with dictation
    m_notchActions = std::make_unique<NotchActions>(std::move(actions));

    FirstRunInputs firstRun{*m_defaults, *m_preferences, *m_welcome, *tour, {}, {}, {}, {}, *m_onboardedServices};
    firstRun.collapseAll = [this] { if (screenManager) screenManager->collapseAll(); };
    firstRun.open = [this](const QString &section, bool makeKey) {
        if (screenManager)
            screenManager->open(section, makeKey);
    };
    firstRun.select = [this](const QString &section) { if (screenManager) screenManager->select(section); };
    firstRun.showOnboardingWindow = [this] { if (onboarding) onboarding->show(); };
    m_firstRun = std::make_unique<FirstRun>(std::move(firstRun));

    // Each feature puts its page at its place here.
    SectionInputs sections;
    // The cards show sample data while the tour runs; the activity service comes with the
    // activity monitor.
    m_screenTime = std::make_unique<ScreenTimeSource>(m_clock, store->sessions(),
                                                      [this] { return tour && tour->index().has_value(); },
                                                      activity.get());
    sections.pages.screentime = [this] { return new ScreenTimeSection(*m_screenTime); };
    sections.pages.calendar = calendarPage();
    makeScratchpad(); // after the screen-time and calendar pages, as the launch orders it
    sections.pages.scratchpad = scratchpadPage();
    sections.pages.welcome = [self = QPointer<AppDelegate>(this)] {
        return new WelcomePage([self] {
            if (self && self->m_firstRun)
                self->m_firstRun->beginOnboarding();
        });
    };
    sections.pages.ready = readyPage(); // previews of the call, music and device wings
    // The frame ticker and the motion settings are made with the panels, before any page is.
    sections.pages.timer = [this] {
        return new TimerSection(TimerSectionEnvironment{*m_timeline, *m_timerForm, *m_frameTicker, m_motion.get()});
    };
    plugMediaSections(sections);
    plugDictationSection(sections); // the dictation page and the widgets rule
    m_notchContent.sections = makeNotchSections(*m_welcome, *tour, std::move(sections));

    // Each activity's model fills its column here once it exists.
    ClosedNotchInputs closed;
    SessionService &sessions = store->sessions();
    SessionTimeline *timeline = m_timeline.get();
    closed.session.running = [&sessions] { return std::holds_alternative<SessionRunning>(sessions.state()); };
    closed.session.wings = {[timeline] { return new TimerClosedRing(*timeline); },
                            [timeline] { return new TimerClosedTime(*timeline); }};
    closed.session.changes = observeSignal(&sessions, &SessionService::stateChanged);
    AwayCheck *away = m_awayCheck.get();
    closed.awayCheck.away = [away] { return away->away().has_value(); };
    closed.awayCheck.lastAway = [away] { return away->lastAway().has_value(); };
    closed.awayCheck.card = [away] { return new AwayCard(*away); };
    closed.awayCheck.changes = [source = QPointer<AwayCheck>(away)](QObject *context, std::function<void()> onChange) {
        if (!source)
            return;
        QObject::connect(source.data(), &AwayCheck::awayChanged, context, onChange);
        QObject::connect(source.data(), &AwayCheck::lastAwayChanged, context, std::move(onChange));
    };
    plugDictationColumn(closed);
    plugMediaColumns(closed);
    fillMeetingColumn(closed);
    m_closedContent->plug(std::move(closed));
    stepDone("notchContent");
}

void AppDelegate::openWelcome()
{
    if (!m_welcome->showing())
        return;
    qCDebug(lcApp) << "first run: the notch opens on the welcome page";
    screenManager->open(QStringLiteral("welcome"), true);
    stepDone("welcome");
}

void AppDelegate::followTour()
{
    const QPointer<AppDelegate> self(this);
    tour->setOnEnd([self] {
        if (self && self->m_firstRun)
            self->m_firstRun->tourEnded();
    });
    m_firstRun->followTour();
    stepDone("firstRun");
}

void AppDelegate::watchFinishedSessions()
{
    m_eventSound = m_environment.eventSound;
    if (!m_eventSound)
        m_eventSound = std::make_shared<CanberraEventSound>(QStringLiteral("Nuvek"), QLatin1String(AppPaths::bundleID));
    ::watchFinishedSessions(store->sessions(), *m_preferences,
                            [sound = m_eventSound] { sound->play(QString::fromLatin1(endSoundEvent)); });
    stepDone("endSound");
}

std::optional<QString> AppDelegate::currentMeetCode() const
{
    // The host is the one the call service looks for in the browser's tabs.
    return ::currentMeetCode(calendar->monthEvents(), m_clock.now(), MeetingLinks::googleMeetHost);
}

std::optional<QString> AppDelegate::meetingTitle(const QString &code) const
{
    return ::meetingTitle(calendar->monthEvents(), code);
}
