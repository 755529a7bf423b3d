#pragma once

#include "Platform/NotificationBus.h"

#include <QDBusConnection>
#include <QSet>

class QDBusMessage;

// NotificationBus as broadcast signals on a D-Bus bus (the session bus in the application).
// The notification "a.b.c.kind" is the signal "kind" of the interface "a.b.c", sent from
// `path` with one argument of type "as" holding the object (empty when there is none).
class DBusNotificationBus final : public NotificationBus
{
    Q_OBJECT
public:
    DBusNotificationBus(QDBusConnection connection, QString path, QObject *parent = nullptr);

    bool post(const QString &name, const std::optional<QString> &object) override;
    bool observe(const QString &name) override;
    QCoro::Task<> flush() override;

    // The largest object accepted from the bus; larger ones arrive as no object.
    static constexpr qsizetype maxObjectLength = 64 * 1024;

private Q_SLOTS:
    void onSignal(const QDBusMessage &message);

private:
    QDBusConnection m_connection;
    QString m_path;
    QSet<QString> m_observed;
};
