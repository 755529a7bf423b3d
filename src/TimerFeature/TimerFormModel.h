#pragma once

#include "Domain/SessionValues.h"

#include <QObject>

// What the next work session will be: a planned length in whole seconds, or an open-ended
// stopwatch. One form lives for the whole process and is never stored, so every launch starts
// from 25 minutes. It is not reset by a start or the end of a session. Main thread only.
class TimerFormModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(bool isStopwatch READ isStopwatch WRITE setIsStopwatch NOTIFY isStopwatchChanged)
public:
    static constexpr qint64 initialSeconds = 1500;
    // The lengths a form can hold: 1 s to one second less than a day.
    static constexpr qint64 minimumSeconds = 1;
    static constexpr qint64 maximumSeconds = 86399;

    explicit TimerFormModel(QObject *parent = nullptr);

    // The planned length. It keeps its value while the stopwatch is on, so turning the
    // stopwatch off brings the last length back.
    qint64 seconds() const { return m_seconds; }
    // Ignores a length outside minimumSeconds…maximumSeconds; notifies only on a change.
    void setSeconds(qint64 seconds);

    bool isStopwatch() const { return m_isStopwatch; }
    void setIsStopwatch(bool isStopwatch);

    // The draft of the next session: no name, input or to-do (the session service names it),
    // and the planned length unless the stopwatch is on.
    SessionDraft draft() const;

Q_SIGNALS:
    void secondsChanged();
    void isStopwatchChanged();

private:
    qint64 m_seconds = initialSeconds;
    bool m_isStopwatch = false;
};
