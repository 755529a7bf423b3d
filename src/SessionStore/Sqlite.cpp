#include "SessionStore/Sqlite.h"

#include <QFile>

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt)
    : m_db(db)
    , m_stmt(stmt)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const StoreValue &value)
{
    if (const auto *i = std::get_if<qint64>(&value)) {
        sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        sqlite3_bind_double(m_stmt, index, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(m_stmt, index);
    }
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_stmt);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

StoreValue SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index)),
                                 sqlite3_column_bytes(m_stmt, index));
    default:
        return std::monostate{};
    }
}

qint64 SqliteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

bool SqliteStatement::columnIsNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase(sqlite3 *db)
    : m_db(db)
{
}

SqliteDatabase::~SqliteDatabase()
{
    m_statements.clear(); // every statement is finalized before the connection closes
    sqlite3_close(m_db);
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const QString &path)
{
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        StoreError error{StoreError::Code::database,
                         QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc)))};
        sqlite3_close(db);
        return error;
    }
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db));
}

StoreStatus SqliteDatabase::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError(sql);
    return std::nullopt;
}

StoreResult<SqliteStatement *> SqliteDatabase::cached(const QByteArray &sql)
{
    const std::string key(sql.constData(), size_t(sql.size()));
    if (auto it = m_statements.find(key); it != m_statements.end())
        return it->second.get();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        return lastError("preparing a query");
    }
    auto statement = std::make_unique<SqliteStatement>(m_db, stmt);
    SqliteStatement *raw = statement.get();
    m_statements.emplace(key, std::move(statement));
    return raw;
}

StoreResult<qint64> SqliteDatabase::queryInt64(const char *sql)
{
    auto statement = cached(QByteArray(sql));
    if (!statement)
        return statement.error();
    StatementUse use(statement.value());
    const int rc = use->step();
    if (rc == SQLITE_ROW)
        return use->columnInt64(0);
    if (rc == SQLITE_DONE)
        return qint64(0);
    return errorFromCode(rc, sql);
}

StoreError SqliteDatabase::lastError(const char *what, StoreError::Code code) const
{
    const int rc = sqlite3_extended_errcode(m_db);
    if (rc == SQLITE_NOTADB)
        code = StoreError::Code::notADatabase;
    return StoreError{code, QStringLiteral("%1: %2 (code %3)")
                                .arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(m_db)))
                                .arg(rc)};
}

StoreError SqliteDatabase::errorFromCode(int rc, const char *what) const
{
    const auto code = (rc & 0xff) == SQLITE_NOTADB ? StoreError::Code::notADatabase : StoreError::Code::database;
    QString detail = QString::fromUtf8(sqlite3_errstr(rc));
    if (sqlite3_extended_errcode(m_db) == rc)
        detail = QString::fromUtf8(sqlite3_errmsg(m_db)); // carries the table or column concerned
    return StoreError{code, QStringLiteral("%1: %2 (code %3)").arg(QString::fromUtf8(what), detail).arg(rc)};
}

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}
