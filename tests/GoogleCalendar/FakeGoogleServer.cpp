#include "FakeGoogleServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {
const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
}

std::optional<QString> FakeGoogleServer::Request::query(const QString &name) const
{
    for (const QString &part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const auto eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && QUrl::fromPercentEncoding(part.left(eq).toUtf8()) == name)
            return QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

QHash<QString, QString> FakeGoogleServer::Request::form() const
{
    QHash<QString, QString> fields;
    for (const QByteArray &part : body.split('&')) {
        const auto eq = part.indexOf('=');
        if (eq <= 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(part.left(eq));
        if (!fields.contains(name))
            fields.insert(name, QUrl::fromPercentEncoding(part.mid(eq + 1)));
    }
    return fields;
}

FakeGoogleServer::FakeGoogleServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl FakeGoogleServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

int FakeGoogleServer::count(const QString &path) const
{
    return int(std::count_if(log.begin(), log.end(), [&](const Request &r) { return r.path() == path; }));
}

void FakeGoogleServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const auto headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.url = QUrl::fromEncoded(requestLine.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    log.append(request);
    Q_EMIT requestReceived(request);

    if (m_neverAnswer) {
        m_pending.append(socket);
        return;
    }
    const auto handler = m_handlers.constFind(request.path());
    const Response response = handler != m_handlers.cend()
        ? (*handler)(request)
        : Response::json(R"({"error":{"code":404,"message":"Not Found"}})", 404);
    if (!response.answer) {
        m_pending.append(socket);
        return;
    }
    answer(socket, response);
}

void FakeGoogleServer::answerPending(const Response &response)
{
    for (const auto &socket : std::exchange(m_pending, {}))
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, response);
}

void FakeGoogleServer::answer(QTcpSocket *socket, const Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    if (!response.location.isEmpty())
        out += "Location: " + response.location + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

namespace FakeGoogle {

QString idToken(const QByteArray &payloadJSON)
{
    const auto encode = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(encode(R"({"alg":"RS256","typ":"JWT"})") + '.' + encode(payloadJSON) + '.'
                               + encode("signature"));
}

QString idTokenForEmail(const QString &email)
{
    QJsonObject payload{{"iss", "https://accounts.google.com"}, {"email", email}, {"sub", "1"}};
    return idToken(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

}
