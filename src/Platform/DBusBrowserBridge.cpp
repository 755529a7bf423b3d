#include "Platform/DBusBrowserBridge.h"

#include "BrowserBridgeAdaptor.h"
#include "Platform/BridgeMessages.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/ChildProcess.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcBridge, "app.nuvek.browser")

namespace {

// Whether process `pid` runs the program file at `path` (same device and inode).
bool runsProgram(quint32 pid, const QString &path)
{
    struct stat exe{};
    struct stat wanted{};
    const QByteArray exePath = "/proc/" + QByteArray::number(pid) + "/exe";
    if (path.isEmpty() || ::stat(exePath.constData(), &exe) != 0 || ::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return false;
    return exe.st_dev == wanted.st_dev && exe.st_ino == wanted.st_ino;
}

QDBusMessage busCall(const QString &method, const QString &name)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), method);
    call << name;
    return call;
}

}

struct DBusBrowserBridge::Waiter
{
    std::optional<QJsonValue> result;
    bool done = false;
    std::coroutine_handle<> handle;

    void complete(std::optional<QJsonValue> value)
    {
        if (done)
            return;
        result = std::move(value);
        done = true;
        if (auto h = std::exchange(handle, {}))
            h.resume();
    }
};

namespace {
// Holds the waiter by plain pointer: the awaiting frame keeps it alive, and g++ 12 mishandles
// temporaries with destructors inside co_await expressions.
struct WaiterAwaiter
{
    DBusBrowserBridge::Waiter *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    std::optional<QJsonValue> await_resume() { return waiter->result; }
};
}

DBusBrowserBridgeObject::DBusBrowserBridgeObject(DBusBrowserBridge &bridge)
    : QObject(&bridge)
    , m_bridge(bridge)
{
}

void DBusBrowserBridgeObject::Attach(const QString &browser)
{
    if (calledFromDBus())
        m_bridge.attachCalled(message().service(), browser);
}

void DBusBrowserBridgeObject::Deliver(const QString &text)
{
    if (calledFromDBus())
        m_bridge.deliverCalled(message().service(), text);
}

DBusBrowserBridge::DBusBrowserBridge(QDBusConnection connection, Clock &clock, Options options, QObject *parent)
    : BrowserBridge(parent)
    , m_connection(std::move(connection))
    , m_clock(clock)
    , m_options(std::move(options))
{
}

DBusBrowserBridge::~DBusBrowserBridge()
{
    *m_alive = false;
    auto pending = std::move(m_pending);
    for (auto &[id, p] : pending)
        p.waiter->complete(std::nullopt);
}

bool DBusBrowserBridge::start()
{
    if (!m_connection.isConnected()) {
        qCWarning(lcBridge) << "no session bus: the browser extension cannot reach the application";
        return false;
    }
    m_object = new DBusBrowserBridgeObject(*this);
    new BrowserBridgeAdaptor(m_object);
    if (!m_connection.registerObject(objectPath(), m_object)) {
        qCWarning(lcBridge) << "cannot export" << objectPath();
        return false;
    }
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DBusBrowserBridge::detach);
    const auto reply = m_connection.interface()->registerService(
        m_options.serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCWarning(lcBridge) << "cannot own" << m_options.serviceName;
        return false;
    }
    return true;
}

void DBusBrowserBridge::attachCalled(const QString &service, const QString &browser)
{
    const auto kind = BrowserKinds::fromKey(browser);
    if (!kind) {
        qCWarning(lcBridge) << "a host named an unknown browser";
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(busCall(QStringLiteral("GetConnectionUnixProcessID"), service)), this);
    const BrowserKind k = *kind;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, service, k] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        const bool host = !reply.isError()
                          && (m_options.runsHostProgram ? m_options.runsHostProgram(reply.value())
                                                        : runsProgram(reply.value(), m_options.hostProgram));
        if (!host) {
            qCWarning(lcBridge) << "refused a bridge caller that is not the browser host program";
            return;
        }
        attachVerified(service, k);
    });
}

void DBusBrowserBridge::attachVerified(const QString &service, BrowserKind kind)
{
    // A host attaches once per owner of the bridge name; one attaching again starts afresh.
    detach(service);
    m_hosts[kind].push_back(Host{service, std::nullopt});
    m_watcher->addWatchedService(service);
    confirmOwner(service);
    qCInfo(lcBridge) << "extension connected from" << BrowserKinds::key(kind) << "with" << m_hosts[kind].size() << "host(s)";
    Q_EMIT connectionChanged(kind);
    refreshAccess(service);
}

void DBusBrowserBridge::confirmOwner(const QString &service)
{
    // A host that left while it was checked, before the watch was in place, is never announced
    // as leaving. Asked after the watch, the bus says so: its answer and any announcement of the
    // leaving cannot both miss it.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(busCall(QStringLiteral("NameHasOwner"), service)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, service] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        if (!reply.isError() && !reply.value())
            detach(service);
    });
}

QCoro::Task<> DBusBrowserBridge::refreshAccess(QString service)
{
    std::weak_ptr<bool> alive = m_alive;
    const auto answer = co_await requestFrom(service, BridgeMessages::accessRequest());
    if (alive.expired() || !answer || !answer->isBool())
        co_return;
    setAccess(service, answer->toBool());
}

void DBusBrowserBridge::setAccess(const QString &service, bool access)
{
    BrowserKind kind{};
    Host *host = findHost(service, kind);
    if (!host || host->access == access)
        return;
    host->access = access;
    if (host == serving(kind))
        Q_EMIT connectionChanged(kind);
}

DBusBrowserBridge::Host *DBusBrowserBridge::findHost(const QString &service, BrowserKind &kind)
{
    for (auto &[k, hosts] : m_hosts) {
        for (Host &host : hosts) {
            if (host.service == service) {
                kind = k;
                return &host;
            }
        }
    }
    return nullptr;
}

const DBusBrowserBridge::Host *DBusBrowserBridge::serving(BrowserKind kind) const
{
    auto it = m_hosts.find(kind);
    return it == m_hosts.end() || it->second.empty() ? nullptr : &it->second.back();
}

void DBusBrowserBridge::detach(const QString &service)
{
    m_watcher->removeWatchedService(service);
    // The host goes first: a caller whose request ends here may ask again at once.
    BrowserKind kind{};
    bool changed = false;
    if (const Host *host = findHost(service, kind)) {
        std::vector<Host> &hosts = m_hosts[kind];
        // Another host keeps serving the browser when this one did not.
        changed = host == &hosts.back();
        hosts.erase(hosts.begin() + (host - hosts.data()));
        if (hosts.empty()) {
            m_hosts.erase(kind);
            qCInfo(lcBridge) << "extension disconnected from" << BrowserKinds::key(kind);
        }
    }
    std::vector<qint64> ended;
    for (const auto &[id, p] : m_pending) {
        if (p.service == service)
            ended.push_back(id);
    }
    for (qint64 id : ended)
        finish(id, std::nullopt);
    if (changed)
        Q_EMIT connectionChanged(kind);
}

void DBusBrowserBridge::deliverCalled(const QString &service, const QString &text)
{
    BrowserKind kind{};
    if (!findHost(service, kind))
        return; // not an attached, verified host
    const auto message = BridgeMessages::parseObject(text.toUtf8());
    if (!message || !BridgeMessages::isFromExtension(*message)) {
        qCWarning(lcBridge) << "dropped a malformed message from" << BrowserKinds::key(kind);
        return;
    }
    if (message->value(QLatin1String("event")) == QLatin1String("access")) {
        setAccess(service, message->value(QLatin1String("value")).toBool());
        return;
    }
    if (message->contains(QLatin1String("event")))
        return;
    const qint64 id = message->value(QLatin1String("id")).toInteger();
    auto it = m_pending.find(id);
    if (it == m_pending.end() || it->second.service != service)
        return; // late, or an answer for a request sent to another host
    if (message->value(QLatin1String("ok")).toBool())
        finish(id, message->value(QLatin1String("result")));
    else
        finish(id, std::nullopt);
}

void DBusBrowserBridge::finish(qint64 id, std::optional<QJsonValue> result)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    auto waiter = it->second.waiter;
    m_pending.erase(it);
    waiter->complete(std::move(result));
}

void DBusBrowserBridge::send(const QString &service, QJsonObject request, std::shared_ptr<Waiter> waiter)
{
    const qint64 id = m_nextId;
    m_nextId = m_nextId >= 2147483647 ? 1 : m_nextId + 1;
    request.insert(QStringLiteral("id"), id);
    auto call = QDBusMessage::createMethodCall(service, hostObjectPath(), hostInterface(), QStringLiteral("Send"));
    call << QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    call.setAutoStartService(false);
    ClockTimer timer = m_clock.after(m_options.requestLimit, [this, id] { finish(id, std::nullopt); });
    m_pending.emplace(id, Pending{service, std::move(waiter), std::move(timer)});
    m_connection.send(call);
}

QCoro::Task<std::optional<QJsonValue>> DBusBrowserBridge::request(BrowserKind kind, QJsonObject request)
{
    // A caller resumed by the destructor (its request ended with none) may ask again at once:
    // nothing would ever answer that request, so it ends now.
    const Host *host = *m_alive ? serving(kind) : nullptr;
    if (!host)
        co_return std::nullopt;
    std::optional<QJsonValue> result = co_await requestFrom(host->service, std::move(request));
    co_return result;
}

QCoro::Task<std::optional<QJsonValue>> DBusBrowserBridge::requestFrom(QString service, QJsonObject request)
{
    request.insert(QStringLiteral("id"), 0);
    if (!BridgeMessages::isRequest(request)) {
        qCWarning(lcBridge) << "refused to send a malformed request";
        co_return std::nullopt;
    }
    auto waiter = std::make_shared<Waiter>();
    send(service, std::move(request), waiter);
    WaiterAwaiter awaiter{waiter.get()};
    std::optional<QJsonValue> result = co_await awaiter;
    co_return result;
}

namespace {
// Whether an answer taken at `at` is older than a second.
bool outdated(const QDateTime &at, const QDateTime &now)
{
    return !at.isValid() || qAbs(at.msecsTo(now)) >= 1000;
}
}

QList<BrowserKind> DBusBrowserBridge::installed() const
{
    const QDateTime now = m_clock.now();
    if (outdated(m_installedAt, now)) {
        m_installed = m_launchers.installed();
        m_installedAt = now;
    }
    return m_installed;
}

bool DBusBrowserBridge::isRunning(BrowserKind kind) const
{
    // A browser whose extension is connected runs: its host said so.
    if (isConnected(kind))
        return true;
    const QDateTime now = m_clock.now();
    if (outdated(m_runningAt, now)) {
        m_running = m_processes.check();
        m_runningAt = now;
    }
    return m_running.contains(kind);
}

bool DBusBrowserBridge::isConnected(BrowserKind kind) const
{
    return serving(kind) != nullptr;
}

std::optional<bool> DBusBrowserBridge::meetAccess(BrowserKind kind) const
{
    const Host *host = serving(kind);
    return host ? host->access : std::nullopt;
}

void DBusBrowserBridge::launch(BrowserKind kind, const QStringList &urls)
{
    // A running browser opens a new window for a bare start; only pages are handed over then.
    if (urls.isEmpty() && isRunning(kind))
        return;
    const QString program = m_launchers.find(kind);
    if (program.isEmpty() || !ChildProcess::startDetached(program, urls, ChildProcess::Streams::discarded))
        qCInfo(lcBridge) << "cannot start" << BrowserKinds::key(kind);
}
