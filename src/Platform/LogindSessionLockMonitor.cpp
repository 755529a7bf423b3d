#include "Platform/LogindSessionLockMonitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLock, "app.nuvek.lock")

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
}

LogindSessionLockMonitor::LogindSessionLockMonitor(QDBusConnection bus, QObject *parent)
    : SessionLockMonitor(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        qCWarning(lcLock) << "system bus unavailable; the screen lock is not followed:" << m_bus.lastError().message();
        QMetaObject::invokeMethod(this, &LogindSessionLockMonitor::ready, Qt::QueuedConnection);
        return;
    }
    findSession(true);
}

LogindSessionLockMonitor::~LogindSessionLockMonitor() = default;

void LogindSessionLockMonitor::findSession(bool byPid)
{
    QDBusMessage call;
    if (byPid) {
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
        call << quint32(QCoreApplication::applicationPid());
    } else {
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty()) {
            qCWarning(lcLock) << "no logind session for this process; the screen lock is not followed";
            Q_EMIT ready();
            return;
        }
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
        call << id;
    }
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, byPid](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            if (byPid) {
                findSession(false);
            } else {
                qCWarning(lcLock) << "no logind session; the screen lock is not followed:" << reply.error().message();
                Q_EMIT ready();
            }
            return;
        }
        follow(reply.value());
    });
}

void LogindSessionLockMonitor::follow(const QDBusObjectPath &session)
{
    m_session = session;
    // Naming the service makes the bus library accept the signals only from the name's owner.
    const bool connected =
        m_bus.connect(kService, session.path(), kSession, QStringLiteral("Lock"), this, SLOT(onLock()))
        && m_bus.connect(kService, session.path(), kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()))
        && m_bus.connect(kService, session.path(), kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!connected)
        qCWarning(lcLock) << "cannot follow the logind session:" << m_bus.lastError().message();
    readLockedHint();
}

void LogindSessionLockMonitor::readLockedHint()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, m_session.path(), kProperties, QStringLiteral("Get"));
    call << kSession << QStringLiteral("LockedHint");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError() && reply.value().variant().typeId() == QMetaType::Bool)
            setLocked(reply.value().variant().toBool());
        Q_EMIT ready();
    });
}

void LogindSessionLockMonitor::onLock()
{
    setLocked(true);
}

void LogindSessionLockMonitor::onUnlock()
{
    setLocked(false);
}

void LogindSessionLockMonitor::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                   const QStringList &invalidated)
{
    if (interface != kSession)
        return;
    const auto it = changed.constFind(QStringLiteral("LockedHint"));
    if (it != changed.cend() && it->typeId() == QMetaType::Bool)
        setLocked(it->toBool());
    else if (invalidated.contains(QStringLiteral("LockedHint")))
        readLockedHint();
}

void LogindSessionLockMonitor::setLocked(bool locked)
{
    // Lock and LockedHint usually both tell of one lock: each change is announced once.
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (locked)
        Q_EMIT this->locked();
    else
        Q_EMIT unlocked();
}
