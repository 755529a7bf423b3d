// The delegate's activity monitor: made once the onboarding is done and the store is open, over
// the desktop's sources (the active window and idle time as WindowSystem.h chooses them,
// logind's screen lock and sleep) and the browser's site lookup when there is one; the screen-time cards read it, and the
// away check reads the same idle source.
#include "Nuvek/AppDelegate.h"

#include "ActivityMonitor/ActivityMonitor.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Nuvek/WindowSystem.h"
#include "Platform/AppPaths.h"
#include "Platform/FrontApplicationMonitor.h"
#include "Platform/IdleMonitor.h"
#include "Platform/LogindSessionLockMonitor.h"
#include "Platform/SleepMonitor.h"
#include "SessionStore/LocalStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// The source the launch environment brings, else the desktop's own, made once into `own`.
template<typename Source, typename Make>
Source &sourceOf(Source *given, std::unique_ptr<Source> &own, Make make)
{
    if (given)
        return *given;
    if (!own)
        own = make();
    return *own;
}

}

IdleMonitor &AppDelegate::idleSource()
{
    // A connection of its own; it wakes only for the compositor's or server's answers.
    return sourceOf<IdleMonitor>(m_environment.idle, m_ownIdle, [this] {
        return makeIdleMonitor(m_environment.windowSystem, m_clock, ActivityMonitor::kIdleLimit);
    });
}

std::function<std::optional<double>()> AppDelegate::desktopIdleSeconds()
{
    return [&idle = idleSource()] { return idle.idleSeconds(); };
}

void AppDelegate::makeActivityMonitor()
{
    if (activity || !store)
        return;
    FrontApplicationMonitor &front = sourceOf<FrontApplicationMonitor>(
        m_environment.frontApplication, m_ownFrontApplication,
        [this] { return makeFrontApplicationMonitor(m_environment.windowSystem); });
    SessionLockMonitor &lock = sourceOf<SessionLockMonitor>(m_environment.sessionLock, m_ownSessionLock,
                                                            [] { return std::make_unique<LogindSessionLockMonitor>(); });
    const QString bundleID = QLatin1String(AppPaths::bundleID);
    activity = std::make_unique<ActivityMonitor>(ActivityMonitorDependencies{
        store->sessions(), store->activity(), m_clock, front, idleSource(), m_sleep.get(), &lock, qApp,
        m_activitySites, {bundleID, bundleID + QStringLiteral(".Settings")}});
    // Cards made before the monitor forget the "no history" they read without it.
    if (m_screenTime)
        m_screenTime->setActivity(activity.get());
    qCDebug(lcApp) << "activity monitor started";
}

void AppDelegate::activityHistoryCleared()
{
    // The open interval began before the deletion: it must not be written back.
    if (activity)
        activity->historyCleared();
}
