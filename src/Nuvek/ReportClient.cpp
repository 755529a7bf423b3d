#include "Nuvek/ReportClient.h"

#include "Nuvek/ReportsLog.h"
#include "Platform/Clock.h"
#include "Platform/ReplyLimits.h"
#include "Platform/SecretStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroSignal>

#include <arpa/inet.h>
#include <memory>

#ifndef NUVEK_REPORT_SERVER_URL
#define NUVEK_REPORT_SERVER_URL ""
#endif

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // An address as Qt Network would read it: dotted IPv4 (127.0.0.0/8), or IPv6 (::1 and
    // ::ffff:127.0.0.0/104), with or without the URL's brackets.
    QByteArray text = host.toLatin1();
    if (text.startsWith('[') && text.endsWith(']'))
        text = text.mid(1, text.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Any JSON text as a value. Qt's documents hold only objects and arrays, so the text is read
// as the only element of an array.
std::optional<QJsonValue> jsonValue(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().at(0);
}

} // namespace

ReportClient::ReportClient(const QString &baseURL, HttpTransport &network, Clock &clock, SecretStore &secrets)
    : m_base(serverURL(baseURL))
    , m_network(network)
    , m_clock(clock)
    , m_secrets(secrets)
{
}

ReportClient::~ReportClient()
{
    m_lifetime.cancel();
}

QString ReportClient::configuredServer()
{
    return QStringLiteral(NUVEK_REPORT_SERVER_URL);
}

std::optional<QUrl> ReportClient::serverURL(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    // Credentials do not belong in a build setting, and a query or fragment has no place once
    // paths are appended.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return url;
    return std::nullopt;
}

QUrl ReportClient::endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString joined = base.path(QUrl::FullyEncoded);
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    url.setPath(joined + path, QUrl::TolerantMode);
    return url;
}

QCoro::Task<Result<QString>> ReportClient::sendFeedback(QString kind, QString text, std::optional<QString> diagnostics)
{
    if (!m_base)
        co_return Failure<QString>{QStringLiteral("This build has no report server.")};

    QJsonObject body{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}};
    if (diagnostics)
        body.insert(QStringLiteral("diagnostics"), *diagnostics);
    const Reply reply = co_await post(endpoint(*m_base, QStringLiteral("api/feedback")),
                                      QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.answered)
        co_return Failure<QString>{reply.error};
    if (reply.status != 200)
        co_return Failure<QString>{QStringLiteral("The report server answered %1.").arg(reply.status)};
    // A body that is not a JSON object counts as an object without members.
    const QJsonValue id = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("id"));
    if (!id.isString())
        co_return Failure<QString>{QStringLiteral("The report server's answer has no identifier.")};
    co_return id.toString();
}

QCoro::Task<> ReportClient::sendCrashReport(QByteArray report)
{
    // Said when a record is there to send, not at every start: a build without a report server
    // is normal, and its console stays quiet until something is lost.
    if (!m_base) {
        qCInfo(lcReports, "Crash report not sent: this build has no report server");
        co_return;
    }
    const CancelToken lifetime = m_lifetime;
    const std::optional<QString> token = co_await readToken();
    if (lifetime.isCancelled())
        co_return;
    if (!token) {
        qCInfo(lcReports, "Crash report not sent: no account token");
        co_return;
    }
    const std::optional<QJsonValue> value = jsonValue(report);
    if (!value) {
        qCWarning(lcReports, "Crash report not sent: the record is not JSON");
        co_return;
    }
    const QJsonObject body{{QStringLiteral("token"), *token}, {QStringLiteral("report"), *value}};
    const Reply reply = co_await post(endpoint(*m_base, QStringLiteral("api/crash")),
                                      QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (reply.answered)
        qCInfo(lcReports, "Crash report sent; the server answered %d", reply.status);
    else
        qCWarning(lcReports, "Crash report not sent: %s", qUtf8Printable(reply.error));
}

QCoro::Task<std::optional<QString>> ReportClient::readToken()
{
    const SecretStore::ReadResult read =
        co_await m_secrets.read(QString::fromLatin1(tokenService), QString::fromLatin1(tokenAccount));
    if (read.status != SecretStore::Status::ok || !read.data || read.data->isEmpty()) {
        if (read.status != SecretStore::Status::ok && read.status != SecretStore::Status::notFound)
            qCWarning(lcReports, "The crash report token could not be read (%d)", int(read.status));
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(*read.data);
}

QCoro::Task<ReportClient::Reply> ReportClient::post(QUrl url, QByteArray body)
{
    std::unique_ptr<HttpExchange, void (*)(HttpExchange *)> reply(
        m_network.send({"POST", url, {{"Content-Type", "application/json"}}, body, HttpRequest::Redirects::never}),
        [](HttpExchange *r) { r->deleteLater(); });

    ReplyLimits limits(reply.get(), m_clock, timeoutSeconds, maxReplyBytes);
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &HttpExchange::finished);
    limits.finished();

    switch (limits.stop()) {
    case ReplyLimits::Stop::timeout:
        co_return Reply{false, 0, {}, QStringLiteral("The report server did not answer in time.")};
    case ReplyLimits::Stop::tooLarge:
        co_return Reply{false, 0, {}, QStringLiteral("The report server's answer is too large.")};
    case ReplyLimits::Stop::none:
    case ReplyLimits::Stop::cancel: // a report is never cancelled
        break;
    }
    // A failure of the connection (refused, reset, cut short, TLS) has no answer; an HTTP error
    // status comes with one.
    if (reply->status() == 0 || reply->failure() == HttpExchange::Failure::connection)
        co_return Reply{false, 0, {}, reply->errorString()};
    co_return Reply{true, reply->status(), reply->read(maxReplyBytes), {}};
}
