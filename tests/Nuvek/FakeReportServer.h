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

// A loopback HTTP server standing in for the report server. Every request is logged; the
// handler scripts the answer, which may also be none (the request waits until answerPending)
// or a hang-up (the connection closes without an answer).
class FakeReportServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // the request line's path, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response
    {
        enum class Kind { answer, wait, hangUp };
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Kind kind = Kind::answer;

        static Response json(const QByteArray &body, int status = 200) { return {status, body, {{"Content-Type", "application/json"}}, Kind::answer}; }
        static Response wait() { return {0, {}, {}, Kind::wait}; }
        static Response hangUp() { return {0, {}, {}, Kind::hangUp}; }
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeReportServer(QObject *parent = nullptr);

    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path = QString()) const;
    // Answers every request that is waiting.
    void answerPending(const Response &response);

    // Answers 200 {"id":"feedback-1"} unless set.
    Handler handler;
    QList<Request> log;

Q_SIGNALS:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_pending;
};
