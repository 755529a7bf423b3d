#include "HomeFeature/ScreenTimeSource.h"

ScreenTimeSource::ScreenTimeSource(Clock &clock, SessionService &sessions, std::function<bool()> sample,
                                   ActivityService *activity, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sessions(sessions)
    , m_sample(std::move(sample))
    , m_activity(activity)
{
}

void ScreenTimeSource::setActivity(ActivityService *activity)
{
    if (m_activity == activity)
        return;
    m_activity = activity;
    // A card made before the service existed remembers "no first day" and empty days.
    Q_EMIT historyCleared();
}

void ScreenTimeSource::clearCaches()
{
    Q_EMIT historyCleared();
}
