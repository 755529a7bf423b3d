#pragma once

#include "Domain/ActivityValues.h"

#include <QList>
#include <QObject>

#include <optional>

// Screen time as the screen-time view reads it: the stored intervals plus the one still open.
// Observable through openIntervalChanged(). Called on the main thread only.
class ActivityService : public QObject
{
    Q_OBJECT
public:
    // The day's intervals from the activity store, followed by the interval still open, from
    // its start to `now`, when it overlaps the day (clipped to the day). A `sessionID` stays
    // only when it names a session that started on that day or the day before, or the session
    // running now; otherwise it is absent in the result. Depends on the open interval: call
    // again after openIntervalChanged().
    virtual QList<ActivityInterval> intervals(const QDateTime &day, const QDateTime &now) = 0;

    // The activity store's first day.
    virtual std::optional<QDateTime> firstDay() = 0;

Q_SIGNALS:
    void openIntervalChanged();

protected:
    explicit ActivityService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
