#include "Platform/SecretServiceStore.h"

#include "Platform/SecretSession.h"

#include <qt6keychain/keychain.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QCoreApplication>

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>

#include <coroutine>
#include <deque>
#include <dlfcn.h>
#include <limits>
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

// Whether QtKeychain has started a job in this process, and so chosen its keyring.
bool keyringChosen = false;

QCoro::Task<> run(QKeychain::Job *job)
{
    keyringChosen = true;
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

// How QtKeychain picks its keyring at its first job, from the desktop the environment names: on
// KDE 4, KWallet; on Plasma 5, KWallet when its daemon answers; elsewhere the Secret Service.
enum class Desktop { kde4, plasma5, other };

Desktop desktop()
{
    const auto kde = [] { return qgetenv("KDE_SESSION_VERSION") == "5" ? Desktop::plasma5 : Desktop::kde4; };
    const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
    if (current == "GNOME" || current == "Unity" || current == "XFCE")
        return Desktop::other;
    if (current == "KDE")
        return kde();
    const QByteArray session = qgetenv("DESKTOP_SESSION");
    if (session == "kde" || session == "kde4")
        return kde();
    if (session == "gnome" || session == "ubuntu" || session == "xfce")
        return Desktop::other;
    if (!qgetenv("KDE_FULL_SESSION").isEmpty())
        return kde();
    return Desktop::other;
}

// Every co_await below stands in a declaration, an assignment or a co_return: g++ 12 destroys a
// task awaited in the condition of an if or a switch while it runs, and evaluates one on the
// right of && or ?: whether or not it is reached.

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    const QDBusMessage reply = co_await bus.asyncCall(message);
    co_return reply;
}

// A call that the service may hold while it asks the user (a password manager answers a search
// only once its unlock window is answered): a Secret Service prompt has no time limit, so neither
// has the wait for its answer. The wait ends when the service leaves the bus, which fails the call.
QCoro::Task<QDBusMessage> callWithoutLimit(QDBusConnection bus, QDBusMessage message)
{
    const QDBusMessage reply = co_await bus.asyncCall(message, std::numeric_limits<int>::max());
    co_return reply;
}

// Whether the name has an owner on the bus. Asked after a call to the name (QtKeychain's job, or
// the read's search), which starts a service where one can be started.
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

// Whether QtKeychain goes through KWallet's own interface. Once it has chosen, the libraries it
// loaded tell; before, the choice it will make is worked out as it makes it (asking whether
// KWallet's daemon is there, or can be started, without starting it).
QCoro::Task<bool> kwalletChosen(QDBusConnection bus)
{
    if (keyringChosen)
        co_return throughKWallet();
    switch (desktop()) {
    case Desktop::kde4:
        co_return true;
    case Desktop::other:
        co_return false;
    case Desktop::plasma5:
        break;
    }
    const QString kwallet5 = QStringLiteral("org.kde.kwalletd5");
    const bool runs = co_await nameOwned(bus, kwallet5);
    if (runs || !bus.isConnected())
        co_return runs;
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = co_await call(bus, message);
    co_return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toStringList().contains(kwallet5);
}

// QtKeychain's attributes: "user" is the account, "server" the service.
QDBusMessage searchFor(const QString &service, const QString &account)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    auto search = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    return search;
}

QStringList pathsOf(const QVariant &argument)
{
    QStringList paths;
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(argument))
        paths << path.path();
    return paths;
}

// The items a search found: those that can be read now, and those that are locked.
struct Found
{
    bool answered = false;
    QStringList unlocked;
    QStringList locked;
};

QCoro::Task<Found> search(QDBusConnection bus, QDBusMessage message, bool withoutLimit)
{
    QDBusMessage reply;
    if (withoutLimit)
        reply = co_await callWithoutLimit(bus, message);
    else
        reply = co_await call(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoao"))
        co_return Found{};
    co_return Found{true, pathsOf(reply.arguments().at(0)), pathsOf(reply.arguments().at(1))};
}

// What the Secret Service shows of an item, asking the user nothing.
enum class Sight {
    missing,   // every collection is unlocked and none holds the item
    unlocked,  // every collection is unlocked and one holds the item
    refused,   // every collection is unlocked and holds the item only locked: the user was asked
               // to let this program read it and said no (a password manager's access question)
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
    const Found found = co_await search(bus, searchFor(service, account), false);
    if (!found.answered)
        co_return Sight::unknown;
    if (!found.unlocked.isEmpty())
        co_return Sight::unlocked;
    // Only an item that its unlocked collection still lists as locked: a keyring locks its items
    // with their collection, so this one is kept from this program by the user's answer.
    co_return found.locked.isEmpty() ? Sight::missing : Sight::refused;
}

// The user's answer to a Secret Service prompt: the prompt object sends Completed once, with
// "dismissed" true when the user said no or closed the window. A service that leaves the bus
// meanwhile, or fails to show the prompt, counts as dismissed.
class PromptAnswer : public QObject
{
    Q_OBJECT
public:
    PromptAnswer(QDBusConnection bus, const QString &path)
        : m_bus(std::move(bus))
        , m_path(path)
        , m_gone(secretsName, m_bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        m_listening = m_bus.connect(secretsName, path, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"), this,
                                    SLOT(completed(bool, QDBusVariant)));
        connect(&m_gone, &QDBusServiceWatcher::serviceUnregistered, this, [this] { finish(true); });
    }
    ~PromptAnswer() override
    {
        if (m_listening)
            m_bus.disconnect(secretsName, m_path, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"), this,
                             SLOT(completed(bool, QDBusVariant)));
    }

    // Asks the service to show the prompt; the answer comes as answered().
    void show()
    {
        if (!m_listening) {
            finish(true);
            return;
        }
        auto message = QDBusMessage::createMethodCall(secretsName, m_path, QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                      QStringLiteral("Prompt"));
        message << QString(); // no parent window
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (w->isError())
                finish(true);
        });
    }

    bool done() const { return m_done; }
    bool dismissed() const { return m_dismissed; }

Q_SIGNALS:
    void answered();

private Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &) { finish(dismissed); }

private:
    void finish(bool dismissed)
    {
        if (m_done)
            return;
        m_done = true;
        m_dismissed = dismissed;
        Q_EMIT answered();
    }

    QDBusConnection m_bus;
    QString m_path;
    QDBusServiceWatcher m_gone;
    bool m_listening = false;
    bool m_done = false;
    bool m_dismissed = false;
};

// Unlocks the objects (collections or items), through the service's prompt when it has one,
// however long the user takes to answer it. False when the prompt was dismissed or the service
// would not unlock them.
QCoro::Task<bool> unlockObjects(QDBusConnection bus, QStringList paths)
{
    QList<QDBusObjectPath> objects;
    for (const QString &path : paths)
        objects << QDBusObjectPath(path);
    auto message = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("Unlock"));
    message << QVariant::fromValue(objects);
    const QDBusMessage reply = co_await callWithoutLimit(bus, message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoo"))
        co_return false;
    const QString prompt = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    if (prompt.isEmpty() || prompt == QLatin1String("/"))
        co_return true;
    const auto answer = std::make_unique<PromptAnswer>(bus, prompt);
    answer->show();
    if (!answer->done())
        co_await qCoro(answer.get(), &PromptAnswer::answered);
    co_return !answer->dismissed();
}

void closeSession(QDBusConnection bus, const QDBusObjectPath &session)
{
    bus.send(QDBusMessage::createMethodCall(secretsName, session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                            QStringLiteral("Close")));
}

// A session to receive secrets in: the encrypted one where the service and libcrypto allow it,
// else a plain one (the secret then crosses only the user's own session bus).
struct Session
{
    QDBusObjectPath path;
    std::optional<SecretSession> encryption;
};

QCoro::Task<std::optional<Session>> openSession(QDBusConnection bus)
{
    std::optional<SecretSession> encryption = SecretSession::make();
    if (encryption) {
        auto open = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("OpenSession"));
        open << QString::fromLatin1(SecretSession::algorithm) << QVariant::fromValue(QDBusVariant(encryption->publicKey()));
        const QDBusMessage opened = co_await call(bus, open);
        if (opened.type() == QDBusMessage::ReplyMessage && opened.signature() == QLatin1String("vo")) {
            const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
            const QVariant key = qvariant_cast<QDBusVariant>(opened.arguments().at(0)).variant();
            if (key.userType() == QMetaType::QByteArray && encryption->agree(key.toByteArray()))
                co_return Session{path, std::move(encryption)};
            closeSession(bus, path);
        }
    }
    auto open = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = co_await call(bus, open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.signature() != QLatin1String("vo"))
        co_return std::nullopt;
    co_return Session{qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)), std::nullopt};
}

// The secrets of unlocked items, by item, received in a session (the secret is never logged,
// shown or kept). QtKeychain keeps binary data as base64 text and says so in the item's "type"
// attribute. Nothing when the service does not give them; an item whose secret does not decrypt
// is left out.
QCoro::Task<std::optional<QMap<QString, QByteArray>>> secretsOf(QDBusConnection bus, QStringList items)
{
    const std::optional<Session> opened = co_await openSession(bus);
    if (!opened)
        co_return std::nullopt;
    const QDBusObjectPath session = opened->path;
    QList<QDBusObjectPath> objects;
    for (const QString &item : items)
        objects << QDBusObjectPath(item);
    auto get = QDBusMessage::createMethodCall(secretsName, secretsPath, serviceInterface, QStringLiteral("GetSecrets"));
    get << QVariant::fromValue(objects) << QVariant::fromValue(session);
    const QDBusMessage got = co_await callWithoutLimit(bus, get);
    closeSession(bus, session);
    if (got.type() != QDBusMessage::ReplyMessage || got.signature() != QLatin1String("a{o(oayays)}"))
        co_return std::nullopt;
    QMap<QString, QByteArray> values;
    const QDBusArgument map = qvariant_cast<QDBusArgument>(got.arguments().at(0));
    map.beginMap();
    while (!map.atEnd()) {
        QDBusObjectPath item;
        QDBusObjectPath itsSession;
        QByteArray parameters;
        QByteArray value;
        QString contentType;
        map.beginMapEntry();
        map >> item;
        map.beginStructure();
        map >> itsSession >> parameters >> value >> contentType;
        map.endStructure();
        map.endMapEntry();
        if (!opened->encryption) {
            values.insert(item.path(), value);
            continue;
        }
        const std::optional<QByteArray> plain = opened->encryption->decrypt(parameters, value);
        if (plain)
            values.insert(item.path(), *plain);
    }
    map.endMap();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant attributes = co_await property(bus, it.key(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes"));
        const auto named = qdbus_cast<QMap<QString, QString>>(attributes);
        if (named.value(QStringLiteral("type")) == QLatin1String("base64"))
            *it = QByteArray::fromBase64(*it);
    }
    co_return values;
}

// Every item that answers for (service, account) on the Secret Service, read directly: the search
// waits as long as the service holds it (a password manager asks to unlock or open its database
// first), the locked items found are unlocked through the service's prompt (an unlock, or a
// question to let this program read them), and the secrets come in the order of the items' paths,
// which stay the same from run to run. An item that shows unlocked only after a search that found
// nothing is read then, once: its database was opened while the search waited (a password manager
// with none open answers its search when its window is closed, whatever was opened meanwhile).
QCoro::Task<SecretStore::ReadAllResult> readSecretService(QDBusConnection bus, QString service, QString account, bool again = true)
{
    using Status = SecretStore::Status;
    // Called by name, so that a service started on demand starts.
    const Found found = co_await search(bus, searchFor(service, account), true);
    QStringList readable = found.unlocked;
    if (!found.locked.isEmpty()) {
        const bool answered = co_await unlockObjects(bus, found.locked);
        if (answered) {
            for (const QString &item : found.locked) {
                const QVariant locked = co_await property(bus, item, QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Locked"));
                if (locked.userType() == QMetaType::Bool && !locked.toBool())
                    readable << item;
            }
        }
    }
    if (!readable.isEmpty()) {
        const auto values = co_await secretsOf(bus, readable);
        if (values && !values->isEmpty()) {
            // QMap keeps its keys, the item paths, in order.
            co_return SecretStore::ReadAllResult{Status::ok, values->values()};
        }
    }
    const Sight sight = co_await sightOf(bus, service, account);
    switch (sight) {
    case Sight::noService:
        co_return SecretStore::ReadAllResult{Status::noBackend, {}};
    case Sight::missing:
        co_return SecretStore::ReadAllResult{Status::notFound, {}};
    case Sight::refused:
        co_return SecretStore::ReadAllResult{Status::refused, {}};
    case Sight::unlocked:
        if (again && readable.isEmpty())
            co_return co_await readSecretService(bus, service, account, false);
        break;
    case Sight::unknown:
        break;
    }
    co_return SecretStore::ReadAllResult{Status::locked, {}};
}

// Before QtKeychain writes to the default collection: the wait for a keyring that has none now
// (a password manager with no database open asks to open one when it is searched), and the
// unlock of a locked one through its prompt, however long the user takes. libsecret would ask
// again, within its own time limit, so a write whose unlock was dismissed goes no further; false
// then.
QCoro::Task<bool> readyToWrite(QDBusConnection bus, QString service, QString account)
{
    QString home = co_await defaultCollection(bus);
    if (home.isEmpty()) {
        co_await search(bus, searchFor(service, account), true);
        home = co_await defaultCollection(bus);
        if (home.isEmpty())
            co_return true; // QtKeychain asks the service to make one
    }
    const bool open = co_await unlocked(bus, home);
    if (open)
        co_return true;
    const QStringList collection{home};
    const bool answered = co_await unlockObjects(bus, collection);
    co_return answered;
}

// Before QtKeychain removes an item: the same wait as a read's, and whether there is anything
// libsecret could remove without a prompt of its own. A locked item whose unlock was dismissed
// gives the sight that says why.
QCoro::Task<std::optional<Sight>> readyToRemove(QDBusConnection bus, QString service, QString account)
{
    const Found found = co_await search(bus, searchFor(service, account), true);
    if (!found.locked.isEmpty()) {
        const bool answered = co_await unlockObjects(bus, found.locked);
        if (!answered) {
            const Sight sight = co_await sightOf(bus, service, account);
            co_return sight == Sight::refused ? Sight::refused : Sight::unknown;
        }
    }
    if (found.unlocked.isEmpty() && found.locked.isEmpty()) {
        // Nothing found: gone when every collection is unlocked; else libsecret's own search
        // would ask to unlock again.
        const Sight sight = co_await sightOf(bus, service, account);
        if (sight != Sight::unlocked)
            co_return sight;
    }
    co_return std::nullopt;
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

// A read through KWallet's own interface, where QtKeychain's answer stands.
QCoro::Task<SecretStore::ReadResult> readKWallet(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    SecretStore::Status status = statusOf(job->error());
    const bool kwallet = throughKWallet();
    if (status == SecretStore::Status::notFound && kwallet) {
        // KWallet looks the entry up in the wallet it opened, so its "not found" is the wallet's
        // answer. QtKeychain reports an entry of a kind it does not read (a map) alike.
        if (job->errorString() != QLatin1String("Entry not found"))
            status = SecretStore::Status::otherError;
    } else if (!kwallet && (status == SecretStore::Status::notFound || status == SecretStore::Status::ok)) {
        // QtKeychain went through the Secret Service after all: ask it directly.
        const auto all = co_await readSecretService(QDBusConnection::sessionBus(), service, account);
        if (all.status != SecretStore::Status::ok)
            co_return SecretStore::ReadResult{all.status, std::nullopt};
        co_return SecretStore::ReadResult{SecretStore::Status::ok, all.secrets.first()};
    } else if (status != SecretStore::Status::ok) {
        status = co_await causeOf(status, kwallet);
    }
    if (status != SecretStore::Status::ok)
        co_return SecretStore::ReadResult{status, std::nullopt};
    co_return SecretStore::ReadResult{SecretStore::Status::ok, job->binaryData()};
}

}

struct SecretServiceStore::Turns
{
    bool taken = false;
    std::deque<std::coroutine_handle<>> waiting;
};

namespace {

// An operation's turn: taken by co_await, given to the next operation waiting when the holder
// ends. The next one resumes from the event loop, not inside the ending one.
class Turn
{
public:
    explicit Turn(std::shared_ptr<SecretServiceStore::Turns> turns)
        : m_turns(std::move(turns))
    {
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    ~Turn()
    {
        if (m_turns->waiting.empty()) {
            m_turns->taken = false;
            return;
        }
        const std::coroutine_handle<> next = m_turns->waiting.front();
        m_turns->waiting.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    struct Taking
    {
        SecretServiceStore::Turns *turns;
        bool await_ready() const noexcept
        {
            if (turns->taken)
                return false;
            turns->taken = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { turns->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    Taking take() const { return Taking{m_turns.get()}; }

private:
    std::shared_ptr<SecretServiceStore::Turns> m_turns;
};

}

SecretServiceStore::SecretServiceStore()
    : m_turns(std::make_shared<Turns>())
{
}

SecretServiceStore::~SecretServiceStore() = default;

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account)
{
    const ReadAllResult all = co_await readAll(std::move(service), std::move(account));
    if (all.status != Status::ok)
        co_return ReadResult{all.status, std::nullopt};
    co_return ReadResult{Status::ok, all.secrets.first()};
}

QCoro::Task<SecretStore::ReadAllResult> SecretServiceStore::readAll(QString service, QString account)
{
    Turn turn(m_turns);
    co_await turn.take();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool kwallet = co_await kwalletChosen(bus);
    if (kwallet) {
        // KWallet holds one entry per key.
        const ReadResult one = co_await readKWallet(std::move(service), std::move(account));
        ReadAllResult all{one.status, {}};
        if (one.data)
            all.secrets << *one.data;
        co_return all;
    }
    const ReadAllResult all = co_await readSecretService(bus, std::move(service), std::move(account));
    co_return all;
}

QCoro::Task<SecretStore::Status> SecretServiceStore::write(QString service, QString account, QByteArray secret)
{
    Turn turn(m_turns);
    co_await turn.take();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool kwalletAhead = co_await kwalletChosen(bus);
    if (!kwalletAhead) {
        // Its calls go to the service by name, which starts one that starts on demand.
        const bool ready = co_await readyToWrite(bus, service, account);
        if (!ready)
            co_return Status::locked;
    }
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
    Turn turn(m_turns);
    co_await turn.take();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool kwalletAhead = co_await kwalletChosen(bus);
    if (!kwalletAhead) {
        const std::optional<Sight> before = co_await readyToRemove(bus, service, account);
        if (before == Sight::missing)
            co_return Status::ok;
        if (before == Sight::refused)
            co_return Status::refused;
        if (before == Sight::noService)
            co_return Status::noBackend;
        if (before)
            co_return Status::locked;
    }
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
    const Sight sight = co_await sightOf(bus, service, account);
    if (sight == Sight::noService)
        co_return Status::noBackend;
    if (sight == Sight::refused)
        co_return Status::refused;
    co_return sight == Sight::unknown ? Status::locked : Status::ok;
}

#include "SecretServiceStore.moc"
