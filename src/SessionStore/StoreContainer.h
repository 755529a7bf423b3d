#pragma once

#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"

#include <memory>

// An opened store: the database for one schema, either in a file or in memory only, and its
// one main context.
//
// The file keeps its schema version in the database header (application_id marks it as ours,
// user_version carries the version). A new or empty file gets the schema; a file that is not
// a database, is not ours or carries another version is refused and left as it was.
class StoreContainer
{
public:
    // Opens the store file at `path`, or a private in-memory store when `path` is empty.
    static StoreResult<std::unique_ptr<StoreContainer>> open(const QString &path);
    ~StoreContainer();

    const StoreSchema &schema() const { return storeSchema(); }
    // Empty for an in-memory store.
    QString filePath() const { return m_path; }
    StoreContext &mainContext() { return *m_context; }
    SqliteDatabase &database() { return *m_db; }

    // "Nuvk": marks a database file as a Nuvek store.
    static constexpr qint64 applicationID = 0x4E75766B;

private:
    StoreContainer(QString path, std::unique_ptr<SqliteDatabase> db);

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<StoreContext> m_context;
};
