#include "Platform/DBusInstanceRegistry.h"

#include "InstanceAdaptor.h"
#include "Platform/DBusFlush.h"
#include "Platform/DBusInstanceObject.h"
#include "Platform/DBusPeerCheck.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroDBus>

Q_LOGGING_CATEGORY(lcInstances, "app.nuvek.instances")

namespace {

const QString instanceInterface = QStringLiteral("app.nuvek.Instance");

}

DBusInstanceObject::DBusInstanceObject(DBusInstanceRegistry &registry)
    : QObject(&registry)
    , m_registry(registry)
{
}

void DBusInstanceObject::Activate()
{
    // Any process of the user may already raise our windows through the window system; this
    // asks for nothing more.
    Q_EMIT m_registry.activationRequested();
}

void DBusInstanceObject::Quit()
{
    m_registry.quitCalled(calledFromDBus() ? message().service() : QString());
}

DBusInstanceRegistry::DBusInstanceRegistry(QDBusConnection connection, QString prefix, QStringList roles,
                                           QString path, QObject *parent)
    : InstanceRegistry(parent)
    , m_connection(std::move(connection))
    , m_prefix(std::move(prefix))
    , m_roles(std::move(roles))
    , m_path(std::move(path))
{
    if (!m_connection.isConnected()) {
        qCWarning(lcInstances) << "no session bus: the other instances cannot be reached";
        return;
    }
    m_peers = DBusPeerWatch::shared(m_connection);
    connect(m_peers.get(), &DBusPeerWatch::settled, this, &DBusInstanceRegistry::peerSettled);
    m_object = new DBusInstanceObject(*this);
    new InstanceAdaptor(m_object);
    if (!m_connection.registerObject(m_path, m_object))
        qCWarning(lcInstances) << "cannot export" << m_path;

    QStringList names;
    for (const QString &role : std::as_const(m_roles))
        names << m_prefix + QLatin1Char('.') + role;
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher->setWatchedServices(names);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) { ownerChanged(name, owner); });
    // The owners now; any change after this arrives later than the answer, in order.
    for (const QString &name : std::as_const(names)) {
        auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetNameOwner"));
        call << name;
        auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
            watcher->deleteLater();
            const QDBusPendingReply<QString> reply = *watcher;
            // An owner announced meanwhile is newer than this answer.
            const QString role = name.mid(m_prefix.size() + 1);
            if (!reply.isError() && !m_holders.contains(role))
                ownerChanged(name, reply.value());
        });
    }
}

DBusInstanceRegistry::~DBusInstanceRegistry()
{
    if (m_object)
        m_connection.unregisterObject(m_path);
}

bool DBusInstanceRegistry::claim(const QString &role)
{
    if (!m_connection.isConnected() || !m_roles.contains(role))
        return false;
    // Startup decides on this answer (a second process of a role exits), so it is awaited.
    const auto reply = m_connection.interface()->registerService(
        m_prefix + QLatin1Char('.') + role, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    const bool claimed = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    // The decision that follows (hand over to the holder, or go on) needs the holders now, not
    // once the answers to the lookups made at construction arrive. Owner changes announced from
    // here on still arrive later and are applied in order.
    for (const QString &each : std::as_const(m_roles)) {
        const auto owner = m_connection.interface()->serviceOwner(m_prefix + QLatin1Char('.') + each);
        ownerChanged(m_prefix + QLatin1Char('.') + each, owner.isValid() ? owner.value() : QString());
    }
    return claimed;
}

QStringList DBusInstanceRegistry::others() const
{
    QStringList result;
    const QString self = m_connection.baseService();
    for (const QString &role : m_roles) {
        const QString owner = m_holders.value(role);
        if (!owner.isEmpty() && owner != self && !result.contains(owner))
            result << owner;
    }
    return result;
}

std::optional<QString> DBusInstanceRegistry::holder(const QString &role) const
{
    const QString owner = m_holders.value(role);
    if (owner.isEmpty() || owner == m_connection.baseService())
        return std::nullopt;
    return owner;
}

void DBusInstanceRegistry::activate(const QString &instance)
{
    call(instance, QStringLiteral("Activate"));
}

void DBusInstanceRegistry::quit(const QString &instance)
{
    call(instance, QStringLiteral("Quit"));
}

void DBusInstanceRegistry::call(const QString &instance, const QString &method)
{
    if (!m_connection.isConnected())
        return;
    auto message = QDBusMessage::createMethodCall(instance, m_path, instanceInterface, method);
    message.setAutoStartService(false);
    m_connection.send(message);
}

QCoro::Task<> DBusInstanceRegistry::flush()
{
    const QPointer<DBusInstanceRegistry> self(this);
    co_await flushDBusConnection(m_connection);
    // The bus has answered, so the holders it announced before are being looked up.
    if (self && self->m_peers)
        co_await self->m_peers->caughtUp();
}

void DBusInstanceRegistry::ownerChanged(const QString &name, const QString &owner)
{
    const QString role = name.mid(m_prefix.size() + 1);
    if (!m_roles.contains(role))
        return;
    if (owner.isEmpty()) {
        m_holders.insert(role, QString());
        return;
    }
    m_holders.insert(role, owner);
    if (owner == m_connection.baseService())
        return;
    // Asked while the holder is surely there, so that its quit request still counts when it
    // leaves right after making it (the notch instance quitting).
    m_askedHolders.insert(owner);
    m_peers->ask(owner);
}

void DBusInstanceRegistry::peerSettled(const QString &uniqueName, bool thisProgram)
{
    // The watch tells of every connection it settles; only holders and callers matter here.
    if (m_askedHolders.remove(uniqueName) && thisProgram)
        m_trusted.insert(uniqueName);
    if (!m_quitCallers.remove(uniqueName))
        return;
    if (thisProgram)
        Q_EMIT quitRequested();
    else
        qCWarning(lcInstances) << "ignored a quit request from a process that is not this program";
}

void DBusInstanceRegistry::quitCalled(const QString &caller)
{
    if (caller.isEmpty())
        return;
    if (m_trusted.contains(caller)) {
        Q_EMIT quitRequested();
        return;
    }
    // Answered by peerSettled(): at once when the watch knows the caller already.
    m_quitCallers.insert(caller);
    m_peers->ask(caller);
}
