#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/SessionService.h"
#include "Platform/Clock.h"

#include <memory>

class SessionEntity;
class SleepMonitor;
class StoreContext;

// Work sessions kept as SessionEntity rows of the local store. It is the only writer of
// sessions. Besides the commands it runs the session clock (a check once a second while a
// session runs, placed on the session's whole seconds and announced by ticked(), which
// finishes a planned session whose plan is used up), pauses the running
// session when the machine goes to sleep and resumes it at the wake if the sleep paused it,
// pauses it when the application quits, and on creation takes up the newest session that an
// earlier run left without an end.
//
// Saves never report to the caller: a failed save is logged and its changes stay pending in
// the shared context, and `state` shows the change all the same. Main thread only.
class StoredSessionService final : public SessionService
{
    Q_OBJECT
public:
    // Restores an unfinished session, then follows `sleepMonitor` (when given).
    StoredSessionService(StoreContext &context, Clock &clock, SleepMonitor *sleepMonitor, QObject *parent = nullptr);
    ~StoredSessionService() override;

    SessionState state() const override { return m_state; }
    void start(const SessionDraft &draft) override;
    void stop() override;
    void pause() override;
    void resume() override;
    void addPausedTime(double seconds) override;
    void discard() override;
    QList<SessionRecord> sessions(const QDateTime &day) override;
    AsyncStream<SessionRecord> finishedSessions() override;

    // The machine is about to sleep: pauses a running, unpaused session and remembers that
    // the sleep did it.
    void handleWillSleep();
    // The machine has woken: resumes the session if the sleep paused it.
    void handleDidWake();
    // The application is about to quit: pauses the running session so it is saved paused.
    void handleWillTerminate();

Q_SIGNALS:
    // The session clock checked the running session (paused too) and it goes on. While the
    // session runs unpaused the checks fall just after each change of its shown whole second
    // (remaining with a plan, else elapsed), so views of its time can redraw on this signal
    // alone; the service's state did not change.
    void ticked();

private:
    void setState(SessionState state);
    void persist();
    void startTick();
    void checkTick();
    void restoreUnfinished();

    SessionState m_state = SessionIdle{};
    StoreContext &m_context;
    Clock &m_clock;
    std::shared_ptr<SessionEntity> m_entity;
    ClockTimer m_tick;
    StreamFanout<SessionRecord> m_finished;
    bool m_pausedBySleep = false;
};
