#include "Nuvek/AppDelegate.h"

#include "ActivityMonitor/ActivityMonitor.h"
#include "MeetingFeature/MeetingAlert.h"
#include "Platform/FrontApplicationMonitor.h"
#include "Platform/IdleMonitor.h"
#include "Platform/SessionLockMonitor.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "DesignSystem/FrontWindow.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/SpringAnimator.h"
#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/GoogleCalendarService.h"
#include "Nuvek/AppDictation.h"
#include "Nuvek/AppShellPreferences.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/CrashReports.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/LiveDataTasks.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/NotchActions.h"
#include "Nuvek/ReportClient.h"
#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/OnboardingWindowController.h"
#include "OnboardingFeature/Tour.h"
#include "Platform/EventSound.h"
#include "SettingsFeature/FeedbackWindowController.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "TimerFeature/AwayCheck.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerFormModel.h"
#include "Nuvek/MainMenu.h"
#include "Nuvek/MoveToApplications.h"
#include "Nuvek/SettingsActions.h"
#include "Nuvek/SettingsCopy.h"
#include "Nuvek/SettingsInstance.h"
#include "Nuvek/StatusMenu.h"
#include "Nuvek/Updater.h"
#include "NotchShell/NotchDisplays.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/DefaultsStore.h"
#include "Platform/HttpTransport.h"
#include "Platform/InstanceRegistry.h"
#include "Platform/LoginItem.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/NotchSpace.h"
#include "Platform/NotificationBus.h"
#include "Platform/QuitSignals.h"
#include "Platform/SecretStore.h"
#include "Platform/SleepMonitor.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SessionStore/LocalStore.h"

#include <QImageReader>
#include <QPixmap>
#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWidget>

// Its debug lines (the reload, the tour's stops) are off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcApp, "app.nuvek.app", QtInfoMsg)

namespace {
// How long the notch instance waits after the last "changed" before it reloads.
constexpr double reloadDelay = 0.3;
}

AppDelegate::AppDelegate(LaunchEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_ownClock(m_environment.clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(m_environment.clock ? *m_environment.clock : *m_ownClock)
    , m_frontWindow(std::make_unique<FrontWindow>())
{
    dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Nuvek");
    settingsMode = settingsModeFor(m_environment.arguments);
    // The notch instance lives without windows; the settings instance is its settings window.
    QGuiApplication::setQuitOnLastWindowClosed(settingsMode);
    QApplication::setWindowIcon(applicationIcon());
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate()
{
    // Nothing runs on what is taken apart below. Of the delegate's own: the launch stops where it
    // is, and every call queued for the delegate (the launch's next step among them) is dropped
    // from the event queue; the reload's timer is cancelled. What the parts left waiting (their
    // queued calls, timers and tasks' wake-ups) goes with each of them.
    stopLaunch();
    if (qApp) {
        qApp->removeEventFilter(this);
        QCoreApplication::removePostedEvents(this);
    }
    // From outside: a message of the other instance, a sign-in's redirect or a request of the
    // registry that waits in the event queue finds no one listening, whenever it is delivered.
    // Only these signals: Qt's D-Bus keeps connections of its own to the bus objects.
    if (m_bus)
        QObject::disconnect(m_bus.get(), &NotificationBus::received, nullptr, nullptr);
    if (m_instances) {
        QObject::disconnect(m_instances.get(), &InstanceRegistry::activationRequested, nullptr, nullptr);
        QObject::disconnect(m_instances.get(), &InstanceRegistry::quitRequested, nullptr, nullptr);
    }
    reloadTask.cancel();
    // The launch's objects go in the reverse order of their making, before the services they use.
    settings.reset();
    screenManager.reset();
    m_firstRun.reset();
    m_closedContent.reset();
    m_notchContent = NotchContent{};
    m_notchActions.reset();
    m_live.reset(); // after the panels and pages that show its activities
    dictation.reset(); // after the panels that show it, before the preferences it follows
    tour.reset();
    m_welcome.reset();
    m_onboardedServices.reset();
    activity.reset();
    m_screenTime.reset();
    m_timeline.reset();
    m_timerForm.reset();
    m_awayCheck.reset();
    m_meetingAlert.reset();
    m_scratchpad.reset();
    feedback.reset();
    onboarding.reset();
    m_settingsActions.reset();
    m_shellPreferences.reset();
    updater.reset();
    crashReports.reset();
    reportClient.reset();
    calendar.reset();
    m_preferences.reset();
    store.reset();
    statusItem.reset();
    m_mainMenu.reset();
    m_statusMenu.reset();
    // Last, once every service has finished its streams: the tasks that fed the notch return
    // (only their wake-ups run; LiveDataTasks.h).
    drainEndedTasks();
}

QIcon AppDelegate::applicationIcon()
{
    // Read as PNG, told so and told not to guess: a file whose format is recognised asks every
    // image plugin, which loads them all (and the libraries they use) into the process.
    QIcon icon;
    for (int side : {48, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/app.nuvek.Nuvek-%1.png").arg(side), "png");
        reader.setAutoDetectImageFormat(false);
        if (const QImage image = reader.read(); !image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool AppDelegate::settingsModeFor(const QStringList &arguments)
{
    return SettingsCopy::isSettingsMode(arguments);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Every way of quitting (the menu, Ctrl+Q, the last window of the settings instance, the
    // session) reaches the application as one Quit event.
    if (watched == qApp && event->type() == QEvent::Quit && !applicationShouldTerminate()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::applicationShouldTerminate() const
{
    // A refused quit is dropped; nothing asks again once the move is over.
    return !MoveToApplications::isMoving();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    // A launch that is not over goes no further (the quit's wait below turns the event loop), and
    // no message of another instance is handled any more.
    stopLaunch();
    if (m_messages)
        m_messages->holdMessages();
    // The scratchpad first: its save returns only once the document is on disk. The settings
    // instance announces "changed" as it ends: its start installed that (SettingsInstance). The
    // notch instance ends every other instance.
    flushScratchpad();
    if (!settingsMode && m_messages)
        m_messages->terminateOtherInstances();
}

void AppDelegate::terminate()
{
    QCoreApplication::quit();
}

void AppDelegate::reloadAfterChange()
{
    // A newer message replaces (and so cancels) the waiting reload.
    reloadTask = m_clock.after(reloadDelay, [this] {
        qCDebug(lcApp) << "reloading preferences and calendar accounts";
        if (m_preferences)
            m_preferences->reload();
        if (calendar)
            calendar->reloadAccounts();
        applyDictationPreferences();
    });
}

void AppDelegate::activateApplication()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && FrontWindow::isTitled(window)) {
            m_frontWindow->bringToFront(window);
            return;
        }
    }
}
