#include "Platform/SecretServiceStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <QCoro/QCoroDBus>

#include <coroutine>
#include <dlfcn.h>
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

// QtKeychain picks its keyring once per process, at its first job: on a Plasma 5 session whose
// KWallet answers, KWallet's own interface (org.kde.kwalletd5); else the Secret Service through
// libsecret (or the older libgnome-keyring), loaded only when it is tried. A job that loaded
// neither went through KWallet. Both libraries talk to the Secret Service, so one loaded for
// another reason only has a KWallet answer checked with the Secret Service: stricter, never looser.
bool throughKWallet()
{
    for (const char *library : {"libsecret-1.so.0", "libgnome-keyring.so.0"}) {
        if (void *handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            ::dlclose(handle);
            return false;
        }
    }
    return true;
}

// Every co_await below stands in a declaration, an assignment or a co_return: g++ 12 destroys a
// task awaited in the condition of an if or a switch while it runs, and evaluates one on the
// right of && or ?: whether or not it is reached.

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    const QDBusMessage reply = co_await bus.asyncCall(message);
    co_return reply;
}

// Whether the name has an owner on the bus. QtKeychain's job has already called its keyring by
// name, which starts one where one can be started.
QCoro::Task<bool> nameOwned(QDBusConnection bus, QString name)
{
    if (!bus.isConnected())
        co_return false;
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    message << name;
    const QDBusMessage reply = co_await call(bus, message);
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Whether a KWallet daemon is on the bus.
QCoro::Task<bool> kwalletRuns(QDBusConnection bus)
{
    const bool plasma5 = co_await nameOwned(bus, QStringLiteral("org.kde.kwalletd5"));
    if (plasma5)
        co_return true;
    const bool kde4 = co_await nameOwned(bus, QStringLiteral("org.kde.kwalletd"));
    co_return kde4;
}

// The value of a Secret Service property; invalid when the service does not give it.
QCoro::Task<QVariant> property(QDBusConnection bus, QString path, QString interface, QString name)
{
    auto message = QDBusMessage::createMethodCall(secretsName, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = co_await call(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
        co_return QVariant();
    co_return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
}

// Whether the service says that the collection is unlocked; false when it does not say.
QCoro::Task<bool> unlocked(QDBusConnection bus, QString collection)
{
    const QVariant locked = co_await property(bus, collection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    co_return locked.userType() == QMetaType::Bool && !locked.toBool();
}

// The default collection, where QtKeychain writes; empty when there is none or the service does
// not say.
QCoro::Task<QString> defaultCollection(QDBusConnection bus)
{
    auto alias = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage reply = co_await call(bus, alias);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("o"))
        co_return QString();
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
    co_return path == QLatin1String("/") ? QString() : path;
}

// What the Secret Service shows of an item, asking the user nothing.
enum class Sight {
    missing,   // every collection is unlocked and none holds the item
    unlocked,  // every collection is unlocked and one holds the item
    unknown,   // a collection is locked, there is no default one, or the service did not answer
    noService, // no Secret Service on the bus
};

// Password managers hide the items of a locked database (their searches find nothing) and have
// no collections while no database is open, so only a search that finds nothing while every
// collection, the default among them, is unlocked tells that an item is missing. The locks are
// read first: some of these services ask the user to unlock when a locked database is searched.
QCoro::Task<Sight> sightOf(QDBusConnection bus, QString service, QString account)
{
    const bool runs = co_await nameOwned(bus, secretsName);
    if (!runs)
        co_return Sight::noService;
    const QString home = co_await defaultCollection(bus);
    if (home.isEmpty())
        co_return Sight::unknown;
    const QVariant listed = co_await property(bus, secretsPath, serviceInterface, QStringLiteral("Collections"));
    if (listed.userType() != qMetaTypeId<QDBusArgument>()
        || qvariant_cast<QDBusArgument>(listed).currentSignature() != QLatin1String("ao"))
        co_return Sight::unknown;
    QStringList collections{home};
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(listed)) {
        if (!collections.contains(path.path()))
            collections << path.path();
    }
    for (const QString &collection : collections) {
        const bool open = co_await unlocked(bus, collection);
        if (!open)
            co_return Sight::unknown;
    }
    // QtKeychain's attributes: "user" is the account, "server" the service.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto search = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    const QDBusMessage found = co_await call(bus, search);
    if (found.type() != QDBusMessage::ReplyMessage || found.signature() != QLatin1String("aoao")
        || !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty())
        co_return Sight::unknown;
    co_return qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).isEmpty() ? Sight::missing : Sight::unlocked;
}

// The cause of a failed operation. KWallet refuses a wallet whose password dialog was dismissed
// as it refuses an application: the keyring cannot be used now. On the Secret Service,
// QtKeychain's status stands when the default collection is there and unlocked.
QCoro::Task<SecretStore::Status> causeOf(SecretStore::Status status, bool kwallet)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (kwallet && status == SecretStore::Status::noBackend)
        co_return status;
    if (kwallet) {
        const bool runs = co_await kwalletRuns(bus);
        co_return runs ? SecretStore::Status::locked : SecretStore::Status::noBackend;
    }
    const bool runs = co_await nameOwned(bus, secretsName);
    if (!runs)
        co_return SecretStore::Status::noBackend;
    const QString home = co_await defaultCollection(bus);
    if (home.isEmpty())
        co_return SecretStore::Status::locked;
    const bool open = co_await unlocked(bus, home);
    co_return open ? status : SecretStore::Status::locked;
}

}

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    Status status = statusOf(job->error());
    const bool kwallet = throughKWallet();
    if (status == Status::notFound && kwallet) {
        // KWallet looks the entry up in the wallet it opened, so its "not found" is the wallet's
        // answer. QtKeychain reports an entry of a kind it does not read (a map) alike.
        if (job->errorString() != QLatin1String("Entry not found"))
            status = Status::otherError;
    } else if (status == Status::notFound) {
        // libsecret reads an item it could not unlock (its prompt dismissed) as missing, and
        // cannot see one that the keyring hides.
        const Sight sight = co_await sightOf(QDBusConnection::sessionBus(), service, account);
        if (sight == Sight::noService)
            status = Status::noBackend;
        else if (sight != Sight::missing)
            status = Status::locked;
    } else if (status != Status::ok) {
        status = co_await causeOf(status, kwallet);
    }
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
    const bool kwallet = throughKWallet();
    if (status != Status::ok)
        co_return co_await causeOf(status, kwallet);
    if (!kwallet)
        co_return Status::ok;
    // QtKeychain takes no notice of KWallet's answer to the write (the wallet may have closed
    // since it was opened), so the secret is read back: a key taken for stored that is not would
    // lose every file sealed with it.
    auto check = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(check.get());
    co_return check->error() == QKeychain::NoError && check->binaryData() == secret ? Status::ok : Status::locked;
}

QCoro::Task<SecretStore::Status> SecretServiceStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    const Status status = statusOf(job->error());
    const bool kwallet = throughKWallet();
    if (status != Status::ok && status != Status::notFound)
        co_return co_await causeOf(status, kwallet);
    // KWallet removed the entry from the wallet it opened.
    if (kwallet)
        co_return Status::ok;
    // libsecret deletes the unlocked items it finds and leaves locked ones, with no error. An
    // unlocked item found afterwards was written after the removal (QtKeychain runs jobs in order).
    const Sight sight = co_await sightOf(QDBusConnection::sessionBus(), service, account);
    if (sight == Sight::noService)
        co_return Status::noBackend;
    co_return sight == Sight::unknown ? Status::locked : Status::ok;
}
