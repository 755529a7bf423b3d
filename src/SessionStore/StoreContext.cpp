#include "SessionStore/StoreContext.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {
QByteArray quoted(const char *identifier)
{
    return '"' + QByteArray(identifier) + '"';
}

// Orders stored values as SQLite does for the kinds we store: NULL first, numbers by value,
// texts by their UTF-8 bytes. Returns <0, 0 or >0.
int compareValues(const StoreValue &a, const StoreValue &b)
{
    const bool aNull = std::holds_alternative<std::monostate>(a);
    const bool bNull = std::holds_alternative<std::monostate>(b);
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    const auto *as = std::get_if<QString>(&a);
    const auto *bs = std::get_if<QString>(&b);
    if (as && bs) {
        const QByteArray x = as->toUtf8(), y = bs->toUtf8();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (as || bs)
        return as ? 1 : -1; // numbers sort before texts
    const auto number = [](const StoreValue &v) {
        if (const auto *i = std::get_if<qint64>(&v))
            return double(*i);
        return std::get<double>(v);
    };
    if (std::holds_alternative<qint64>(a) && std::holds_alternative<qint64>(b)) {
        const qint64 x = std::get<qint64>(a), y = std::get<qint64>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const double x = number(a), y = number(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

bool matches(const EntityObject &object, const std::vector<Condition> &predicate)
{
    for (const Condition &c : predicate) {
        const StoreValue &v = object.value(c.attribute);
        const bool absent = std::holds_alternative<std::monostate>(v);
        if (c.op == Comparison::isAbsent) {
            if (!absent)
                return false;
            continue;
        }
        // As in SQL, a comparison with an absent value is never true.
        if (absent || std::holds_alternative<std::monostate>(c.value))
            return false;
        const int order = compareValues(v, c.value);
        const bool ok = (c.op == Comparison::less && order < 0) || (c.op == Comparison::greater && order > 0)
            || (c.op == Comparison::greaterOrEqual && order >= 0) || (c.op == Comparison::equal && order == 0);
        if (!ok)
            return false;
    }
    return true;
}

const char *sqlOperator(Comparison op)
{
    switch (op) {
    case Comparison::less:
        return " < ?";
    case Comparison::greater:
        return " > ?";
    case Comparison::greaterOrEqual:
        return " >= ?";
    case Comparison::equal:
        return " = ?";
    case Comparison::isAbsent:
        return " IS NULL";
    }
    return " IS NULL";
}
}

QByteArray intervalSpanKey(const EntitySpec &spec)
{
    return QByteArray(spec.name) + ".maxSpan";
}

StoreContext::StoreContext(SqliteDatabase &db, const StoreSchema &schema)
    : m_db(db)
{
    for (const EntitySpec *spec : schema.entities) {
        Table t{spec, {}, {}, {}, {}, {}, {}, {}, {}, false};
        QByteArray placeholders, assignments;
        for (const AttributeSpec &a : spec->attributes) {
            if (!t.columns.isEmpty()) {
                t.columns += ", ";
                placeholders += ", ";
                assignments += ", ";
            }
            t.columns += quoted(a.name);
            placeholders += '?';
            assignments += quoted(a.name) + " = ?";
        }
        const QByteArray table = quoted(spec->name);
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
    Table &t = m_tables[size_t(object->spec().index)];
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

void StoreContext::removeAll(const EntitySpec &spec)
{
    Table &t = m_tables[size_t(spec.index)];
    std::erase_if(m_inserted, [&](const std::shared_ptr<EntityObject> &o) {
        if (o->spec().index != spec.index)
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
    Table &t = m_tables[size_t(object->spec().index)];
    t.updated.emplace(object->m_rowid, object->shared_from_this());
}

void StoreContext::forget(EntityObject *object)
{
    Table &t = m_tables[size_t(object->spec().index)];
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
        for (size_t i = 0; i < o.spec().attributes.size(); ++i)
            s.bind(int(i) + 1, o.value(int(i)));
    };

    if (StoreStatus e = run("BEGIN IMMEDIATE", [](SqliteStatement &) {}))
        return e;
    for (Table &t : m_tables) {
        if (!t.deleteAllPending)
            continue;
        if (StoreStatus e = run(t.deleteAllSql, [](SqliteStatement &) {}))
            return e;
        if (t.spec->interval) {
            const QByteArray key = intervalSpanKey(*t.spec);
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
            const int last = int(t.spec->attributes.size()) + 1;
            if (StoreStatus e = run(t.updateSql, [&, id = id](SqliteStatement &s) {
                    bindValues(s, *object);
                    s.bindInt64(last, id);
                }))
                return e;
        }
    }
    newRowIDs.reserve(m_inserted.size());
    for (const auto &object : m_inserted) {
        const Table &t = m_tables[size_t(object->spec().index)];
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
        m_tables[size_t(object->spec().index)].registered[object->m_rowid] = object;
    }
    m_inserted.clear();
}

StoreResult<std::vector<std::shared_ptr<EntityObject>>> StoreContext::fetch(const EntitySpec &spec,
                                                                              const FetchDescriptor &descriptor)
{
    Table &t = m_tables[size_t(spec.index)];

    // Pending objects that the query has to judge by their current values.
    std::vector<std::shared_ptr<EntityObject>> pending;
    for (const auto &o : m_inserted)
        if (o->spec().index == spec.index && matches(*o, descriptor.predicate))
            pending.push_back(o);
    for (const auto &[id, o] : t.updated)
        if (matches(*o, descriptor.predicate))
            pending.push_back(o);

    std::vector<std::shared_ptr<EntityObject>> stored;
    if (!t.deleteAllPending) {
        // Rows with a pending change are skipped below, so ask for that many more.
        std::optional<int> sqlLimit = descriptor.limit;
        if (sqlLimit)
            sqlLimit = *sqlLimit + int(t.updated.size() + t.deleted.size());
        auto rows = fetchStored(t, descriptor, sqlLimit);
        if (!rows)
            return rows.error();
        stored = std::move(rows.value());
    }
    if (pending.empty()) {
        if (descriptor.limit && stored.size() > size_t(std::max(0, *descriptor.limit)))
            stored.resize(size_t(std::max(0, *descriptor.limit)));
        return stored;
    }

    std::vector<std::shared_ptr<EntityObject>> result;
    result.reserve(stored.size() + pending.size());
    if (descriptor.sortBy) {
        // The database orders by (attribute, row id); pending insertions come after stored rows.
        const int attribute = *descriptor.sortBy;
        const auto rank = [&](const std::shared_ptr<EntityObject> &o) {
            if (o->objectID() != 0)
                return o->objectID();
            const auto pos = std::find(m_inserted.begin(), m_inserted.end(), o) - m_inserted.begin();
            return std::numeric_limits<qint64>::max() / 2 + qint64(pos);
        };
        const auto before = [&](const std::shared_ptr<EntityObject> &a, const std::shared_ptr<EntityObject> &b) {
            int order = compareValues(a->value(attribute), b->value(attribute));
            if (order == 0) {
                const qint64 ra = rank(a), rb = rank(b);
                order = ra < rb ? -1 : (rb < ra ? 1 : 0);
            }
            return descriptor.ascending ? order < 0 : order > 0;
        };
        std::sort(pending.begin(), pending.end(), before);
        std::merge(stored.begin(), stored.end(), pending.begin(), pending.end(), std::back_inserter(result), before);
    } else {
        result = std::move(stored);
        result.insert(result.end(), pending.begin(), pending.end());
    }
    if (descriptor.limit && result.size() > size_t(std::max(0, *descriptor.limit)))
        result.resize(size_t(std::max(0, *descriptor.limit)));
    return result;
}

StoreResult<std::vector<std::shared_ptr<EntityObject>>>
StoreContext::fetchStored(Table &t, const FetchDescriptor &descriptor, std::optional<int> sqlLimit)
{
    const EntitySpec &spec = *t.spec;
    QByteArray sql = "SELECT pk, " + t.columns + " FROM " + quoted(spec.name);
    std::vector<StoreValue> parameters;
    QByteArray where;
    const auto addTerm = [&](const QByteArray &term) { where += (where.isEmpty() ? " WHERE " : " AND ") + term; };
    for (const Condition &c : descriptor.predicate) {
        addTerm(quoted(spec.attributes[size_t(c.attribute)].name) + sqlOperator(c.op));
        if (c.op != Comparison::isAbsent)
            parameters.push_back(c.value);
    }
    if (spec.interval) {
        // "Ends after X" also means "starts after X − longest span", which the start index serves.
        const auto [startAttr, endAttr] = *spec.interval;
        for (const Condition &c : descriptor.predicate) {
            const auto *bound = std::get_if<qint64>(&c.value);
            if (c.attribute != endAttr || !bound || (c.op != Comparison::greater && c.op != Comparison::greaterOrEqual))
                continue;
            auto span = m_db.cached("SELECT value FROM StoreMeta WHERE key = ?");
            if (!span)
                return span.error();
            StatementUse use(span.value());
            use->bind(1, QString::fromLatin1(intervalSpanKey(spec)));
            if (use->step() != SQLITE_ROW)
                break;
            addTerm(quoted(spec.attributes[size_t(startAttr)].name) + " >= ?");
            parameters.push_back(*bound - std::max<qint64>(0, use->columnInt64(0)));
            break;
        }
    }
    sql += where;
    if (descriptor.sortBy) {
        const QByteArray direction = descriptor.ascending ? " ASC" : " DESC";
        sql += " ORDER BY " + quoted(spec.attributes[size_t(*descriptor.sortBy)].name) + direction + ", pk"
            + direction;
    }
    if (sqlLimit)
        sql += " LIMIT ?";

    auto statement = m_db.cached(sql);
    if (!statement)
        return statement.error();
    StatementUse use(statement.value());
    int index = 1;
    for (const StoreValue &p : parameters)
        use->bind(index++, p);
    if (sqlLimit)
        use->bindInt64(index, std::max(0, *sqlLimit));

    std::vector<std::shared_ptr<EntityObject>> rows;
    const int columns = int(spec.attributes.size());
    int rc;
    while ((rc = use->step()) == SQLITE_ROW) {
        const qint64 rowid = use->columnInt64(0);
        if (t.updated.count(rowid) || t.deleted.count(rowid))
            continue; // judged by its current values, or gone
        if (auto it = t.registered.find(rowid); it != t.registered.end()) {
            rows.push_back(it->second->shared_from_this());
            continue;
        }
        std::shared_ptr<EntityObject> object = spec.make();
        for (int i = 0; i < columns; ++i)
            object->m_values[size_t(i)] = use->column(i + 1);
        object->m_rowid = rowid;
        object->m_context = this;
        object->m_status = EntityObject::Status::persistent;
        t.registered.emplace(rowid, object.get());
        rows.push_back(std::move(object));
    }
    if (rc != SQLITE_DONE)
        return m_db.errorFromCode(rc, "fetching");
    return rows;
}
