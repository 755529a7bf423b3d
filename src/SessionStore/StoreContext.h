#pragma once

#include "SessionStore/EntityObject.h"

#include <unordered_map>

// How a fetch compares one attribute with a value captured when the fetch is made.
enum class Comparison { less, greater, greaterOrEqual, equal, isAbsent };

struct Condition
{
    int attribute;
    Comparison op;
    StoreValue value{};
};

// Which entities to fetch: those matching every condition (all of them: a logical and),
// optionally ordered by one attribute and limited to a number of results.
struct FetchDescriptor
{
    std::vector<Condition> predicate{};
    std::optional<int> sortBy{};
    bool ascending = true;
    std::optional<int> limit{};
};

// The one context of a store: it hands out entity objects and keeps every insertion, deletion
// and attribute change pending until save() writes all of them in one transaction. A failed
// save writes nothing and keeps every change pending, so the next successful save writes
// them. Fetches see the pending changes: pending insertions that match are included, pending
// deletions are left out, and changed objects are judged by their current values.
// Used on the main thread only.
class StoreContext
{
public:
    StoreContext(SqliteDatabase &db, const StoreSchema &schema);
    ~StoreContext();
    StoreContext(const StoreContext &) = delete;
    StoreContext &operator=(const StoreContext &) = delete;

    // Makes a new object part of the store at the next save. Objects already in a context
    // are left as they are.
    void insert(const std::shared_ptr<EntityObject> &object);
    // Deletes one object at the next save (a pending insertion is simply dropped).
    void remove(const std::shared_ptr<EntityObject> &object);
    // Deletes every object of one type at the next save, including pending insertions.
    void removeAll(const EntitySpec &entityType);

    // Writes every pending change in one transaction.
    StoreStatus save();
    bool hasChanges() const;

    StoreResult<std::vector<std::shared_ptr<EntityObject>>> fetch(const EntitySpec &entityType,
                                                                   const FetchDescriptor &descriptor);
    template<typename E>
    StoreResult<std::vector<std::shared_ptr<E>>> fetch(const FetchDescriptor &descriptor = {})
    {
        auto objects = fetch(E::entitySpec(), descriptor);
        if (!objects)
            return objects.error();
        std::vector<std::shared_ptr<E>> typed;
        typed.reserve(objects.value().size());
        for (auto &o : objects.value())
            typed.push_back(std::static_pointer_cast<E>(std::move(o)));
        return typed;
    }

    SqliteDatabase &database() { return m_db; }

private:
    friend class EntityObject;
    void noteChange(EntityObject *object);
    void forget(EntityObject *object);

    struct Table
    {
        const EntitySpec *entityType;
        QByteArray columns; // "a", "b", ... in declared order
        QByteArray insertSql, updateSql, deleteSql, deleteAllSql;
        // Objects that stand for stored rows, by row id (at most one per row).
        std::unordered_map<qint64, EntityObject *> registered;
        std::unordered_map<qint64, std::shared_ptr<EntityObject>> updated;
        std::unordered_map<qint64, std::shared_ptr<EntityObject>> deleted;
        bool deleteAllPending = false;
    };

    StoreStatus writePending(std::vector<qint64> &newRowIDs);
    void applySaved(const std::vector<qint64> &newRowIDs);
    StoreResult<std::vector<std::shared_ptr<EntityObject>>> fetchStored(Table &table,
                                                                         const FetchDescriptor &descriptor,
                                                                         std::optional<int> sqlLimit);
    static void detach(EntityObject *object);

    SqliteDatabase &m_db;
    std::vector<Table> m_tables;
    std::vector<std::shared_ptr<EntityObject>> m_inserted; // in order of insertion
};

// The key under which the store keeps an interval entity's longest end − start (ms).
QByteArray intervalSpanKey(const EntitySpec &entityType);
