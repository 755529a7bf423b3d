// The store file as the application finds it at launch: any bytes at all (a damaged disk, an
// old or foreign file, a hand-edited database). Opening must fail cleanly or give a store
// whose days, to-dos and export can be read.
//
// Checked: a file refused as no database or as not ours is left byte for byte as it was; and a
// file that opens reads as its rows say. The to-do list holds the to-do rows (open ones first,
// each group oldest first), and the export's three files hold every row of the three tables, field
// by field, as the rows read through SQLite by column name (texts as stored, times as UTC
// seconds, durations as whole seconds, flags as yes or no).
#include "FuzzSupport.h"

#include "SessionStore/LocalStore.h"
#include "Support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Removed again when the process ends normally.
QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

// One value as the file holds it.
struct Stored
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QString text;
};

using Rows = QList<QList<Stored>>;

// The rows a query gives, read through SQLite alone; none when it fails.
std::optional<Rows> rows(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    Rows result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QList<Stored> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            Stored v{sqlite3_column_type(statement, i), sqlite3_column_int64(statement, i),
                     sqlite3_column_double(statement, i), {}};
            if (v.type == SQLITE_TEXT)
                v.text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                                           sqlite3_column_bytes(statement, i));
            row.append(v);
        }
        result.append(row);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? std::optional(result) : std::nullopt;
}

QDateTime time(const Stored &v)
{
    return v.type == SQLITE_INTEGER ? QDateTime::fromMSecsSinceEpoch(v.integer, Qt::UTC) : QDateTime();
}

QString text(const Stored &v)
{
    return v.type == SQLITE_TEXT ? v.text : QString();
}

QString stamp(const Stored &v)
{
    const QDateTime t = time(v);
    if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
        return QString();
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString wholeSeconds(const Stored &v)
{
    if (v.type != SQLITE_INTEGER && v.type != SQLITE_FLOAT)
        return QString();
    const double seconds = v.type == SQLITE_INTEGER ? double(v.integer) : v.real;
    if (!std::isfinite(seconds))
        return QString();
    const double whole = std::trunc(seconds);
    return std::abs(whole) < 1e18 ? QString::number(qint64(whole)) : QString::number(whole, 'f', 0);
}

QString yesNo(const Stored &v)
{
    return v.type == SQLITE_INTEGER && v.integer != 0 ? QStringLiteral("yes") : QStringLiteral("no");
}

// The records of a CSV text whose fields are all quoted and whose lines all end in a line feed;
// none when the text has another form.
std::optional<QList<QStringList>> records(const QByteArray &csv)
{
    QList<QStringList> result;
    QStringList record;
    qsizetype at = 0;
    while (at < csv.size()) {
        if (csv[at++] != '"')
            return std::nullopt;
        QByteArray field;
        for (;;) {
            if (at >= csv.size())
                return std::nullopt;
            if (csv[at] == '"' && !(at + 1 < csv.size() && csv[at + 1] == '"'))
                break;
            at += csv[at] == '"' ? 2 : 1;
            field += csv[at - 1];
        }
        record.append(QString::fromUtf8(field));
        if (++at >= csv.size() || (csv[at] != ',' && csv[at] != '\n'))
            return std::nullopt;
        if (csv[at++] == '\n')
            result.append(std::exchange(record, {}));
    }
    if (!record.isEmpty())
        return std::nullopt;
    return result;
}

// A damaged file can hold one row id twice; the store reads a row id as one object, whichever of
// its rows it met first, so such a table is not compared.
bool uniqueRowIDs(const Rows &rows)
{
    QSet<qint64> seen;
    for (const QList<Stored> &row : rows) {
        if (seen.contains(row[0].integer))
            return false;
        seen.insert(row[0].integer);
    }
    return true;
}

// One export file against the rows of its table: a header, then one record per row.
void checkExport(const QString &name, const QStringList &header, const std::optional<Rows> &rows,
                 const std::function<QStringList(const QList<Stored> &)> &record)
{
    FUZZ_CHECK(rows.has_value());
    if (!uniqueRowIDs(*rows))
        return;
    QList<QStringList> expected{header};
    for (const QList<Stored> &row : *rows)
        expected.append(record(row));
    FUZZ_CHECK(records(FuzzSupport::contents(home().filePath(QStringLiteral("export/") + name))) == expected);
}

void checkTodos(const QList<TodoItem> &todos, const std::optional<Rows> &rows)
{
    FUZZ_CHECK(rows.has_value());
    if (!uniqueRowIDs(*rows))
        return;
    QList<TodoItem> unmatched = todos;
    for (const QList<Stored> &row : *rows) {
        const TodoItem item{row[1].type == SQLITE_TEXT ? QUuid::fromString(row[1].text) : QUuid(), text(row[2]),
                            row[3].type == SQLITE_INTEGER && row[3].integer != 0, time(row[4])};
        FUZZ_CHECK(unmatched.removeOne(item));
    }
    FUZZ_CHECK(unmatched.isEmpty());
    for (qsizetype i = 1; i < todos.size(); ++i) {
        const TodoItem &a = todos[i - 1], &b = todos[i];
        FUZZ_CHECK(a.isDone <= b.isDone && (a.isDone != b.isDone || !(b.createdAt < a.createdAt)));
    }
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    // The store lives in the data folder; this one is the fuzzer's own.
    qputenv("XDG_DATA_HOME", home().filePath(QStringLiteral("data")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    // Nothing of the previous input is left (the write-ahead log included).
    QDir(home().filePath(QStringLiteral("data"))).removeRecursively();
    QDir(home().filePath(QStringLiteral("export"))).removeRecursively();
    QDir().mkpath(home().filePath(QStringLiteral("export")));
    const QString path = LocalStore::storeFilePath();
    FUZZ_CHECK(!path.isEmpty());
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(input);
    }

    ManualClock clock;
    auto opened = LocalStore::open(false, LocalStoreEnvironment{clock});
    if (!opened) {
        const StoreError::Code code = opened.error().code;
        if (code == StoreError::Code::notADatabase || code == StoreError::Code::incompatibleSchema)
            FUZZ_CHECK(FuzzSupport::contents(path) == input);
        return 0;
    }
    LocalStore &store = *opened.value();

    QList<QDateTime> days{clock.now(), clock.now().addDays(-1)};
    if (const auto first = store.activity().firstDay())
        days.append(*first);
    for (const QDateTime &day : days) {
        store.sessions().sessions(day);
        store.activity().intervals(day);
    }
    const bool exported = !store.exportCSV(home().filePath(QStringLiteral("export")));

    // A save that failed (only a damaged file makes one fail) leaves changes that the store reads
    // and the file does not hold; nor do its tables read when the export could not read them.
    if (store.container().mainContext().hasChanges() || !exported)
        return 0;
    sqlite3 *db = store.container().database().handle();
    checkTodos(store.todos().todos(), rows(db, R"(SELECT pk, "id", "title", "isDone", "createdAt" FROM "TodoEntity")"));
    checkExport(QStringLiteral("sessions.csv"),
                {"name", "start", "end", "paused_seconds", "planned_seconds", "input", "output"},
                rows(db, R"(SELECT pk, "id", "name", "input", "output", "todoID", "plannedDuration", "start", "end",)"
                         R"( "pausedTotal", "pausedAt" FROM "SessionEntity" ORDER BY "start" ASC, pk ASC)"),
                [](const QList<Stored> &r) {
                    return QStringList{text(r[2]),         stamp(r[7]), stamp(r[8]), wholeSeconds(r[9]),
                                       wholeSeconds(r[6]), text(r[3]),  text(r[4])};
                });
    checkExport(QStringLiteral("todos.csv"), {"title", "done", "created"},
                rows(db, R"(SELECT pk, "id", "title", "isDone", "createdAt" FROM "TodoEntity" ORDER BY "createdAt" ASC, pk ASC)"),
                [](const QList<Stored> &r) { return QStringList{text(r[2]), yesNo(r[3]), stamp(r[4])}; });
    checkExport(QStringLiteral("screen-time.csv"), {"app_or_site", "website", "start", "end"},
                rows(db, R"(SELECT pk, "sessionID", "key", "label", "isWebsite", "start", "end" FROM "ActivityEntity")"
                         R"( ORDER BY "start" ASC, pk ASC)"),
                [](const QList<Stored> &r) { return QStringList{text(r[3]), yesNo(r[4]), stamp(r[5]), stamp(r[6])}; });
    return 0;
}
