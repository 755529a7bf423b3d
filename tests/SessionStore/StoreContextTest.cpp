#include "SessionStore/StoreContainer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {
const QDateTime kT0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QDateTime at(double seconds)
{
    return kT0.addMSecs(qint64(seconds * 1000));
}

std::shared_ptr<SessionEntity> session(double startOffset, std::optional<double> endOffset = {})
{
    SessionRecord r;
    r.id = QUuid::createUuid();
    r.name = QStringLiteral("s%1").arg(startOffset);
    r.start = at(startOffset);
    if (endOffset)
        r.end = at(*endOffset);
    return std::make_shared<SessionEntity>(r);
}

std::shared_ptr<ActivityEntity> interval(double start, double end, const QString &key = QStringLiteral("app"))
{
    return std::make_shared<ActivityEntity>(ActivityInterval{std::nullopt, key, key, false, at(start), at(end)});
}

QStringList names(const std::vector<std::shared_ptr<SessionEntity>> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r->record().name;
    return out;
}

FetchDescriptor byStart(std::vector<Condition> predicate = {}, std::optional<int> limit = {}, bool ascending = true)
{
    return FetchDescriptor{std::move(predicate), SessionEntity::Start, ascending, limit};
}

// Vetoes every commit while set, as a full disk or a lost lock would.
int vetoCommit(void *)
{
    return 1;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
}

class StoreContextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entitiesRoundTripThroughTheFile_data()
    {
        QTest::addColumn<SessionRecord>("record");
        QTest::addColumn<TodoItem>("todo");
        SessionRecord full{QUuid::createUuid(), QStringLiteral("Ünïcode \"name\", with comma"),
                           QStringLiteral("input\nline"), QStringLiteral("output"), QUuid::createUuid(), 1500.25,
                           at(0.123), at(3600.5), 59.99, at(1800.001)};
        SessionRecord bare{QUuid::createUuid(), QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           at(-0.5), std::nullopt, 0, std::nullopt};
        QTest::newRow("every optional set") << full << TodoItem{QUuid::createUuid(), QStringLiteral("Tâche ✓"), true, at(1.5)};
        QTest::newRow("every optional absent") << bare << TodoItem{QUuid::createUuid(), QString(), false, at(-86400)};
    }
    void entitiesRoundTripThroughTheFile()
    {
        QFETCH(SessionRecord, record);
        QFETCH(TodoItem, todo);
        QCOMPARE(SessionEntity(record).record(), record);
        QCOMPARE(TodoEntity(todo.id, todo.title, todo.isDone, todo.createdAt).item(), todo);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        {
            auto store = StoreContainer::open(path);
            QVERIFY2(store, qPrintable(store ? QString() : store.error().message));
            StoreContext &context = store.value()->mainContext();
            context.insert(std::make_shared<SessionEntity>(record));
            context.insert(std::make_shared<TodoEntity>(todo.id, todo.title, todo.isDone, todo.createdAt));
            QVERIFY(!context.save());
        }
        auto reopened = StoreContainer::open(path);
        QVERIFY(reopened);
        auto sessions = reopened.value()->mainContext().fetch<SessionEntity>();
        auto todos = reopened.value()->mainContext().fetch<TodoEntity>();
        QVERIFY(sessions && todos);
        QCOMPARE(sessions.value().size(), size_t(1));
        QCOMPARE(sessions.value().front()->record(), record);
        QCOMPARE(todos.value().size(), size_t(1));
        QCOMPARE(todos.value().front()->item(), todo);
    }

    void fetchesSeePendingChanges()
    {
        auto store = StoreContainer::open(QString());
        QVERIFY(store);
        StoreContext &context = store.value()->mainContext();
        auto a = session(10), b = session(20), c = session(30, 40), d = session(5);
        for (auto &s : {a, b, c, d})
            context.insert(s);
        QVERIFY(!context.save());

        // A pending insertion, a pending deletion and a pending change that moves a row into,
        // and one out of, the filter "no end".
        auto e = session(15);
        context.insert(e);
        context.remove(d);
        c->setEnd(std::nullopt);
        b->setEnd(at(25));
        const Condition running{SessionEntity::End, Comparison::isAbsent};
        auto open = context.fetch<SessionEntity>(byStart({running}));
        QVERIFY(open);
        QCOMPARE(names(open.value()), (QStringList{QStringLiteral("s10"), QStringLiteral("s15"), QStringLiteral("s30")}));

        // Newest first with a limit: pending objects compete with stored rows for the places.
        auto newest = context.fetch<SessionEntity>(byStart({running}, 2, false));
        QVERIFY(newest);
        QCOMPARE(names(newest.value()), (QStringList{QStringLiteral("s30"), QStringLiteral("s15")}));

        // One object per row: a fetch hands back the very object that carries the change.
        auto all = context.fetch<SessionEntity>(byStart());
        QVERIFY(all);
        QCOMPARE(all.value().size(), size_t(4));
        QVERIFY(std::find(all.value().begin(), all.value().end(), b) != all.value().end());

        QVERIFY(!context.save());
        QVERIFY(!context.hasChanges());
        auto reopenedView = context.fetch<SessionEntity>(byStart({running}));
        QCOMPARE(names(reopenedView.value()), (QStringList{QStringLiteral("s10"), QStringLiteral("s15"), QStringLiteral("s30")}));
    }

    void removeAllDropsStoredAndEarlierPendingRows()
    {
        auto store = StoreContainer::open(QString());
        StoreContext &context = store.value()->mainContext();
        context.insert(interval(0, 10));
        QVERIFY(!context.save());
        auto held = context.fetch<ActivityEntity>().value().front();
        context.insert(interval(20, 30, QStringLiteral("before")));
        context.removeAll(ActivityEntity::entitySpec());
        held->setValue(ActivityEntity::Label, QStringLiteral("changed after deletion"));
        context.insert(interval(40, 50, QStringLiteral("after")));

        const auto labels = [&] {
            QStringList out;
            const auto rows = context.fetch<ActivityEntity>(FetchDescriptor{{}, ActivityEntity::Start});
            for (const auto &row : rows.value())
                out << *EntityObject::toText(row->value(ActivityEntity::Label));
            return out;
        };
        QCOMPARE(labels(), QStringList{QStringLiteral("after")});
        QVERIFY(!context.save());
        QCOMPARE(labels(), QStringList{QStringLiteral("after")});
        auto count = store.value()->database().queryInt64("SELECT count(*) FROM ActivityEntity");
        QCOMPARE(count.value(), qint64(1));
    }

    void failedSaveKeepsEveryChangePending()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        auto store = StoreContainer::open(path);
        StoreContext &context = store.value()->mainContext();
        auto kept = session(0);
        auto doomed = session(1);
        context.insert(kept);
        context.insert(doomed);
        QVERIFY(!context.save());

        auto added = session(2);
        context.insert(added);
        context.insert(interval(0, 60));
        context.remove(doomed);
        kept->setEnd(at(100));

        sqlite3_commit_hook(store.value()->database().handle(), &vetoCommit, nullptr);
        const StoreStatus failed = context.save();
        sqlite3_commit_hook(store.value()->database().handle(), nullptr, nullptr);
        QVERIFY(failed);
        QVERIFY(context.hasChanges());
        {
            // Another connection sees the file as it was before the failed save.
            auto other = StoreContainer::open(path);
            QCOMPARE(other.value()->database().queryInt64("SELECT count(*) FROM SessionEntity").value(), qint64(2));
            QCOMPARE(other.value()->database().queryInt64("SELECT count(*) FROM ActivityEntity").value(), qint64(0));
        }
        // The context still shows the changes.
        QCOMPARE(names(context.fetch<SessionEntity>(byStart()).value()), (QStringList{QStringLiteral("s0"), QStringLiteral("s2")}));

        QVERIFY(!context.save());
        QVERIFY(!context.hasChanges());
        auto other = StoreContainer::open(path);
        auto rows = other.value()->mainContext().fetch<SessionEntity>(byStart());
        QCOMPARE(names(rows.value()), (QStringList{QStringLiteral("s0"), QStringLiteral("s2")}));
        QCOMPARE(rows.value().front()->record().end, std::optional<QDateTime>(at(100)));
        QCOMPARE(other.value()->database().queryInt64("SELECT count(*) FROM ActivityEntity").value(), qint64(1));
    }

    void uniqueIdentifierViolationFailsTheWholeSave()
    {
        auto store = StoreContainer::open(QString());
        StoreContext &context = store.value()->mainContext();
        auto first = session(0);
        context.insert(first);
        QVERIFY(!context.save());
        auto twin = std::make_shared<SessionEntity>(first->record());
        context.insert(twin);
        context.insert(interval(0, 1));
        const StoreStatus failed = context.save();
        QVERIFY(failed);
        QVERIFY2(failed->message.contains(QStringLiteral("UNIQUE")), qPrintable(failed->message));
        QCOMPARE(store.value()->database().queryInt64("SELECT count(*) FROM ActivityEntity").value(), qint64(0));
        // Dropping the offending insertion lets the rest through.
        context.remove(twin);
        QVERIFY(!context.save());
        QCOMPARE(store.value()->database().queryInt64("SELECT count(*) FROM ActivityEntity").value(), qint64(1));
    }

    void overlapQueryFindsLongIntervals()
    {
        // The start index bounds the scan by the longest stored interval; a long one recorded
        // among short ones must still be found, also after changes and clearing.
        auto store = StoreContainer::open(QString());
        StoreContext &context = store.value()->mainContext();
        for (int i = 0; i < 50; ++i)
            context.insert(interval(i * 100, i * 100 + 10));
        context.insert(interval(-86400 * 3, 2500, QStringLiteral("long")));
        QVERIFY(!context.save());
        const FetchDescriptor overlap{{{ActivityEntity::End, Comparison::greater, EntityObject::fromDate(at(2400))},
                                       {ActivityEntity::Start, Comparison::less, EntityObject::fromDate(at(2450))}},
                                      ActivityEntity::Start};
        auto rows = context.fetch<ActivityEntity>(overlap);
        QCOMPARE(rows.value().size(), size_t(2));
        QCOMPARE(*EntityObject::toText(rows.value().front()->value(ActivityEntity::Key)), QStringLiteral("long"));

        context.removeAll(ActivityEntity::entitySpec());
        QVERIFY(!context.save());
        QCOMPARE(store.value()->database().queryInt64("SELECT value FROM StoreMeta").value(), qint64(0));
        context.insert(interval(2300, 2410));
        QVERIFY(!context.save());
        QCOMPARE(context.fetch<ActivityEntity>(overlap).value().size(), size_t(1));
    }

    void refusesFilesItDidNotWrite_data()
    {
        QTest::addColumn<QByteArray>("setupSql");
        QTest::addColumn<QByteArray>("rawBytes");
        QTest::addColumn<int>("code");
        QTest::newRow("not a database") << QByteArray() << QByteArray("hello, this is not SQLite at all").repeated(200)
                                        << int(StoreError::Code::notADatabase);
        QTest::newRow("another program's database")
            << QByteArray("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me');") << QByteArray()
            << int(StoreError::Code::incompatibleSchema);
        QTest::newRow("another schema version")
            << QByteArray("PRAGMA application_id = 1316320875; PRAGMA user_version = 2; CREATE TABLE SessionEntity (x);")
            << QByteArray() << int(StoreError::Code::incompatibleSchema);
    }
    void refusesFilesItDidNotWrite()
    {
        QFETCH(QByteArray, setupSql);
        QFETCH(QByteArray, rawBytes);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        if (!rawBytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(rawBytes);
        } else {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, setupSql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const QByteArray before = fileHash(path);
        auto store = StoreContainer::open(path);
        QVERIFY(!store);
        QCOMPARE(int(store.error().code), code);
        QVERIFY(store.error().message.contains(path));
        QCOMPARE(fileHash(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("store.sqlite")});
    }

    void newFileGetsWalAndTheSchema()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        auto store = StoreContainer::open(path);
        QVERIFY(store);
        SqliteDatabase &db = store.value()->database();
        QCOMPARE(db.queryInt64("PRAGMA user_version").value(), qint64(1));
        QCOMPARE(db.queryInt64("PRAGMA application_id").value(), StoreContainer::applicationID);
        auto wal = db.cached("PRAGMA journal_mode");
        StatementUse use(wal.value());
        QCOMPARE(use->step(), SQLITE_ROW);
        QCOMPARE(std::get<QString>(use->column(0)), QStringLiteral("wal"));
        // The day queries are served by the start indexes.
        for (const char *table : {"ActivityEntity", "SessionEntity"}) {
            auto plan = db.cached(QByteArray("EXPLAIN QUERY PLAN SELECT * FROM ") + table
                                  + " WHERE start >= ? AND start < ? ORDER BY start");
            StatementUse p(plan.value());
            QCOMPARE(p->step(), SQLITE_ROW);
            const QString detail = std::get<QString>(p->column(3));
            QVERIFY2(detail.contains(QStringLiteral("INDEX %1_start (start>? AND start<?)").arg(QLatin1String(table))),
                     qPrintable(detail));
        }
    }
};

QTEST_GUILESS_MAIN(StoreContextTest)
#include "StoreContextTest.moc"
