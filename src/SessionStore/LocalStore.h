#pragma once

#include "SessionStore/StoreContainer.h"
#include "SessionStore/StoredActivityStore.h"
#include "SessionStore/StoredSessionService.h"
#include "SessionStore/StoredTodoService.h"

#include <QStringList>

class QCoreApplication;
class SleepMonitor;

// What the store's adapters need from the application: the clock, the sleep monitor, and the
// application whose aboutToQuit pauses the running session. The last two may be absent.
struct LocalStoreEnvironment
{
    Clock &clock;
    SleepMonitor *sleepMonitor = nullptr;
    QCoreApplication *application = nullptr;
};

// The application's one database: sessions, to-dos and activity intervals in
// "<data folder>/Nuvek/store.sqlite" (or in memory only), with the three adapters that share
// its main context, so a save by any of them writes the pending changes of all three.
class LocalStore
{
public:
    // Opens the store file, creating the data folder (owner-only) and the file when missing, or
    // an in-memory store that touches no file. Fails when the folder cannot be made or the file
    // cannot be opened, is not a database, or was written under another schema; such a file is
    // left untouched.
    static StoreResult<std::unique_ptr<LocalStore>> open(bool inMemory, const LocalStoreEnvironment &environment);
    ~LocalStore();

    // "<data folder>/Nuvek/store.sqlite"; empty when the data folder cannot be made.
    static QString storeFilePath();

    StoreContainer &container() { return *m_container; }
    StoredSessionService &sessions() { return *m_sessions; }
    StoredTodoService &todos() { return *m_todos; }
    StoredActivityStore &activity() { return *m_activity; }

    // Deletes every activity interval and saves (which also writes whatever the other adapters
    // left pending). When the save fails the deletion stays pending.
    StoreStatus clearActivity();

    // Writes "sessions.csv", "todos.csv" and "screen-time.csv" into an existing folder, in that
    // order, stopping at the first error; files written before it stay.
    StoreStatus exportCSV(const QString &folder);

    // Writes one CSV file atomically: every field quoted (quotes doubled), fields joined with
    // commas, lines ended by a line feed, UTF-8 without a byte-order mark.
    static StoreStatus writeCSV(const QString &name, const QStringList &header, const QList<QStringList> &rows,
                                const QString &folder);

private:
    explicit LocalStore(std::unique_ptr<StoreContainer> container);

    std::unique_ptr<StoreContainer> m_container;
    std::unique_ptr<StoredSessionService> m_sessions;
    std::unique_ptr<StoredTodoService> m_todos;
    std::unique_ptr<StoredActivityStore> m_activity;
};
