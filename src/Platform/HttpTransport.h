#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

// HTTP(S) requests without Qt Network in the caller: the application reaches the network only
// through this interface, whose Qt implementation (QtHttpTransport) lives in the module
// nuvek-network.so and is loaded on the first request (ModuleHttpTransport).

struct HttpRequest
{
    enum class Redirects {
        never,      // a redirect is the answer
        noLessSafe, // followed, up to maxRedirects, but never from https to http
    };

    QByteArray method = "GET"; // "GET" or "POST"
    QUrl url = {};
    QList<QPair<QByteArray, QByteArray>> headers = {};
    QByteArray body = {}; // POST only
    Redirects redirects = Redirects::noLessSafe;
    int maxRedirects = 50;
};

// One request and its answer, as it arrives. Signals come on the thread the transport lives on;
// after abort() (or a failure) `finished` is emitted once, and inside abort() when it aborts a
// running request. Owned by whoever sent it, who deletes it with deleteLater(); it never
// outlives its transport.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    // What went wrong, if anything: `connection` is a failure below HTTP (refused, reset, a TLS
    // error, a proxy, a reply cut short, an abort); `answer` is an HTTP error status or a
    // protocol failure, which comes with an answer.
    enum class Failure { none, connection, answer };

    using QObject::QObject;
    ~HttpExchange() override = default;

    virtual bool isFinished() const = 0;
    // The HTTP status, or 0 while (or when) there is none.
    virtual int status() const = 0;
    // A header of the answer, empty when absent.
    virtual QByteArray header(const QByteArray &name) const = 0;
    // The answer's Content-Length, or -1 when it gives none.
    virtual qint64 contentLength() const = 0;
    virtual Failure failure() const = 0;
    // Describes the failure for a log or a message.
    virtual QString errorString() const = 0;
    // At most `maxBytes` of the body received so far and not read yet.
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual void abort() = 0;

Q_SIGNALS:
    void metaDataChanged(); // the answer's status and headers are in
    void readyRead();
    void downloadProgress(qint64 received);
    void finished();
};

// Sends requests. Used on one thread (the main thread in the application).
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Never null; a request that cannot be made finishes later with a connection failure.
    virtual HttpExchange *send(const HttpRequest &request) = 0;
};
