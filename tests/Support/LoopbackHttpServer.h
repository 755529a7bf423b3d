#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of network clients. Each
// request is read whole (headers and a Content-Length body), logged and handed to `handler`,
// whose answer may also be none (the request waits until answerPending), a hang-up (the
// connection closes without an answer) or a body cut short. Every answer closes its connection.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // the request line's path and query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QUrl url() const { return QUrl::fromEncoded(target); }
    };
    struct Response
    {
        enum class Kind { answer, wait, hangUp };
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Kind kind = Kind::answer;
        // At 0 or more, the connection breaks after that many bytes of the body (its
        // Content-Length still names the whole body).
        qint64 cutAfter = -1;
        // Without a Content-Length the body ends where the connection closes.
        bool sendLength = true;

        static Response json(const QByteArray &body, int status = 200)
        {
            return {status, body, {{"Content-Type", "application/json"}}, Kind::answer};
        }
        static Response wait() { return {0, {}, {}, Kind::wait}; }
        static Response hangUp() { return {0, {}, {}, Kind::hangUp}; }
    };
    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path = QString()) const;
    // Answers every request that is waiting and still connected.
    void answerPending(const Response &response);
    // How many requests wait for answerPending on a connection the client has not closed.
    int waitingConnections() const;

    // Answers 404 with an empty body unless set.
    Handler handler;
    QList<Request> log;

Q_SIGNALS:
    // A request was read and logged; its handler has not run yet.
    void requestReceived(const LoopbackHttpServer::Request &request);

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_pending;
};
