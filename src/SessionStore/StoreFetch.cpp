// Fetching from a StoreContext: the stored rows that match, merged with the pending changes.
#include "SessionStore/StoreContext.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {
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

StoreResult<std::vector<std::shared_ptr<EntityObject>>> StoreContext::fetch(const EntitySpec &entityType,
                                                                              const FetchDescriptor &descriptor)
{
    Table &t = m_tables[size_t(entityType.index)];

    // Pending objects that the query has to judge by their current values.
    std::vector<std::shared_ptr<EntityObject>> pending;
    for (const auto &o : m_inserted)
        if (o->entityType().index == entityType.index && matches(*o, descriptor.predicate))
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
    const EntitySpec &entityType = *t.entityType;
    QByteArray sql = "SELECT pk, " + t.columns + " FROM " + quotedIdentifier(entityType.name);
    std::vector<StoreValue> parameters;
    QByteArray where;
    const auto addTerm = [&](const QByteArray &term) { where += (where.isEmpty() ? " WHERE " : " AND ") + term; };
    for (const Condition &c : descriptor.predicate) {
        addTerm(quotedIdentifier(entityType.attributes[size_t(c.attribute)].name) + sqlOperator(c.op));
        if (c.op != Comparison::isAbsent)
            parameters.push_back(c.value);
    }
    if (entityType.interval) {
        // "Ends after X" also means "starts after X − longest span", which the start index serves.
        const auto [startAttr, endAttr] = *entityType.interval;
        for (const Condition &c : descriptor.predicate) {
            const auto *bound = std::get_if<qint64>(&c.value);
            if (c.attribute != endAttr || !bound || (c.op != Comparison::greater && c.op != Comparison::greaterOrEqual))
                continue;
            auto span = m_db.cached("SELECT value FROM StoreMeta WHERE key = ?");
            if (!span)
                return span.error();
            StatementUse use(span.value());
            use->bind(1, QString::fromLatin1(intervalSpanKey(entityType)));
            if (use->step() != SQLITE_ROW)
                break;
            // A span that would take the bound below 64 bits (only a damaged store holds one)
            // bounds nothing, as a missing span does.
            const qint64 longest = std::max<qint64>(0, use->columnInt64(0));
            if (*bound < std::numeric_limits<qint64>::min() + longest)
                break;
            addTerm(quotedIdentifier(entityType.attributes[size_t(startAttr)].name) + " >= ?");
            parameters.push_back(*bound - longest);
            break;
        }
    }
    sql += where;
    if (descriptor.sortBy) {
        const QByteArray direction = descriptor.ascending ? " ASC" : " DESC";
        sql += " ORDER BY " + quotedIdentifier(entityType.attributes[size_t(*descriptor.sortBy)].name) + direction + ", pk"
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
    const int columns = int(entityType.attributes.size());
    int rc;
    while ((rc = use->step()) == SQLITE_ROW) {
        const qint64 rowid = use->columnInt64(0);
        if (t.updated.count(rowid) || t.deleted.count(rowid))
            continue; // judged by its current values, or gone
        if (auto it = t.registered.find(rowid); it != t.registered.end()) {
            rows.push_back(it->second->shared_from_this());
            continue;
        }
        std::shared_ptr<EntityObject> object = entityType.make();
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
