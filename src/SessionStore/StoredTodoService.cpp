#include "SessionStore/StoredTodoService.h"

#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"
#include "SessionStore/StoreLog.h"

#include <algorithm>

StoredTodoService::StoredTodoService(StoreContext &context, Clock &clock, QObject *parent)
    : TodoService(parent)
    , m_context(context)
    , m_clock(clock)
{
    reload();
}

void StoredTodoService::reload()
{
    QList<TodoItem> items;
    if (const auto rows = m_context.fetch<TodoEntity>()) {
        items.reserve(qsizetype(rows.value().size()));
        for (const auto &row : rows.value())
            items.append(row->item());
    }
    std::stable_sort(items.begin(), items.end(), [](const TodoItem &a, const TodoItem &b) {
        if (a.isDone != b.isDone)
            return !a.isDone;
        return a.createdAt < b.createdAt;
    });
    if (items == m_todos)
        return;
    m_todos = std::move(items);
    Q_EMIT todosChanged();
}

void StoredTodoService::saveAndReload()
{
    if (StoreStatus error = m_context.save())
        logSaveFailure(*error);
    reload();
}

std::shared_ptr<TodoEntity> StoredTodoService::find(const QUuid &id)
{
    const auto rows = m_context.fetch<TodoEntity>(
        FetchDescriptor{{{TodoEntity::Id, Comparison::equal, EntityObject::fromUuid(id)}}});
    if (!rows || rows.value().empty())
        return nullptr;
    return rows.value().front();
}

void StoredTodoService::add(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    m_context.insert(std::make_shared<TodoEntity>(QUuid::createUuid(), trimmed, false, m_clock.now()));
    saveAndReload();
}

void StoredTodoService::toggle(const QUuid &id)
{
    const auto entity = find(id);
    if (!entity)
        return;
    entity->setIsDone(!entity->isDone());
    saveAndReload();
}

void StoredTodoService::remove(const QUuid &id)
{
    const auto entity = find(id);
    if (!entity)
        return;
    m_context.remove(entity);
    saveAndReload();
}
