#include "ActivityMonitor/ActivityMonitor.h"

#include "Domain/ActivityStore.h"
#include "Domain/SessionService.h"
#include "Domain/TimeMath.h"
#include "Platform/FrontApplicationMonitor.h"
#include "Platform/IdleMonitor.h"
#include "Platform/Log.h"
#include "Platform/SessionLockMonitor.h"
#include "Platform/SleepMonitor.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {
// Its debug lines (one per stored interval) are for whoever turns them on, not for the console
// of every run.
Q_LOGGING_CATEGORY(lcActivity, "app.nuvek.activity", QtInfoMsg)

const QString kAsleep = QStringLiteral("asleep");
const QString kDisplayAsleep = QStringLiteral("displayAsleep");
const QString kLocked = QStringLiteral("locked");

// The calendar day in the user's time zone that holds `t`, as UTC time points.
std::pair<QDateTime, QDateTime> dayBounds(const QDateTime &t)
{
    const QDate date = t.toLocalTime().date();
    return {date.startOfDay().toUTC(), date.addDays(1).startOfDay().toUTC()};
}
}

ActivityMonitor::ActivityMonitor(ActivityMonitorDependencies dependencies, QObject *parent)
    : ActivityService(parent)
    , m_deps(std::move(dependencies))
{
    connect(&m_deps.frontApplication, &FrontApplicationMonitor::frontApplicationChanged, this, [this] {
        checkFrontmost(true);
        updateLoop();
    });
    if (m_deps.sleep) {
        connect(m_deps.sleep, &SleepMonitor::aboutToSleep, this, [this] { pause(kAsleep); });
        connect(m_deps.sleep, &SleepMonitor::didWake, this, [this] { resume(kAsleep); });
    }
    if (m_deps.lock) {
        connect(m_deps.lock, &SessionLockMonitor::locked, this, [this] { pause(kLocked); });
        connect(m_deps.lock, &SessionLockMonitor::unlocked, this, [this] { resume(kLocked); });
        // Started behind a locked screen: nothing is in front of the user until it unlocks.
        if (m_deps.lock->isLocked())
            m_paused.insert(kLocked);
    }
    if (m_deps.application)
        connect(m_deps.application, &QCoreApplication::aboutToQuit, this, [this] {
            close(m_deps.clock.now());
            updateLoop();
        });
    connect(&m_deps.sessions, &SessionService::stateChanged, this, &ActivityMonitor::sessionChanged);
    connect(&m_deps.idle, &IdleMonitor::inputResumed, this, [this] {
        if (std::exchange(m_awaitingInput, false))
            pass();
    });
    checkFrontmost(true);
    updateLoop();
}

ActivityMonitor::~ActivityMonitor()
{
    *m_alive = false;
    m_deps.idle.cancelWatch();
}

std::optional<QUuid> ActivityMonitor::currentSessionID() const
{
    const SessionState state = m_deps.sessions.state();
    const SessionRecord *record = runningRecord(state);
    if (!record || record->pausedAt)
        return std::nullopt;
    return record->id;
}

bool ActivityMonitor::sessionRunning() const
{
    const SessionState state = m_deps.sessions.state();
    return runningRecord(state) != nullptr;
}

bool ActivityMonitor::isOwn(const FrontApplication &application) const
{
    return m_deps.ownApplicationIds.contains(application.id)
        || (application.pid != 0 && application.pid == QCoreApplication::applicationPid());
}

void ActivityMonitor::setCurrent(std::optional<Open> open)
{
    m_current = std::move(open);
    Q_EMIT openIntervalChanged();
}

void ActivityMonitor::open(const QString &key, const QString &label, bool isWebsite)
{
    const std::optional<QUuid> link = currentSessionID();
    if (m_current && m_current->key == key && m_current->sessionID == link)
        return;
    const QDateTime now = m_deps.clock.now();
    close(now);
    if (link) {
        const SessionState state = m_deps.sessions.state();
        if (const SessionRecord *record = runningRecord(state))
            m_linkedSessionStart = record->start;
    }
    setCurrent(Open{link, key, label, isWebsite, now});
    m_awaitingInput = false;
}

void ActivityMonitor::close(const QDateTime &end)
{
    if (!m_current)
        return;
    Open open = *std::exchange(m_current, std::nullopt);
    Q_EMIT openIntervalChanged();
    // The idle rule ends an interval at the last input, which for one opened while nobody was at
    // the keyboard (a start or a wake without input) lies before its start: it held no time.
    if (!(end > open.start))
        return;

    // A session can be discarded while an interval linked to it is open: that time belonged to
    // the discarded session and goes with it, so the interval is not written back.
    if (open.sessionID) {
        const SessionState state = m_deps.sessions.state();
        const SessionRecord *running = runningRecord(state);
        if (!running || running->id != *open.sessionID) {
            const QList<SessionRecord> sameDay = m_deps.sessions.sessions(m_linkedSessionStart);
            const bool exists = std::any_of(sameDay.begin(), sameDay.end(),
                                            [&](const SessionRecord &r) { return r.id == *open.sessionID; });
            if (!exists)
                return;
        }
    }
    m_deps.store.record(ActivityInterval{open.sessionID, open.key, open.label, open.isWebsite, open.start, end});
    const qint64 seconds = qint64(std::trunc(TimeMath::secondsBetween(open.start, end)));
    qCDebug(lcActivity, "saved %s %lld s", Private::text(), static_cast<long long>(seconds));
}

void ActivityMonitor::checkFrontmost(bool force)
{
    if (!m_paused.isEmpty())
        return;
    const std::optional<FrontApplication> front = m_deps.frontApplication.frontApplication();
    if (!front || front->id.isEmpty() || isOwn(*front))
        return;
    const QString label = front->name.isEmpty() ? front->id : front->name;
    if (force || !m_current)
        open(front->id, label, false);
    if (m_deps.sites && m_deps.sites->isSupportedBrowser && m_deps.sites->frontTabHost
        && m_deps.sites->isSupportedBrowser(front->id))
        lookUpSite(*front, label);
}

QCoro::Task<> ActivityMonitor::lookUpSite(FrontApplication application, QString label)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> host = co_await m_deps.sites->frontTabHost(application.id);
    if (alive.expired() || !m_paused.isEmpty())
        co_return;
    // A late answer for a browser that is no longer in front is dropped.
    const std::optional<FrontApplication> front = m_deps.frontApplication.frontApplication();
    if (!front || front->id != application.id)
        co_return;
    if (host && !host->isEmpty())
        open(*host, *host, true);
    else
        open(application.id, label, false);
    updateLoop();
}

void ActivityMonitor::pause(const QString &reason)
{
    m_paused.insert(reason);
    close(m_deps.clock.now());
    updateLoop();
}

void ActivityMonitor::resume(const QString &reason)
{
    m_paused.remove(reason);
    if (m_paused.isEmpty())
        checkFrontmost(true);
    updateLoop();
}

void ActivityMonitor::sessionChanged()
{
    // Reopening with the same key splits the open interval exactly when the session link
    // changed, and leaves it alone otherwise.
    if (m_current) {
        const Open open = *m_current;
        this->open(open.key, open.label, open.isWebsite);
    }
    updateLoop();
}

void ActivityMonitor::pass()
{
    if (m_deps.idle.displaysAsleep()) {
        if (!m_paused.contains(kDisplayAsleep))
            pause(kDisplayAsleep);
    } else if (m_paused.contains(kDisplayAsleep)) {
        resume(kDisplayAsleep);
    }
    const std::optional<double> idle = m_deps.idle.idleSeconds();
    if (!idle && !std::exchange(m_toldIdleUnknown, true))
        qCWarning(lcActivity, "idle time is unknown: intervals end at a change of application, a lock, sleep or quit, "
                              "not after %d s without input", int(kIdleLimit));
    if (idle && *idle >= kIdleLimit) {
        close(TimeMath::addSeconds(m_deps.clock.now(), -*idle));
        m_awaitingInput = true;
    } else {
        m_awaitingInput = m_paused.contains(kDisplayAsleep);
        checkFrontmost(false);
    }
    updateLoop();
}

void ActivityMonitor::updateLoop()
{
    if (!m_current && !sessionRunning()) {
        if (std::exchange(m_loopRunning, false))
            m_nextPass.cancel();
        // Nothing polls now: the user's return, when awaited, comes as an event.
        if (m_awaitingInput)
            m_deps.idle.watchNextInput();
        return;
    }
    m_deps.idle.cancelWatch();
    if (!std::exchange(m_loopRunning, true))
        m_nextPass = m_deps.clock.after(kPassInterval, [this] {
            m_loopRunning = false;
            pass();
        });
}

void ActivityMonitor::historyCleared()
{
    if (m_current) {
        setCurrent(std::nullopt);
        qCDebug(lcActivity, "dropped the open interval: the history was cleared");
    }
    checkFrontmost(true);
    updateLoop();
}

QList<ActivityInterval> ActivityMonitor::intervals(const QDateTime &day, const QDateTime &now)
{
    QList<ActivityInterval> result = m_deps.store.intervals(day);
    const auto [dayStart, dayEnd] = dayBounds(day);
    if (m_current) {
        const QDateTime start = std::max(m_current->start, dayStart);
        const QDateTime end = std::min(now, dayEnd);
        if (end > start)
            result.append(ActivityInterval{m_current->sessionID, m_current->key, m_current->label,
                                           m_current->isWebsite, start, end});
    }
    QSet<QUuid> known;
    const QDate date = dayStart.toLocalTime().date();
    for (const QDateTime &d : {date.addDays(-1).startOfDay(), dayStart})
        for (const SessionRecord &record : m_deps.sessions.sessions(d))
            known.insert(record.id);
    const SessionState state = m_deps.sessions.state();
    if (const SessionRecord *running = runningRecord(state))
        known.insert(running->id);
    for (ActivityInterval &interval : result)
        if (interval.sessionID && !known.contains(*interval.sessionID))
            interval.sessionID.reset();
    return result;
}

std::optional<QDateTime> ActivityMonitor::firstDay()
{
    return m_deps.store.firstDay();
}
