#include "FakeGoogleServer.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    m_http.handler = [this](const LoopbackHttpServer::Request &received) { return handle(received); };
}

QUrl FakeGoogleServer::baseURL() const
{
    return m_http.url();
}

int FakeGoogleServer::count(const QString &path) const
{
    return int(std::count_if(log.begin(), log.end(), [&](const Request &r) { return r.path() == path; }));
}

LoopbackHttpServer::Response FakeGoogleServer::handle(const LoopbackHttpServer::Request &received)
{
    const Request request{received.method, received.url(), received.headers, received.body};
    log.append(request);
    Q_EMIT requestReceived(request);

    if (m_neverAnswer)
        return LoopbackHttpServer::Response::wait();
    const auto handler = m_handlers.constFind(request.path());
    return toHttp(handler != m_handlers.cend() ? (*handler)(request)
                                               : Response::json(R"({"error":{"code":404,"message":"Not Found"}})", 404));
}

LoopbackHttpServer::Response FakeGoogleServer::toHttp(const Response &response)
{
    if (!response.answer)
        return LoopbackHttpServer::Response::wait();
    LoopbackHttpServer::Response out{response.status, response.body, {{"Content-Type", response.contentType}}};
    if (!response.location.isEmpty())
        out.headers.append({"Location", response.location});
    return out;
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
