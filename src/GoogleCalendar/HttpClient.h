#pragma once

#include "Platform/CancelToken.h"
#include "GoogleCalendar/GoogleAuthError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

class Clock;
class HttpTransport;

struct HttpResponse
{
    int status = 0;
    QByteArray body;
};

// HTTP requests to Google with a time limit on the application's Clock. Any HTTP answer is a
// response, whatever its status; only a transport failure (no answer, a timeout, a cancel, an
// oversized body) is an error, and so is a redirect, which is never followed.
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpClient(HttpTransport &network, Clock &clock);

    QCoro::Task<GoogleResult<HttpResponse>> get(QUrl url, Headers headers, CancelToken cancel = {});
    QCoro::Task<GoogleResult<HttpResponse>> post(QUrl url, Headers headers, QByteArray body,
                                                 CancelToken cancel = {});

    // Seconds a request may take before it fails as timed out.
    static constexpr double timeoutSeconds = 60;
    // The largest response body accepted.
    static constexpr qint64 maxBodyBytes = 32 * 1024 * 1024;

private:
    QCoro::Task<GoogleResult<HttpResponse>> send(QUrl url, Headers headers, QByteArray verb,
                                                 QByteArray body, CancelToken cancel);

    HttpTransport &m_network;
    Clock &m_clock;
};
