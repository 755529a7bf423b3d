#pragma once

#include "SessionStore/LocalStore.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// A private data folder for one test: XDG_DATA_HOME points into a temporary folder while the
// object lives, so LocalStore finds its file at "<tmp>/Nuvek/store.sqlite".
class TempDataHome
{
public:
    TempDataHome()
        : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    ~TempDataHome() { qputenv("XDG_DATA_HOME", m_previous); }
    QString path() const { return m_dir.path(); }
    QString storeFile() const { return m_dir.path() + QStringLiteral("/Nuvek/store.sqlite"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Opens a LocalStore on a manual clock and a fake sleep monitor.
struct StoreFixture
{
    ManualClock clock;
    FakeSleepMonitor sleep;
    std::unique_ptr<LocalStore> store;

    bool open(bool inMemory = true)
    {
        store.reset();
        auto opened = LocalStore::open(inMemory, LocalStoreEnvironment{clock, &sleep, nullptr});
        if (!opened) {
            qWarning() << "open failed:" << opened.error();
            return false;
        }
        store = std::move(opened.value());
        return true;
    }
    SqliteDatabase &database() { return store->container().database(); }
    QDateTime at(double seconds) const { return TimeMath::addSeconds(start, seconds); }
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
};

// Makes every commit of a database fail while it lives, as a full disk would.
class SaveFailure
{
public:
    explicit SaveFailure(SqliteDatabase &db)
        : m_db(db.handle())
    {
        sqlite3_commit_hook(m_db, [](void *) { return 1; }, nullptr);
    }
    ~SaveFailure() { sqlite3_commit_hook(m_db, nullptr, nullptr); }
    // The log line each failed save writes; the test fails if it does not come.
    static void expectLog() { QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^save failed: .+"))); }

private:
    sqlite3 *m_db;
};

// Runs one SQL statement straight on a closed store file, as another program or a damaged disk
// might have written it; `value`, when given, is bound to the statement's one parameter.
inline bool writeStoreFile(const QString &path, const char *sql, std::optional<qint64> value = {})
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
        && (!value || sqlite3_bind_int64(statement, 1, *value) == SQLITE_OK) && sqlite3_step(statement) == SQLITE_DONE;
    if (!ok)
        qWarning() << "writing the store file failed:" << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

inline qint64 rowCount(SqliteDatabase &db, const char *table)
{
    return db.queryInt64((QByteArray("SELECT count(*) FROM ") + table).constData()).value();
}
