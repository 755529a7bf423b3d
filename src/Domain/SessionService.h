#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/SessionValues.h"

#include <QList>
#include <QObject>

// Work sessions: the one running now and those of a day. `state` is observable through
// stateChanged(). Main thread only.
class SessionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SessionState state READ state NOTIFY stateChanged)
public:
    virtual SessionState state() const = 0;

    // The six commands below leave state() up to date when they return.

    // Starts a session from the draft when none is running; otherwise does nothing.
    virtual void start(const SessionDraft &draft) = 0;
    // Finishes the running session and sends its final record on every finishedSessions() stream.
    virtual void stop() = 0;
    // Pauses / resumes the running session.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Adds `seconds` to the paused time of the running, unpaused session.
    virtual void addPausedTime(double seconds) = 0;
    // Deletes the running session without keeping it; no stream receives it.
    virtual void discard() = 0;

    // The sessions that started on the day (any time point within it, in the user's time
    // zone), ordered by start.
    virtual QList<SessionRecord> sessions(const QDateTime &day) = 0;

    // One stream per subscriber: every stream receives each session that finishes after its
    // request, stopped by a caller or ended by the session clock. A stream whose consumer has
    // gone is dropped.
    virtual AsyncStream<SessionRecord> finishedSessions() = 0;

Q_SIGNALS:
    void stateChanged();

protected:
    explicit SessionService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
