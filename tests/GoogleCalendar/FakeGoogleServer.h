#pragma once

#include "Support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A loopback HTTP server that plays Google's token endpoint and Calendar API. Each test scripts
// the answers per path; every request is logged. A handler can leave a request unanswered, and
// the whole server can stop answering, to test time limits.
class FakeGoogleServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QUrl url; // path and query as requested
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString path() const { return url.path(); }
        std::optional<QString> query(const QString &name) const;
        // The body as a form; each name's first value.
        QHash<QString, QString> form() const;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool answer = true;
        QByteArray location = {}; // sent as the Location header when set

        static Response json(const QByteArray &body, int status = 200) { return {status, body, "application/json", true}; }
        static Response html(const QByteArray &body, int status) { return {status, body, "text/html", true}; }
        static Response never() { return {0, {}, {}, false}; }
        static Response redirect(int status, const QUrl &to)
        {
            return {status, {}, "text/html", true, to.toEncoded()};
        }
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeGoogleServer(QObject *parent = nullptr);

    // http://127.0.0.1:<port>
    QUrl baseURL() const;
    void on(const QString &path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    // While true, requests are read and logged but never answered.
    void setNeverAnswer(bool never) { m_neverAnswer = never; }

    // Answers every request left unanswered so far (by never() or the never-answer mode).
    void answerPending(const Response &response) { m_http.answerPending(toHttp(response)); }

    QList<Request> log;
    int count(const QString &path) const;

Q_SIGNALS:
    void requestReceived(const FakeGoogleServer::Request &request);

private:
    LoopbackHttpServer::Response handle(const LoopbackHttpServer::Request &received);
    static LoopbackHttpServer::Response toHttp(const Response &response);

    LoopbackHttpServer m_http;
    QHash<QString, Handler> m_handlers;
    bool m_neverAnswer = false;
};

// Helpers for scripted answers.
namespace FakeGoogle {
// An ID token whose payload is the given JSON object text.
QString idToken(const QByteArray &payloadJSON);
QString idTokenForEmail(const QString &email);
}
