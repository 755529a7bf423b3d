#pragma once

#include "ActivityMonitor/SiteLookup.h"
#include "Domain/ActivityService.h"
#include "Platform/Clock.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class ActivityStore;
class FrontApplicationMonitor;
class IdleMonitor;
class QCoreApplication;
class SessionLockMonitor;
class SessionService;
class SleepMonitor;
struct FrontApplication;

// What the activity monitor is built from. The references must outlive the monitor; the
// pointers may be null, and then what they report is not followed.
struct ActivityMonitorDependencies
{
    SessionService &sessions;
    ActivityStore &store;
    Clock &clock;
    FrontApplicationMonitor &frontApplication;
    IdleMonitor &idle;
    SleepMonitor *sleep = nullptr;          // machine sleep and wake
    SessionLockMonitor *lock = nullptr;     // screen lock and unlock
    QCoreApplication *application = nullptr; // aboutToQuit stores the open interval
    std::optional<SiteLookup> sites;        // none: browsers are recorded as applications
    // The desktop entries of this program's own windows (the notch and the settings window);
    // time in front of them is never recorded. Windows of this process are skipped as well.
    QStringList ownApplicationIds;
};

// Records which application (or, with a site lookup, which web site) is in front as activity
// intervals, each tagged with the work session that was running and not paused when it opened,
// and is the screen-time view's ActivityService.
//
// One interval is open at a time, in memory only; it is closed, and stored at once, when
// another application comes to the front, the session link changes, the user has been idle for
// 300 s (it then ends at the last input; where the idle time is unknown this rule does not
// apply), the machine sleeps, the displays power down, the screen locks, or the application
// quits. While one of those pauses is in force nothing opens. An interval never ends before it
// starts: one that would (opened while nobody was at the keyboard, then closed by the idle rule)
// held no time and is dropped, neither stored nor logged.
//
// It wakes only for events, plus a pass every 5 s while a work session runs or an interval is
// open (the idle rule, the displays' power state, a browser's front tab); after closing an
// interval for idleness or for the displays it waits for the next input instead of polling.
// Main thread only; lives until the process ends.
class ActivityMonitor final : public ActivityService
{
    Q_OBJECT
public:
    // The interval still open.
    struct Open
    {
        std::optional<QUuid> sessionID;
        QString key;
        QString label;
        bool isWebsite = false;
        QDateTime start;

        bool operator==(const Open &) const = default;
    };

    static constexpr double kIdleLimit = 300; // seconds without input that end an interval
    static constexpr double kPassInterval = 5;

    // Starts monitoring at once: follows the sources in `dependencies` and opens an interval
    // for the application in front.
    explicit ActivityMonitor(ActivityMonitorDependencies dependencies, QObject *parent = nullptr);
    ~ActivityMonitor() override;

    QList<ActivityInterval> intervals(const QDateTime &day, const QDateTime &now) override;
    std::optional<QDateTime> firstDay() override;

    // The open interval; changes are announced by openIntervalChanged().
    const std::optional<Open> &current() const { return m_current; }
    // The pause reasons in force: "asleep", "displayAsleep", "locked".
    const QSet<QString> &pauseReasons() const { return m_paused; }

    // To be called right after the stored activity history was deleted: the open interval
    // began before the deletion, so it is dropped unstored and a fresh one opens now for the
    // application in front.
    void historyCleared();

private:
    void checkFrontmost(bool force);
    QCoro::Task<> lookUpSite(FrontApplication application, QString label);
    bool isOwn(const FrontApplication &application) const;
    void open(const QString &key, const QString &label, bool isWebsite);
    void close(const QDateTime &end);
    void pause(const QString &reason);
    void resume(const QString &reason);
    std::optional<QUuid> currentSessionID() const;
    bool sessionRunning() const;
    void sessionChanged();
    void pass();
    void updateLoop();
    void setCurrent(std::optional<Open> open);

    ActivityMonitorDependencies m_deps;
    std::optional<Open> m_current;
    QSet<QString> m_paused;
    // The start of the session the open interval is linked to: where to look for it at close.
    QDateTime m_linkedSessionStart;
    ClockTimer m_nextPass; // scheduled only while the loop runs
    bool m_loopRunning = false;
    bool m_awaitingInput = false; // an idle or display-asleep close waits for the user's return
    bool m_toldIdleUnknown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
