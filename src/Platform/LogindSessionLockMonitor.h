#pragma once

#include "Platform/SessionLockMonitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

// The screen lock of this process's logind session: the session's Lock and Unlock signals
// (sent when locking is asked for, as by "loginctl lock-session") and its LockedHint property
// (set by the screen locker). The session is the one logind names for this process, else the
// one of $XDG_SESSION_ID. Only messages from the owner of "org.freedesktop.login1" are taken.
// Without a bus or a session it logs once and stays unlocked.
class LogindSessionLockMonitor final : public SessionLockMonitor
{
    Q_OBJECT
public:
    explicit LogindSessionLockMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~LogindSessionLockMonitor() override;

    bool isLocked() const override { return m_locked; }
    // The session followed, once found.
    QString sessionPath() const { return m_session.path(); }

Q_SIGNALS:
    // The session was found and its state read (or it cannot be found).
    void ready();

private Q_SLOTS:
    void onLock();
    void onUnlock();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void findSession(bool byPid);
    void follow(const QDBusObjectPath &session);
    void readLockedHint();
    void setLocked(bool locked);

    QDBusConnection m_bus;
    QDBusObjectPath m_session;
    bool m_locked = false;
};
