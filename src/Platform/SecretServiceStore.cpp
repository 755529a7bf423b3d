#include "Platform/SecretServiceStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <QCoro/QCoroDBus>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    case QKeychain::CouldNotDeleteEntry:
        return SecretStore::Status::couldNotDelete;
    case QKeychain::AccessDeniedByUser:
        return SecretStore::Status::accessDeniedByUser;
    case QKeychain::AccessDenied:
        return SecretStore::Status::accessDenied;
    case QKeychain::NoBackendAvailable:
        return SecretStore::Status::noBackend;
    case QKeychain::NotImplemented:
        return SecretStore::Status::notImplemented;
    case QKeychain::OtherError:
        break;
    }
    return SecretStore::Status::otherError;
}

// Jobs are owned here rather than deleted by QtKeychain, so the job is still alive when the
// coroutine resumes and reads its result.
template<typename JobT>
std::unique_ptr<JobT, void (*)(JobT *)> makeJob(const QString &service, const QString &account)
{
    std::unique_ptr<JobT, void (*)(JobT *)> job(new JobT(service), [](JobT *j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Resumes the awaiting coroutine when the job finishes. Connected before the job starts,
// because QtKeychain may finish a job inside start() (for example when no backend exists).
class JobFinished
{
public:
    explicit JobFinished(QKeychain::Job *job)
        : m_state(std::make_shared<State>())
    {
        std::weak_ptr<State> weak = m_state;
        m_state->connection = QObject::connect(job, &QKeychain::Job::finished, job, [weak] {
            auto state = weak.lock();
            if (!state)
                return;
            state->done = true;
            if (auto h = std::exchange(state->waiter, {}))
                h.resume();
        });
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->waiter = h; }
    void await_resume() const noexcept {}

private:
    struct State
    {
        bool done = false;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        ~State() { QObject::disconnect(connection); }
    };
    std::shared_ptr<State> m_state;
};

QCoro::Task<> run(QKeychain::Job *job)
{
    JobFinished finished(job);
    // QtKeychain queues jobs and runs them one at a time in start order.
    job->start();
    co_await finished;
}

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    const QDBusMessage reply = co_await bus.asyncCall(message);
    co_return reply;
}

// Whether a Secret Service is on the bus. QtKeychain's job has already asked for it by name,
// which starts one where one can be started.
QCoro::Task<bool> serviceRuns(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return false;
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message << secretsName;
    const QDBusMessage reply = co_await call(bus, message);
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Whether the service holds the item in a locked keyring: it finds locked items by their
// attributes, which QtKeychain sets to the account ("user") and the service ("server").
QCoro::Task<bool> itemLocked(QDBusConnection bus, QString service, QString account)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto message = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("SearchItems"));
    message << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    const QDBusMessage reply = co_await call(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return false;
    co_return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

// Whether the default keyring, where QtKeychain keeps its items, is locked or missing.
QCoro::Task<bool> keyringLocked(QDBusConnection bus)
{
    auto alias = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage found = co_await call(bus, alias);
    if (found.type() != QDBusMessage::ReplyMessage)
        co_return false;
    const QString collection = qvariant_cast<QDBusObjectPath>(found.arguments().value(0)).path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        co_return true;
    auto property = QDBusMessage::createMethodCall(secretsName, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("Get"));
    property << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage locked = co_await call(bus, property);
    co_return locked.type() == QDBusMessage::ReplyMessage
        && qvariant_cast<QDBusVariant>(locked.arguments().value(0)).variant().toBool();
}

// The cause of a failed operation as the service tells it.
QCoro::Task<SecretStore::Status> causeOf(SecretStore::Status status)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!co_await serviceRuns(bus))
        co_return SecretStore::Status::noBackend;
    if (co_await keyringLocked(bus))
        co_return SecretStore::Status::locked;
    co_return status;
}

}

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    Status status = statusOf(job->error());
    if (status == Status::notFound && co_await itemLocked(QDBusConnection::sessionBus(), service, account))
        status = Status::locked;
    else if (status != Status::ok && status != Status::notFound)
        status = co_await causeOf(status);
    if (status != Status::ok)
        co_return ReadResult{status, std::nullopt};
    co_return ReadResult{Status::ok, job->binaryData()};
}

QCoro::Task<SecretStore::Status> SecretServiceStore::write(QString service, QString account, QByteArray secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(secret);
    co_await run(job.get());
    const Status status = statusOf(job->error());
    co_return status == Status::ok ? status : co_await causeOf(status);
}

QCoro::Task<SecretStore::Status> SecretServiceStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    const Status status = statusOf(job->error());
    if (status != Status::ok && status != Status::notFound)
        co_return co_await causeOf(status);
    // An item in a locked keyring is neither found nor removed, and no error tells.
    co_return co_await itemLocked(QDBusConnection::sessionBus(), service, account) ? Status::locked : Status::ok;
}
