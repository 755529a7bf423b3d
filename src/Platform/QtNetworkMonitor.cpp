#include "Platform/QtNetworkMonitor.h"

#include "Platform/ModuleHttpTransport.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QMetaObject>

namespace {
// Which backend tells the path is a debug line: only its absence is worth a line at start.
Q_LOGGING_CATEGORY(lcNetwork, "app.nuvek.network", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NMState: NM_STATE_DISCONNECTED and NM_STATE_DISCONNECTING. Asleep, connecting and unknown
// say nothing about the path, as in Qt's NetworkManager backend.
bool satisfiedInState(uint state)
{
    return state != 20 && state != 30;
}
}

QtNetworkMonitor::QtNetworkMonitor(std::optional<QDBusConnection> systemBus, QString module, QObject *parent)
    : NetworkMonitor(parent)
    , m_bus(std::move(systemBus))
    , m_module(std::move(module))
{
}

void QtNetworkMonitor::start()
{
    if (!m_bus.start())
        return;
    if (!m_bus->isConnected()) {
        // Choosing among Qt's plugins loads every one of them (tens of milliseconds): it waits
        // for the next turn of the event loop, out of the caller's (the launch's) turn.
        QMetaObject::invokeMethod(this, &QtNetworkMonitor::useQtBackend, Qt::QueuedConnection);
        return;
    }
    // Naming the service makes the bus library take the signal only from the name's owner. The
    // match is in place before the state is asked for, so no change can fall in between.
    m_bus->connect(kService, kPath, kService, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    readNetworkManager(true);
}

void QtNetworkMonitor::readNetworkManager(bool atStart)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kService << QStringLiteral("State");
    get.setAutoStartService(false); // a NetworkManager the system does not run stays off
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, atStart](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            if (atStart) {
                qCInfo(lcNetwork, "NetworkManager does not answer (%s): the network path from Qt's network information",
                       qUtf8Printable(reply.error().name()));
                m_bus->disconnect(kService, kPath, kService, QStringLiteral("StateChanged"), this,
                                 SLOT(onStateChanged(uint)));
                useQtBackend();
            }
            return;
        }
        if (atStart) {
            qCDebug(lcNetwork) << "the network path from NetworkManager";
            m_backend = QStringLiteral("networkmanager");
            // NetworkManager may restart (an upgrade): while it is gone nothing tells the state.
            auto *owner = new QDBusServiceWatcher(kService, *m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                    [this](const QString &, const QString &, const QString &owner) {
                        m_following = false;
                        if (owner.isEmpty())
                            report(true);
                        else
                            readNetworkManager(false);
                    });
        }
        m_following = true;
        report(satisfiedInState(reply.value().variant().toUInt()));
    });
}

void QtNetworkMonitor::onStateChanged(uint state)
{
    if (m_following)
        report(satisfiedInState(state));
}

void QtNetworkMonitor::useQtBackend()
{
    bool satisfied = true;
    m_backend = followQtReachability(this, [this](bool now) { report(now); }, satisfied, m_module).value_or(QString());
    report(satisfied);
}

void QtNetworkMonitor::report(bool satisfied)
{
    if (m_reported == satisfied)
        return;
    m_reported = satisfied;
    Q_EMIT pathChanged(satisfied);
}
