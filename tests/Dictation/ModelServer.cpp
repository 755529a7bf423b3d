#include "ModelServer.h"

#include "Support/LoopbackServer.h"

#include <QTcpSocket>

namespace {
const QByteArray etag = "\"model-v1\"";
}

ModelServer::ModelServer(QObject *parent)
    : QObject(parent)
{
    serveOnLoopback(m_server, this, [this](QTcpSocket *socket) { onReadyRead(socket); });
}

QUrl ModelServer::baseURL() const
{
    return loopbackURL(m_server);
}

int ModelServer::count(const QString &path) const
{
    return int(std::count_if(log.begin(), log.end(), [&](const Request &r) { return r.path == path; }));
}

void ModelServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("head", head);
        return;
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    Request request;
    request.path = QUrl::fromEncoded(lines.value(0).split(' ').value(1)).path();
    for (const QByteArray &line : lines.mid(1)) {
        const auto colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "range")
            request.range = line.mid(colon + 1).trimmed();
        else if (name == "if-range")
            request.ifRange = line.mid(colon + 1).trimmed();
    }
    log.append(request);
    if (m_held.contains(request.path))
        return;

    QByteArray out;
    const int forced = m_statuses.value(request.path, 0);
    if (forced || !m_files.contains(request.path)) {
        const int status = forced ? forced : 404;
        out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot here.";
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = m_files.value(request.path);
    qint64 from = 0;
    if (request.range.startsWith("bytes=") && !m_ignoreRanges && (request.ifRange.isEmpty() || request.ifRange == etag))
        from = request.range.mid(6, request.range.indexOf('-') - 6).toLongLong();
    const QByteArray sent = body.mid(from);
    if (from > 0)
        out = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-'
            + QByteArray::number(body.size() - 1) + '/' + QByteArray::number(body.size()) + "\r\n";
    else
        out = "HTTP/1.1 200 OK\r\n";
    out += "ETag: " + etag + "\r\nContent-Length: " + QByteArray::number(sent.size()) + "\r\nConnection: close\r\n\r\n";
    auto drop = m_drops.find(request.path);
    if (drop != m_drops.end() && drop->second > 0) {
        --drop->second;
        socket->write(out + sent.left(drop->first));
        socket->flush();
        socket->abort(); // the connection breaks with the body unfinished
        return;
    }
    socket->write(out + sent);
    socket->disconnectFromHost();
}
