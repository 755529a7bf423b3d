#include "SessionStore/StoreContext.h"

#include <sqlite3.h>

#include <algorithm>

QByteArray intervalSpanKey(const EntitySpec &entityType)
{
    return QByteArray(entityType.name) + ".maxSpan";
}

StoreContext::StoreContext(SqliteDatabase &db, const StoreSchema &schema)
    : m_db(db)
{
    for (const EntitySpec *entityType : schema.entities) {
        Table t{entityType, {}, {}, {}, {}, {}, {}, {}, {}, false};
        QByteArray placeholders, assignments;
        for (const AttributeSpec &a : entityType->attributes) {
            if (!t.columns.isEmpty()) {
                t.columns += ", ";
                placeholders += ", ";
                assignments += ", ";
            }
            t.columns += quotedIdentifier(a.name);
            placeholders += '?';
            assignments += quotedIdentifier(a.name) + " = ?";
        }
        const QByteArray table = quotedIdentifier(entityType->name);
        t.insertSql = "INSERT INTO " + table + " (" + t.columns + ") VALUES (" + placeholders + ")";
        t.updateSql = "UPDATE " + table + " SET " + assignments + " WHERE pk = ?";
        t.deleteSql = "DELETE FROM " + table + " WHERE pk = ?";
        t.deleteAllSql = "DELETE FROM " + table;
        m_tables.push_back(std::move(t));
    }
}

StoreContext::~StoreContext()
{
    for (Table &t : m_tables) {
        for (auto &[id, object] : t.registered)
            object->m_context = nullptr;
        for (auto &[id, object] : t.updated)
            object->m_context = nullptr;
        for (auto &[id, object] : t.deleted)
            object->m_context = nullptr;
    }
    for (auto &object : m_inserted)
        object->m_context = nullptr;
}

void StoreContext::detach(EntityObject *object)
{
    object->m_context = nullptr;
    object->m_status = EntityObject::Status::detached;
}

void StoreContext::insert(const std::shared_ptr<EntityObject> &object)
{
    if (!object || object->m_context || object->m_status != EntityObject::Status::detached)
        return;
    object->m_context = this;
    object->m_status = EntityObject::Status::inserted;
    m_inserted.push_back(object);
}

void StoreContext::remove(const std::shared_ptr<EntityObject> &object)
{
    if (!object || object->m_context != this)
        return;
    Table &t = m_tables[size_t(object->entityType().index)];
    switch (object->m_status) {
    case EntityObject::Status::inserted:
        std::erase(m_inserted, object);
        detach(object.get());
        break;
    case EntityObject::Status::persistent:
        t.updated.erase(object->m_rowid);
        t.deleted.emplace(object->m_rowid, object);
        object->m_status = EntityObject::Status::deleted;
        break;
    default:
        break;
    }
}

void StoreContext::removeAll(const EntitySpec &entityType)
{
    Table &t = m_tables[size_t(entityType.index)];
    std::erase_if(m_inserted, [&](const std::shared_ptr<EntityObject> &o) {
        if (o->entityType().index != entityType.index)
            return false;
        detach(o.get());
        return true;
    });
    // Every stored row goes; the objects that stand for them are deleted now, so no later
    // change to them is written.
    for (auto &[id, object] : t.registered) {
        object->m_status = EntityObject::Status::deleted;
        object->m_context = nullptr;
    }
    t.registered.clear();
    for (auto *changes : {&t.updated, &t.deleted}) {
        for (auto &[id, object] : *changes) {
            detach(object.get());
            object->m_status = EntityObject::Status::deleted;
        }
    }
    t.updated.clear();
    t.deleted.clear();
    t.deleteAllPending = true;
}

bool StoreContext::hasChanges() const
{
    if (!m_inserted.empty())
        return true;
    return std::any_of(m_tables.begin(), m_tables.end(), [](const Table &t) {
        return t.deleteAllPending || !t.updated.empty() || !t.deleted.empty();
    });
}

void StoreContext::noteChange(EntityObject *object)
{
    Table &t = m_tables[size_t(object->entityType().index)];
    t.updated.emplace(object->m_rowid, object->shared_from_this());
}

void StoreContext::forget(EntityObject *object)
{
    Table &t = m_tables[size_t(object->entityType().index)];
    if (auto it = t.registered.find(object->m_rowid); it != t.registered.end() && it->second == object)
        t.registered.erase(it);
}

StoreStatus StoreContext::save()
{
    if (!hasChanges())
        return std::nullopt;
    std::vector<qint64> newRowIDs;
    if (StoreStatus error = writePending(newRowIDs)) {
        if (m_db.inTransaction())
            m_db.exec("ROLLBACK");
        return error;
    }
    applySaved(newRowIDs);
    return std::nullopt;
}

StoreStatus StoreContext::writePending(std::vector<qint64> &newRowIDs)
{
    const auto run = [this](const QByteArray &sql, const auto &bindAll) -> StoreStatus {
        auto statement = m_db.cached(sql);
        if (!statement)
            return statement.error();
        StatementUse use(statement.value());
        bindAll(*statement.value());
        const int rc = use->step();
        if (rc != SQLITE_DONE)
            return m_db.errorFromCode(rc, "saving");
        return std::nullopt;
    };
    const auto bindValues = [](SqliteStatement &s, const EntityObject &o) {
        for (size_t i = 0; i < o.entityType().attributes.size(); ++i)
            s.bind(int(i) + 1, o.value(int(i)));
    };

    if (StoreStatus e = run("BEGIN IMMEDIATE", [](SqliteStatement &) {}))
        return e;
    for (Table &t : m_tables) {
        if (!t.deleteAllPending)
            continue;
        if (StoreStatus e = run(t.deleteAllSql, [](SqliteStatement &) {}))
            return e;
        if (t.entityType->interval) {
            const QByteArray key = intervalSpanKey(*t.entityType);
            if (StoreStatus e = run("UPDATE StoreMeta SET value = 0 WHERE key = ?",
                                    [&](SqliteStatement &s) { s.bind(1, QString::fromLatin1(key)); }))
                return e;
        }
    }
    for (Table &t : m_tables) {
        for (const auto &[id, object] : t.deleted) {
            if (StoreStatus e = run(t.deleteSql, [id = id](SqliteStatement &s) { s.bindInt64(1, id); }))
                return e;
        }
        for (const auto &[id, object] : t.updated) {
            const int last = int(t.entityType->attributes.size()) + 1;
            if (StoreStatus e = run(t.updateSql, [&, id = id, object = object.get()](SqliteStatement &s) {
                    bindValues(s, *object);
                    s.bindInt64(last, id);
                }))
                return e;
        }
    }
    newRowIDs.reserve(m_inserted.size());
    for (const auto &object : m_inserted) {
        const Table &t = m_tables[size_t(object->entityType().index)];
        if (StoreStatus e = run(t.insertSql, [&](SqliteStatement &s) { bindValues(s, *object); }))
            return e;
        newRowIDs.push_back(sqlite3_last_insert_rowid(m_db.handle()));
    }
    return run("COMMIT", [](SqliteStatement &) {});
}

void StoreContext::applySaved(const std::vector<qint64> &newRowIDs)
{
    for (Table &t : m_tables) {
        for (auto &[id, object] : t.deleted) {
            forget(object.get());
            detach(object.get());
            object->m_status = EntityObject::Status::deleted;
        }
        t.deleted.clear();
        t.updated.clear();
        t.deleteAllPending = false;
    }
    for (size_t i = 0; i < m_inserted.size(); ++i) {
        EntityObject *object = m_inserted[i].get();
        object->m_rowid = newRowIDs[i];
        object->m_status = EntityObject::Status::persistent;
        m_tables[size_t(object->entityType().index)].registered[object->m_rowid] = object;
    }
    m_inserted.clear();
}
