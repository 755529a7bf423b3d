#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroTask>

// Completes once everything sent on `connection` before the call has reached the bus: messages
// leave a connection in order, so once the bus has answered a call sent after them, they are
// on the bus.
inline QCoro::Task<> flushDBusConnection(QDBusConnection connection)
{
    if (!connection.isConnected())
        co_return;
    const auto ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus.Peer"),
                                                     QStringLiteral("Ping"));
    co_await connection.asyncCall(ping);
}
