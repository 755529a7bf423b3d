#include "TimerFeature/TimerFormModel.h"

TimerFormModel::TimerFormModel(QObject *parent)
    : QObject(parent)
{
}

void TimerFormModel::setSeconds(qint64 seconds)
{
    if (seconds < minimumSeconds || seconds > maximumSeconds || seconds == m_seconds)
        return;
    m_seconds = seconds;
    Q_EMIT secondsChanged();
}

void TimerFormModel::setIsStopwatch(bool isStopwatch)
{
    if (isStopwatch == m_isStopwatch)
        return;
    m_isStopwatch = isStopwatch;
    Q_EMIT isStopwatchChanged();
}

SessionDraft TimerFormModel::draft() const
{
    SessionDraft draft;
    if (!m_isStopwatch)
        draft.plannedDuration = double(m_seconds);
    return draft;
}
