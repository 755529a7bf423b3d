#pragma once

#include "Domain/SessionValues.h"

#include <QList>
#include <QObject>

// The to-do list. `todos` is observable through todosChanged(). Main thread only.
class TodoService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<TodoItem> todos READ todos NOTIFY todosChanged)
public:
    // Open to-dos before done ones, each group oldest first by createdAt.
    virtual QList<TodoItem> todos() const = 0;

    // Adds a to-do with the trimmed title; a blank title adds nothing.
    virtual void add(const QString &title) = 0;
    // Flips isDone of the to-do with that id.
    virtual void toggle(const QUuid &id) = 0;
    // Deletes the to-do with that id.
    virtual void remove(const QUuid &id) = 0;

Q_SIGNALS:
    void todosChanged();

protected:
    explicit TodoService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
