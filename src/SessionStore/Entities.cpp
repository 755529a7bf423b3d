#include "SessionStore/Entities.h"

namespace {
template<typename E>
std::shared_ptr<EntityObject> makeEntity()
{
    return std::make_shared<E>();
}

QString textOrEmpty(const StoreValue &v)
{
    return EntityObject::toText(v).value_or(QString());
}
}

const EntitySpec &SessionEntity::entitySpec()
{
    using K = AttributeKind;
    static const EntitySpec entityType{
        0,
        "SessionEntity",
        {{"id", K::uuid, false, true},
         {"name", K::text, false, false},
         {"input", K::text, true, false},
         {"output", K::text, true, false},
         {"todoID", K::uuid, true, false},
         {"plannedDuration", K::seconds, true, false},
         {"start", K::date, false, false},
         {"end", K::date, true, false},
         {"pausedTotal", K::seconds, false, false},
         {"pausedAt", K::date, true, false}},
        {Start},
        std::nullopt,
        &makeEntity<SessionEntity>,
    };
    return entityType;
}

SessionEntity::SessionEntity()
    : EntityObject(entitySpec())
{
}

SessionEntity::SessionEntity(const SessionRecord &r)
    : EntityObject(entitySpec())
{
    setValue(Id, fromUuid(r.id));
    setValue(Name, r.name);
    setValue(Input, fromText(r.input));
    setValue(Output, fromText(r.output));
    setValue(TodoID, fromUuid(r.todoID));
    setValue(PlannedDuration, fromDouble(r.plannedDuration));
    setValue(Start, fromDate(r.start));
    setValue(End, fromDate(r.end));
    setValue(PausedTotal, r.pausedTotal);
    setValue(PausedAt, fromDate(r.pausedAt));
}

SessionRecord SessionEntity::record() const
{
    return SessionRecord{
        toUuid(value(Id)).value_or(QUuid()),
        textOrEmpty(value(Name)),
        toText(value(Input)),
        toText(value(Output)),
        toUuid(value(TodoID)),
        toDouble(value(PlannedDuration)),
        start(),
        toDate(value(End)),
        pausedTotal(),
        pausedAt(),
    };
}

const EntitySpec &TodoEntity::entitySpec()
{
    using K = AttributeKind;
    static const EntitySpec entityType{
        1,
        "TodoEntity",
        {{"id", K::uuid, false, true},
         {"title", K::text, false, false},
         {"isDone", K::boolean, false, false},
         {"createdAt", K::date, false, false}},
        {},
        std::nullopt,
        &makeEntity<TodoEntity>,
    };
    return entityType;
}

TodoEntity::TodoEntity()
    : EntityObject(entitySpec())
{
}

TodoEntity::TodoEntity(const QUuid &id, const QString &title, bool isDone, const QDateTime &createdAt)
    : EntityObject(entitySpec())
{
    setValue(Id, fromUuid(id));
    setValue(Title, title);
    setIsDone(isDone);
    setValue(CreatedAt, fromDate(createdAt));
}

TodoItem TodoEntity::item() const
{
    return TodoItem{toUuid(value(Id)).value_or(QUuid()), textOrEmpty(value(Title)), isDone(),
                    toDate(value(CreatedAt)).value_or(QDateTime())};
}

const EntitySpec &ActivityEntity::entitySpec()
{
    using K = AttributeKind;
    static const EntitySpec entityType{
        2,
        "ActivityEntity",
        {{"sessionID", K::uuid, true, false},
         {"key", K::text, false, false},
         {"label", K::text, false, false},
         {"isWebsite", K::boolean, false, false},
         {"start", K::date, false, false},
         {"end", K::date, false, false}},
        {Start},
        std::pair<int, int>{Start, End},
        &makeEntity<ActivityEntity>,
    };
    return entityType;
}

ActivityEntity::ActivityEntity()
    : EntityObject(entitySpec())
{
}

ActivityEntity::ActivityEntity(const ActivityInterval &a)
    : EntityObject(entitySpec())
{
    setValue(SessionID, fromUuid(a.sessionID));
    setValue(Key, a.key);
    setValue(Label, a.label);
    setValue(IsWebsite, qint64(a.isWebsite ? 1 : 0));
    setValue(Start, fromDate(a.start));
    setValue(End, fromDate(a.end));
}

ActivityInterval ActivityEntity::interval() const
{
    return ActivityInterval{toUuid(value(SessionID)), textOrEmpty(value(Key)), textOrEmpty(value(Label)),
                            toBool(value(IsWebsite)), toDate(value(Start)).value_or(QDateTime()),
                            toDate(value(End)).value_or(QDateTime())};
}

ActivityInterval ActivityEntity::interval(const QDateTime &from, const QDateTime &to) const
{
    ActivityInterval a = interval();
    a.start = std::max(a.start, from);
    a.end = std::min(a.end, to);
    return a;
}

const StoreSchema &storeSchema()
{
    static const StoreSchema schema{
        "1.0.0",
        1,
        {&SessionEntity::entitySpec(), &TodoEntity::entitySpec(), &ActivityEntity::entitySpec()},
    };
    return schema;
}
