#pragma once

#include "Domain/Result.h"
#include "Platform/CancelToken.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class Clock;
class HttpTransport;
class SecretStore;

// The client of the product's report server: feedback written in the feedback window and crash
// records of earlier runs, each posted as JSON relative to one base URL.
//
// The base URL must be https with a host, or http to a loopback host (localhost, 127.0.0.0/8,
// ::1), which is what tests use. Any other base (empty, relative, another scheme, with user
// information, a query or a fragment) means this build has no report server: feedback fails at
// once and crash reports are dropped, and no request is made.
//
// Every request is a POST of compact JSON to the base with "api/feedback" or "api/crash" added
// as further path components, with "Content-Type: application/json" and a limit of 60 s on the
// Clock. Redirects are not followed: a redirect answer is an answer other than 200.
//
// Used on the main thread. A crash report still under way when the client goes (the application
// quits) ends at its next wait, unsent; the client's services must outlive the sends it started.
class ReportClient
{
public:
    ReportClient(const QString &baseURL, HttpTransport &network, Clock &clock, SecretStore &secrets);
    ~ReportClient();
    ReportClient(const ReportClient &) = delete;
    ReportClient &operator=(const ReportClient &) = delete;

    // The report server this build was configured with (CMake's NUVEK_REPORT_SERVER_URL),
    // possibly empty.
    static QString configuredServer();
    // `text` as a base URL that reports may go to, or none.
    static std::optional<QUrl> serverURL(const QString &text);
    // `base` with `path` ("api/feedback") appended as further path components:
    // https://host/prefix and https://host/prefix/ both give https://host/prefix/api/feedback.
    static QUrl endpoint(const QUrl &base, const QString &path);

    bool hasServer() const { return m_base.has_value(); }

    // Posts {"kind": kind, "text": text} plus "diagnostics" when given. Gives the server's
    // identifier of the stored feedback: the string "id" of a 200 answer whose body is a JSON
    // object. Anything else (no report server, a transport failure, the time limit, another
    // status, a body without a string "id") fails with a description for the log.
    QCoro::Task<Result<QString>> sendFeedback(QString kind, QString text, std::optional<QString> diagnostics);

    // Posts {"token": <account token>, "report": <the record's JSON>} and waits for the answer,
    // which is ignored. Nothing is sent without a report server, without a token in the secret
    // store or when `report` is not JSON.
    QCoro::Task<> sendCrashReport(QByteArray report);

    // The secret store item that holds the account token of crash reports. Nothing in the
    // application writes it.
    static constexpr const char *tokenService = "app.nuvek.Nuvek.reports";
    static constexpr const char *tokenAccount = "token";

    static constexpr double timeoutSeconds = 60;
    // The largest answer body read; the server's answers are a few bytes.
    static constexpr qint64 maxReplyBytes = 1024 * 1024;

private:
    struct Reply
    {
        bool answered = false; // false: a transport failure, the time limit or an oversized body
        int status = 0;
        QByteArray body;
        QString error; // why there is no answer
    };
    QCoro::Task<Reply> post(QUrl url, QByteArray body);
    QCoro::Task<std::optional<QString>> readToken();

    CancelToken m_lifetime = CancelToken::make(); // cancelled as the client goes
    std::optional<QUrl> m_base;
    HttpTransport &m_network;
    Clock &m_clock;
    SecretStore &m_secrets;
};
