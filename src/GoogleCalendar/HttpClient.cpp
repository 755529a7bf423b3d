#include "GoogleCalendar/HttpClient.h"

#include "Platform/Clock.h"
#include "Platform/ReplyLimits.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

using Stop = ReplyLimits::Stop;

// Waits for the reply's finished signal. After a cancel the coroutine resumes at once, inside
// abort(): an owner that cancels in its destructor leaves no request waiting behind it. Any
// other way it resumes on the next turn of the event loop, outside the network code's signal.
struct ReplyFinished
{
    HttpExchange *reply;
    std::shared_ptr<const Stop> stop;
    QMetaObject::Connection connection{};

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        connection = QObject::connect(reply, &HttpExchange::finished, [this, handle] {
            QObject::disconnect(connection);
            if (*stop == Stop::cancel)
                handle.resume();
            else
                QTimer::singleShot(0, [handle] { handle.resume(); });
        });
    }
    void await_resume() const noexcept {}
};

ReplyFinished finishedOf(HttpExchange *reply, std::shared_ptr<const Stop> stop)
{
    return ReplyFinished{reply, std::move(stop)};
}

}

HttpClient::HttpClient(HttpTransport &network, Clock &clock)
    : m_network(network)
    , m_clock(clock)
{
}

QCoro::Task<GoogleResult<HttpResponse>> HttpClient::get(QUrl url, Headers headers, CancelToken cancel)
{
    return send(std::move(url), std::move(headers), QByteArrayLiteral("GET"), {}, std::move(cancel));
}

QCoro::Task<GoogleResult<HttpResponse>> HttpClient::post(QUrl url, Headers headers, QByteArray body,
                                                         CancelToken cancel)
{
    return send(std::move(url), std::move(headers), QByteArrayLiteral("POST"), std::move(body),
                std::move(cancel));
}

QCoro::Task<GoogleResult<HttpResponse>> HttpClient::send(QUrl url, Headers headers, QByteArray verb,
                                                         QByteArray body, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return GoogleAuthError::cancelled();

    // Redirects are never followed: the bearer token, or the refresh token's POST, would go
    // again to wherever the answer points. A redirect answer fails the request below.
    std::unique_ptr<HttpExchange, void (*)(HttpExchange *)> reply(
        m_network.send({verb, url, headers, body, HttpRequest::Redirects::never}),
        [](HttpExchange *r) { r->deleteLater(); });

    ReplyLimits limits(reply.get(), m_clock, timeoutSeconds, maxBodyBytes);
    auto subscription = cancel.onCancel([stop = limits.stopper()] { stop(Stop::cancel); });

    co_await finishedOf(reply.get(), limits.reason());
    limits.finished();

    switch (limits.stop()) {
    case Stop::timeout:
        co_return GoogleAuthError::transport(QStringLiteral("The request timed out."));
    case Stop::cancel:
        co_return GoogleAuthError::cancelled();
    case Stop::tooLarge:
        co_return GoogleAuthError::transport(QStringLiteral("The response is too large."));
    case Stop::none:
        break;
    }
    const int status = reply->status();
    // A failure of the connection or the proxy (a reply cut short among them) has no response;
    // an HTTP error status comes with one.
    if (status == 0 || reply->failure() == HttpExchange::Failure::connection)
        co_return GoogleAuthError::transport(reply->errorString());
    if (status >= 300 && status < 400)
        co_return GoogleAuthError::transport(QStringLiteral("The server redirected the request."));
    co_return HttpResponse{status, reply->readAll()};
}
