#pragma once

#include "Domain/TodoService.h"
#include "Platform/Clock.h"

#include <memory>

class StoreContext;
class TodoEntity;

// The to-do list kept as TodoEntity rows of the local store. `todos` is reloaded from the
// shared context after every change (also after a failed save, which is logged) and notifies
// only when the list really changed. Main thread only.
class StoredTodoService final : public TodoService
{
    Q_OBJECT
public:
    // Loads the stored to-dos at once.
    StoredTodoService(StoreContext &context, Clock &clock, QObject *parent = nullptr);

    QList<TodoItem> todos() const override { return m_todos; }
    void add(const QString &title) override;
    void toggle(const QUuid &id) override;
    void remove(const QUuid &id) override;

private:
    void reload();
    void saveAndReload();
    std::shared_ptr<TodoEntity> find(const QUuid &id);

    QList<TodoItem> m_todos;
    StoreContext &m_context;
    Clock &m_clock;
};
