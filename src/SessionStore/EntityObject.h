#pragma once

#include "SessionStore/Sqlite.h"

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EntityObject;
class StoreContext;

enum class AttributeKind { uuid, text, boolean, seconds, date };

struct AttributeSpec
{
    const char *name;
    AttributeKind kind;
    bool optional;
    bool unique;
};

// One entity type of the schema: its name (also the table's), its attributes in declared order
// and how the database indexes it.
struct EntitySpec
{
    int index; // position in the schema
    const char *name;
    std::vector<AttributeSpec> attributes;
    // Date attributes the day queries filter on; each gets an index.
    std::vector<int> indexed;
    // For entities that are time intervals: their start and end attributes. The store keeps an
    // upper bound of end − start, so "ends after X" can also bound the scan of the start index.
    std::optional<std::pair<int, int>> interval;
    std::shared_ptr<EntityObject> (*make)();
};

// The schema: the entity types in order and the version the file carries.
struct StoreSchema
{
    const char *version;
    int fileVersion; // the database's user_version for this schema
    std::vector<const EntitySpec *> entities;
};

// A stored object: attribute values in their stored form, plus the bookkeeping of the context
// it belongs to. Writing an attribute of an object that is in the store makes the change
// pending in its context until the next save. Identity is the object itself: one row of the
// store is represented by at most one object at a time.
class EntityObject : public std::enable_shared_from_this<EntityObject>
{
public:
    virtual ~EntityObject();
    EntityObject(const EntityObject &) = delete;
    EntityObject &operator=(const EntityObject &) = delete;

    const EntitySpec &entityType() const { return *m_spec; }
    const StoreValue &value(int attribute) const { return m_values[size_t(attribute)]; }
    void setValue(int attribute, StoreValue value);

    // The database's identifier of the row; 0 until the object has been saved.
    qint64 objectID() const { return m_rowid; }

    // Conversions between values and their stored forms.
    static StoreValue fromDate(const QDateTime &t) { return qint64(t.toMSecsSinceEpoch()); }
    static StoreValue fromDate(const std::optional<QDateTime> &t);
    static StoreValue fromUuid(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
    static StoreValue fromUuid(const std::optional<QUuid> &id);
    static StoreValue fromText(const std::optional<QString> &s);
    static StoreValue fromDouble(const std::optional<double> &d);
    static std::optional<QDateTime> toDate(const StoreValue &v);
    static std::optional<QUuid> toUuid(const StoreValue &v);
    static std::optional<QString> toText(const StoreValue &v);
    static std::optional<double> toDouble(const StoreValue &v);
    static bool toBool(const StoreValue &v);

protected:
    explicit EntityObject(const EntitySpec &entityType);

private:
    friend class StoreContext;
    enum class Status { detached, inserted, persistent, deleted };

    const EntitySpec *m_spec;
    std::vector<StoreValue> m_values;
    qint64 m_rowid = 0;
    StoreContext *m_context = nullptr;
    Status m_status = Status::detached;
};
