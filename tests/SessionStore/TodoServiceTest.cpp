#include "StoreTestSupport.h"

#include <QSignalSpy>

namespace {
QStringList titles(const QList<TodoItem> &items)
{
    QStringList out;
    for (const auto &t : items)
        out << t.title + (t.isDone ? QStringLiteral(" ✓") : QString());
    return out;
}

QUuid idOf(const QList<TodoItem> &items, const QString &title)
{
    for (const auto &t : items)
        if (t.title == title)
            return t.id;
    return {};
}
}

class TodoServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openBeforeDoneEachByCreation()
    {
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        StoredTodoService &todos = f.store->todos();
        QSignalSpy changed(&todos, &TodoService::todosChanged);
        todos.add(QStringLiteral("first"));
        todos.toggle(idOf(todos.todos(), QStringLiteral("first")));
        f.clock.advance(1);
        todos.add(QStringLiteral("  second\n"));
        f.clock.advance(1);
        todos.add(QStringLiteral("third"));
        QCOMPARE(titles(todos.todos()), (QStringList{"second", "third", "first ✓"}));

        todos.toggle(idOf(todos.todos(), QStringLiteral("third")));
        QCOMPARE(titles(todos.todos()), (QStringList{"second", "first ✓", "third ✓"}));
        todos.toggle(idOf(todos.todos(), QStringLiteral("first")));
        QCOMPARE(titles(todos.todos()), (QStringList{"first", "second", "third ✓"}));
        todos.remove(idOf(todos.todos(), QStringLiteral("second")));
        QCOMPARE(titles(todos.todos()), (QStringList{"first", "third ✓"}));
        QCOMPARE(changed.count(), 7);

        // Loaded again at the next launch, in the same order.
        const QList<TodoItem> before = todos.todos();
        QVERIFY(f.open(false));
        QCOMPARE(f.store->todos().todos(), before);
    }

    void nothingChangesForBlankTitlesAndUnknownIds()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredTodoService &todos = f.store->todos();
        todos.add(QStringLiteral("kept"));
        QSignalSpy changed(&todos, &TodoService::todosChanged);
        todos.add(QStringLiteral(" \n\t "));
        todos.add(QString());
        todos.toggle(QUuid::createUuid());
        todos.remove(QUuid::createUuid());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rowCount(f.database(), "TodoEntity"), 1);
        QCOMPARE(titles(todos.todos()), QStringList{"kept"});
    }

    void failedSaveIsLoggedAndTheListShowsTheChange()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredTodoService &todos = f.store->todos();
        {
            SaveFailure failure(f.database());
            SaveFailure::expectLog();
            todos.add(QStringLiteral("pending"));
        }
        QCOMPARE(titles(todos.todos()), QStringList{"pending"});
        QCOMPARE(rowCount(f.database(), "TodoEntity"), 0);
        todos.toggle(idOf(todos.todos(), QStringLiteral("pending")));
        QCOMPARE(titles(todos.todos()), QStringList{"pending ✓"});
        QCOMPARE(rowCount(f.database(), "TodoEntity"), 1);
    }
};

QTEST_GUILESS_MAIN(TodoServiceTest)
#include "TodoServiceTest.moc"
