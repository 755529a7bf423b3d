#pragma once

#include "SessionStore/StoreError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// The stored form of one attribute: absent (NULL), an integer (dates as milliseconds since
// 1970-01-01 UTC, booleans as 0/1), a real (seconds) or a text (texts and UUIDs).
using StoreValue = std::variant<std::monostate, qint64, double, QString>;

// A name from the compiled-in schema as an SQL identifier.
inline QByteArray quotedIdentifier(const char *name)
{
    return '"' + QByteArray(name) + '"';
}

// One prepared statement. Values are only ever bound as parameters, never spliced into SQL.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters count from 1.
    void bind(int index, const StoreValue &value);
    void bindInt64(int index, qint64 value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Makes the statement ready for its next use and drops its bindings.
    void reset();

    // Columns count from 0.
    StoreValue column(int index) const;
    qint64 columnInt64(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

// An open SQLite database: a thin owner of the connection with a cache of prepared statements.
class SqliteDatabase
{
public:
    // Opens (creating when missing) the database file at `path`, or a private in-memory
    // database when `path` is empty.
    static StoreResult<std::unique_ptr<SqliteDatabase>> open(const QString &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Runs SQL without parameters or results (schema statements, pragmas, transactions).
    StoreStatus exec(const char *sql);

    // The prepared statement for `sql`, reset and ready, kept for later calls. The caller
    // resets it again when done (see StatementUse).
    StoreResult<SqliteStatement *> cached(const QByteArray &sql);

    // Runs a query that yields one integer (pragmas, counts).
    StoreResult<qint64> queryInt64(const char *sql);

    // The error of the last failed call, described as `what`.
    StoreError lastError(const char *what, StoreError::Code code = StoreError::Code::database) const;
    // An error built from a result code when the connection's message may be stale.
    StoreError errorFromCode(int rc, const char *what) const;

    bool inTransaction() const;
    sqlite3 *handle() const { return m_db; }

private:
    explicit SqliteDatabase(sqlite3 *db);

    sqlite3 *m_db;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
};

// Resets a cached statement when the scope that uses it ends.
class StatementUse
{
public:
    explicit StatementUse(SqliteStatement *s)
        : m_statement(s)
    {
    }
    ~StatementUse() { m_statement->reset(); }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;
    SqliteStatement *operator->() const { return m_statement; }

private:
    SqliteStatement *m_statement;
};
