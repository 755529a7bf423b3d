#pragma once

#include "Domain/ActivityService.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Clock;
class SessionService;

// What every screen-time card of the process reads, made once by the application and handed to
// each card it builds (one per display): the clock, the session service, the activity service
// (none until the activity monitor exists) and whether the guided tour wants sample data.
//
// The cards cache the activity history they have read. The application calls clearCaches()
// after it deleted that history, and setActivity() when the activity monitor is made; both
// make every card forget what it read, so deleted or never-read history does not stay on screen.
class ScreenTimeSource : public QObject
{
    Q_OBJECT
public:
    ScreenTimeSource(Clock &clock, SessionService &sessions, std::function<bool()> sample,
                     ActivityService *activity = nullptr, QObject *parent = nullptr);

    Clock &clock() const { return m_clock; }
    SessionService &sessions() const { return m_sessions; }
    ActivityService *activity() const { return m_activity; }
    bool sample() const { return m_sample && m_sample(); }

    // Hands the cards the activity service once it exists. A new service clears the caches.
    void setActivity(ActivityService *activity);
    // Makes every card drop the intervals and the first day it has read.
    void clearCaches();

Q_SIGNALS:
    void historyCleared();

private:
    Clock &m_clock;
    SessionService &m_sessions;
    std::function<bool()> m_sample;
    QPointer<ActivityService> m_activity;
};
