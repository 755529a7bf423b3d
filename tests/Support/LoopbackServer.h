#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// The common part of the tests' loopback HTTP servers: listens on 127.0.0.1 on a free port and
// hands each accepted connection's readyRead to `onData`. Sockets belong to `owner` and are
// deleted when they disconnect.
inline void serveOnLoopback(QTcpServer &server, QObject *owner, std::function<void(QTcpSocket *)> onData)
{
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, owner, [&server, owner, onData] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(owner);
            QObject::connect(socket, &QTcpSocket::readyRead, owner, [onData, socket] { onData(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// http://127.0.0.1:<port>
inline QUrl loopbackURL(const QTcpServer &server)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}
