#include "SessionStore/LocalStore.h"

#include "Platform/AppPaths.h"

#include <QCoreApplication>

LocalStore::LocalStore(std::unique_ptr<StoreContainer> container)
    : m_container(std::move(container))
{
}

LocalStore::~LocalStore()
{
    // The adapters hold entities of the container's context; they go first.
    m_activity.reset();
    m_todos.reset();
    m_sessions.reset();
}

QString LocalStore::storeFilePath()
{
    const QString folder = AppPaths::dataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/store.sqlite");
}

StoreResult<std::unique_ptr<LocalStore>> LocalStore::open(bool inMemory, const LocalStoreEnvironment &environment)
{
    QString path;
    if (!inMemory) {
        path = storeFilePath();
        if (path.isEmpty())
            return StoreError{StoreError::Code::dataFolderUnavailable,
                              QStringLiteral("The application's data folder cannot be created.")};
    }
    auto container = StoreContainer::open(path);
    if (!container)
        return container.error();

    std::unique_ptr<LocalStore> store(new LocalStore(std::move(container.value())));
    StoreContext &context = store->m_container->mainContext();
    store->m_sessions = std::make_unique<StoredSessionService>(context, environment.clock, environment.sleepMonitor);
    if (environment.application) {
        QObject::connect(environment.application, &QCoreApplication::aboutToQuit, store->m_sessions.get(),
                         &StoredSessionService::handleWillTerminate);
    }
    store->m_todos = std::make_unique<StoredTodoService>(context, environment.clock);
    store->m_activity = std::make_unique<StoredActivityStore>(context);
    return store;
}

StoreStatus LocalStore::clearActivity()
{
    StoreContext &context = m_container->mainContext();
    context.removeAll(ActivityEntity::entitySpec());
    return context.save();
}
