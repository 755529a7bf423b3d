#include "SessionStore/StoreContainer.h"

#include <sqlite3.h>

namespace {
const char *sqlType(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::boolean:
    case AttributeKind::date:
        return "INTEGER";
    case AttributeKind::seconds:
        return "REAL";
    case AttributeKind::uuid:
    case AttributeKind::text:
        return "TEXT";
    }
    return "TEXT";
}

// The schema as SQL. Every name comes from the compiled-in schema, never from outside input.
QByteArray schemaSql(const StoreSchema &schema)
{
    QByteArray sql = "CREATE TABLE StoreMeta (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) STRICT;\n";
    for (const EntitySpec *entityType : schema.entities) {
        const QByteArray table = quotedIdentifier(entityType->name);
        sql += "CREATE TABLE " + table + " (pk INTEGER PRIMARY KEY";
        for (const AttributeSpec &a : entityType->attributes) {
            sql += ", " + quotedIdentifier(a.name) + ' ' + sqlType(a.kind);
            if (!a.optional)
                sql += " NOT NULL";
            if (a.unique)
                sql += " UNIQUE";
        }
        sql += ") STRICT;\n";
        for (int attribute : entityType->indexed) {
            const char *column = entityType->attributes[size_t(attribute)].name;
            sql += "CREATE INDEX " + quotedIdentifier((QByteArray(entityType->name) + '_' + column).constData()) + " ON " + table
                + " (" + quotedIdentifier(column) + ");\n";
        }
        if (entityType->interval) {
            const QByteArray key = intervalSpanKey(*entityType);
            const QByteArray start = quotedIdentifier(entityType->attributes[size_t(entityType->interval->first)].name);
            const QByteArray end = quotedIdentifier(entityType->attributes[size_t(entityType->interval->second)].name);
            const QByteArray update = " BEGIN UPDATE StoreMeta SET value = max(value, NEW." + end + " - NEW." + start
                + ") WHERE key = '" + key + "'; END;\n";
            sql += "INSERT INTO StoreMeta (key, value) VALUES ('" + key + "', 0);\n";
            sql += "CREATE TRIGGER " + quotedIdentifier((QByteArray(entityType->name) + "_span_insert").constData())
                + " AFTER INSERT ON " + table + update;
            sql += "CREATE TRIGGER " + quotedIdentifier((QByteArray(entityType->name) + "_span_update").constData())
                + " AFTER UPDATE OF " + start + ", " + end + " ON " + table + update;
        }
    }
    sql += "PRAGMA application_id = " + QByteArray::number(StoreContainer::applicationID) + ";\n";
    sql += "PRAGMA user_version = " + QByteArray::number(schema.fileVersion) + ";\n";
    return sql;
}

StoreStatus createSchema(SqliteDatabase &db, const StoreSchema &schema)
{
    if (StoreStatus e = db.exec("BEGIN IMMEDIATE"))
        return e;
    if (StoreStatus e = db.exec(schemaSql(schema).constData())) {
        db.exec("ROLLBACK");
        return e;
    }
    return db.exec("COMMIT");
}

// Decides whether the database holds our schema, is new, or must be refused. Reads only.
StoreStatus checkFile(SqliteDatabase &db, const QString &path, const StoreSchema &schema, bool &isNew)
{
    const auto fail = [&](StoreError::Code code, const QString &text) { return StoreError{code, text}; };
    auto appID = db.queryInt64("PRAGMA application_id");
    if (!appID) {
        if (appID.error().code == StoreError::Code::notADatabase)
            return fail(StoreError::Code::notADatabase, QStringLiteral("The store file %1 is not a database.").arg(path));
        return appID.error();
    }
    auto version = db.queryInt64("PRAGMA user_version");
    if (!version)
        return version.error();
    auto objects = db.queryInt64("SELECT count(*) FROM sqlite_master");
    if (!objects)
        return objects.error();
    isNew = appID.value() == 0 && version.value() == 0 && objects.value() == 0;
    if (isNew)
        return std::nullopt;
    if (appID.value() != StoreContainer::applicationID)
        return fail(StoreError::Code::incompatibleSchema,
                    QStringLiteral("The store file %1 was not written by Nuvek.").arg(path));
    if (version.value() != schema.fileVersion)
        return fail(StoreError::Code::incompatibleSchema,
                    QStringLiteral("The store file %1 was written under another schema (version %2); this "
                                   "version reads schema %3.")
                        .arg(path)
                        .arg(version.value())
                        .arg(QString::fromLatin1(schema.version)));
    return std::nullopt;
}
}

StoreContainer::StoreContainer(QString path, std::unique_ptr<SqliteDatabase> db)
    : m_path(std::move(path))
    , m_db(std::move(db))
    , m_context(std::make_unique<StoreContext>(*m_db, storeSchema()))
{
}

StoreContainer::~StoreContainer() = default;

StoreResult<std::unique_ptr<StoreContainer>> StoreContainer::open(const QString &path)
{
    auto db = SqliteDatabase::open(path);
    if (!db)
        return db.error();
    SqliteDatabase &database = *db.value();
    sqlite3_busy_timeout(database.handle(), 2000);

    bool isNew = false;
    if (StoreStatus e = checkFile(database, path, storeSchema(), isNew))
        return *e;
    if (!path.isEmpty()) {
        // Write-ahead logging: a commit appends to the log instead of rewriting pages, which
        // keeps saves short; with synchronous=NORMAL a commit survives the process being killed.
        if (StoreStatus e = database.exec("PRAGMA journal_mode = WAL"))
            return *e;
        if (StoreStatus e = database.exec("PRAGMA synchronous = NORMAL"))
            return *e;
    }
    if (isNew) {
        if (StoreStatus e = createSchema(database, storeSchema()))
            return *e;
    }
    return std::unique_ptr<StoreContainer>(new StoreContainer(path, std::move(db.value())));
}
