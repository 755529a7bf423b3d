#pragma once

#include "Domain/ActivityValues.h"
#include "Domain/SessionValues.h"
#include "SessionStore/EntityObject.h"

// The three entity types of the store, their attributes in declared order and their
// conversions to and from the shared values.

// A work session: the stored form of SessionRecord.
class SessionEntity final : public EntityObject
{
public:
    enum Attribute { Id, Name, Input, Output, TodoID, PlannedDuration, Start, End, PausedTotal, PausedAt };
    static const EntitySpec &entitySpec();

    SessionEntity();
    explicit SessionEntity(const SessionRecord &record);

    // The record whose fields are the attributes of the same names.
    SessionRecord record() const;

    std::optional<double> plannedDuration() const { return toDouble(value(PlannedDuration)); }
    QDateTime start() const { return toDate(value(Start)).value_or(QDateTime()); }
    void setEnd(const std::optional<QDateTime> &end) { setValue(End, fromDate(end)); }
    double pausedTotal() const { return toDouble(value(PausedTotal)).value_or(0); }
    void setPausedTotal(double seconds) { setValue(PausedTotal, seconds); }
    std::optional<QDateTime> pausedAt() const { return toDate(value(PausedAt)); }
    void setPausedAt(const std::optional<QDateTime> &t) { setValue(PausedAt, fromDate(t)); }
};

// A to-do: the stored form of TodoItem.
class TodoEntity final : public EntityObject
{
public:
    enum Attribute { Id, Title, IsDone, CreatedAt };
    static const EntitySpec &entitySpec();

    TodoEntity();
    TodoEntity(const QUuid &id, const QString &title, bool isDone, const QDateTime &createdAt);

    TodoItem item() const;

    bool isDone() const { return toBool(value(IsDone)); }
    void setIsDone(bool done) { setValue(IsDone, qint64(done ? 1 : 0)); }
};

// A stretch of use of one application or web site: the stored form of ActivityInterval.
class ActivityEntity final : public EntityObject
{
public:
    enum Attribute { SessionID, Key, Label, IsWebsite, Start, End };
    static const EntitySpec &entitySpec();

    ActivityEntity();
    explicit ActivityEntity(const ActivityInterval &interval);

    // The stored interval as it is.
    ActivityInterval interval() const;
    // The stored interval with its start and end held within [from, to].
    ActivityInterval interval(const QDateTime &from, const QDateTime &to) const;
};

// The schema of the store: SessionEntity, TodoEntity, ActivityEntity, version 1.0.0.
const StoreSchema &storeSchema();
