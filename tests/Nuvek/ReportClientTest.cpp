#include "FakeReportServer.h"

#include "Nuvek/CrashReports.h"
#include "Nuvek/Diagnostics.h"
#include "Nuvek/ReportClient.h"
#include "Support/AwaitTask.h"
#include "Support/CapturedMessages.h"
#include "Support/FakeCalendarService.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include "Platform/Network/QtHttpTransport.h"
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Response = FakeReportServer::Response;

namespace {

const QString tokenService = QString::fromLatin1(ReportClient::tokenService);
const QString tokenAccount = QString::fromLatin1(ReportClient::tokenAccount);

// A report client on a ManualClock, aimed at the loopback server unless told otherwise.
struct Rig
{
    ManualClock clock;
    QtHttpTransport network;
    FakeSecretStore secrets;
    FakeReportServer server;
    std::unique_ptr<ReportClient> client;

    explicit Rig(std::optional<QString> base = std::nullopt)
        : client(std::make_unique<ReportClient>(base.value_or(server.url(QStringLiteral("/")).toString()), network,
                                                clock, secrets))
    {
    }
    void setToken(const QByteArray &token) { secrets.items.insert({tokenService, tokenAccount}, token); }
};

QJsonObject jsonObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Keeps a task's result where the test can look at it while the task runs.
template<typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T> &result)
{
    result.emplace(co_await std::move(task));
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QString expectedPrettyName()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("PRETTY_NAME=")) {
                QByteArray value = line.mid(12).trimmed();
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                    value = value.mid(1, value.size() - 2);
                return QString::fromUtf8(value);
            }
        }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Response)
Q_DECLARE_METATYPE(FeedbackKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class ReportClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serverURL_data();
    void serverURL();
    void feedbackRequest_data();
    void feedbackRequest();
    void feedbackReplies_data();
    void feedbackReplies();
    void redirectsAreNotFollowed();
    void transportFailures();
    void timeoutOnTheClock();
    void withoutServerNothingIsSent();
    void crashRequest_data();
    void crashRequest();
    void crashReportNeedsTokenAndJSON_data();
    void crashReportNeedsTokenAndJSON();
    void crashRecordsGoOneAfterAnother();
    void crashRecordsWithoutServerAreDropped();
    void crashRecordsStopWhenTheApplicationEnds();
    void feedbackGlue_data();
    void feedbackGlue();
    void diagnostics();
    void machineModel_data();
    void machineModel();
};

void ReportClientTest::serverURL_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https") << "https://reports.example.org" << true;
    QTest::newRow("https with prefix") << "https://reports.example.org/nuvek/" << true;
    QTest::newRow("https upper case") << "HTTPS://Reports.Example.org/" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("http 127.x.y.z") << "http://127.3.2.1/" << true;
    QTest::newRow("http localhost") << "http://localhost:9000" << true;
    QTest::newRow("http ::1") << "http://[::1]:9000/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("http elsewhere") << "http://reports.example.org/" << false;
    QTest::newRow("http private address") << "http://10.0.0.1/" << false;
    QTest::newRow("http localhost lookalike") << "http://localhost.example.org/" << false;
    QTest::newRow("no scheme") << "reports.example.org" << false;
    QTest::newRow("relative") << "/api" << false;
    QTest::newRow("ftp") << "ftp://reports.example.org/" << false;
    QTest::newRow("file") << "file:///tmp/reports" << false;
    QTest::newRow("no host") << "https:///reports" << false;
    QTest::newRow("credentials") << "https://user:secret@reports.example.org/" << false;
    QTest::newRow("query") << "https://reports.example.org/?key=1" << false;
    QTest::newRow("fragment") << "https://reports.example.org/#top" << false;
}

void ReportClientTest::serverURL()
{
    QFETCH(QString, base);
    QFETCH(bool, usable);
    QCOMPARE(ReportClient::serverURL(base).has_value(), usable);
}

void ReportClientTest::feedbackRequest_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("diagnostics");
    QTest::newRow("root, diagnostics") << "" << "/api/feedback" << std::optional<QString>(QStringLiteral("App: 0.1.0 (7)\nOS: x"));
    QTest::newRow("root, none") << "/" << "/api/feedback" << std::optional<QString>();
    QTest::newRow("prefix with slash") << "/prefix/" << "/prefix/api/feedback" << std::optional<QString>();
    QTest::newRow("prefix without slash") << "/prefix" << "/prefix/api/feedback" << std::optional<QString>();
}

void ReportClientTest::feedbackRequest()
{
    QFETCH(QString, prefix);
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, diagnostics);
    FakeReportServer server;
    Rig rig(server.url(prefix).toString());

    const QString text = QStringLiteral("Line one\n  \"quoted\" — ünïcode  ");
    const auto result = awaitTask(rig.client->sendFeedback(QStringLiteral("idea"), text, diagnostics));
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->value(), QStringLiteral("feedback-1"));

    QCOMPARE(server.log.size(), 1);
    const auto &request = server.log.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(QString::fromLatin1(request.target), path);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY2(!request.body.contains('\n'), request.body.constData()); // compact
    QJsonObject expected{{"kind", "idea"}, {"text", text}};
    if (diagnostics)
        expected.insert("diagnostics", *diagnostics);
    QCOMPARE(jsonObject(request.body), expected);
}

void ReportClientTest::feedbackReplies_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<std::optional<QString>>("id");
    QTest::newRow("200 with string id") << Response::json(R"({"id":"F-12"})") << std::optional<QString>(QStringLiteral("F-12"));
    QTest::newRow("200 with more members") << Response::json(R"({"ok":true,"id":"F-13"})") << std::optional<QString>(QStringLiteral("F-13"));
    QTest::newRow("200 with numeric id") << Response::json(R"({"id":12})") << std::optional<QString>();
    QTest::newRow("200 without id") << Response::json(R"({"ok":true})") << std::optional<QString>();
    QTest::newRow("201 with string id") << Response::json(R"({"id":"F-12"})", 201) << std::optional<QString>();
    QTest::newRow("500 with string id") << Response::json(R"({"id":"F-12"})", 500) << std::optional<QString>();
    QTest::newRow("200 not JSON") << Response{200, "id=F-12", {{"Content-Type", "text/plain"}}, Response::Kind::answer}
                                  << std::optional<QString>();
    QTest::newRow("200 array") << Response::json(R"([{"id":"F-12"}])") << std::optional<QString>();
    QTest::newRow("200 empty") << Response::json("") << std::optional<QString>();
}

void ReportClientTest::feedbackReplies()
{
    QFETCH(Response, response);
    QFETCH(std::optional<QString>, id);
    Rig rig;
    rig.server.handler = [response](const FakeReportServer::Request &) { return response; };
    const auto result = awaitTask(rig.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt));
    QVERIFY(result);
    QCOMPARE(result->ok(), id.has_value());
    if (id)
        QCOMPARE(result->value(), *id);
    QCOMPARE(rig.server.log.size(), 1);
}

void ReportClientTest::redirectsAreNotFollowed()
{
    Rig rig;
    const QByteArray moved = rig.server.url(QStringLiteral("/moved")).toEncoded();
    rig.server.handler = [moved](const FakeReportServer::Request &request) {
        if (request.target == "/moved")
            return Response::json(R"({"id":"F-1"})");
        return Response{307, {}, {{"Location", moved}}, Response::Kind::answer};
    };
    const auto feedback = awaitTask(rig.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt));
    QVERIFY(feedback);
    QVERIFY(!feedback->ok());
    rig.setToken("tok");
    QVERIFY(awaitTask(rig.client->sendCrashReport(R"({"signal":6})")));
    QCOMPARE(rig.server.log.size(), 2);
    QCOMPARE(rig.server.log[0].target, QByteArray("/api/feedback"));
    QCOMPARE(rig.server.log[1].target, QByteArray("/api/crash"));
}

void ReportClientTest::transportFailures()
{
    // The connection closes without an answer.
    Rig rig;
    rig.server.handler = [](const FakeReportServer::Request &) { return Response::hangUp(); };
    auto result = awaitTask(rig.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt));
    QVERIFY(result);
    QVERIFY(!result->ok());

    // Nothing listens on the port.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Rig refused(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    result = awaitTask(refused.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt));
    QVERIFY(result);
    QVERIFY(!result->ok());
}

void ReportClientTest::timeoutOnTheClock()
{
    Rig rig;
    rig.server.handler = [](const FakeReportServer::Request &) { return Response::wait(); };
    std::optional<Result<QString>> result;
    auto runner = keep(rig.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt), result);
    QTRY_COMPARE(rig.server.log.size(), 1);

    rig.clock.advance(ReportClient::timeoutSeconds - 0.1);
    QCoreApplication::processEvents();
    QVERIFY(!result);
    rig.clock.advance(0.1);
    QTRY_VERIFY(result);
    QVERIFY(!result->ok());
    // A late answer changes nothing.
    rig.server.answerPending(Response::json(R"({"id":"late"})"));
    QCoreApplication::processEvents();
    QVERIFY(!result->ok());
}

void ReportClientTest::withoutServerNothingIsSent()
{
    const CapturedMessages log;
    FakeReportServer server;
    // Plain http to a host that is not this machine means no report server.
    Rig rig(QStringLiteral("http://reports.example.org:%1/").arg(server.url().port()));
    QVERIFY(!rig.client->hasServer());
    // Such a build starts quietly; it says so when a report is there to send.
    QCOMPARE(log.of(QStringLiteral("app.nuvek.reports")), QStringList());
    rig.setToken("tok");
    const auto result = awaitTask(rig.client->sendFeedback(QStringLiteral("problem"), QStringLiteral("Hi"), std::nullopt));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error(), QStringLiteral("This build has no report server."));
    QVERIFY(awaitTask(rig.client->sendCrashReport(R"({"signal":6})")));
    QCOMPARE(log.of(QStringLiteral("app.nuvek.reports")),
             QStringList{QStringLiteral("Crash report not sent: this build has no report server")});
    QCOMPARE(rig.secrets.reads, 0);
    QCoreApplication::processEvents();
    QVERIFY(server.log.isEmpty());
}

void ReportClientTest::crashRequest_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("embedded");
    QTest::newRow("record") << QByteArray(R"({"signal":11,"time":1767225600,"version":"0.1.0","backtrace":["0x1f","0xabc"]})")
                            << QByteArray(R"({"signal":11,"time":1767225600,"version":"0.1.0","backtrace":["0x1f","0xabc"]})");
    QTest::newRow("with white space") << QByteArray("\n { \"a\" : [1, 2] }\n") << QByteArray(R"({"a":[1,2]})");
    QTest::newRow("array") << QByteArray("[1,\"two\"]") << QByteArray(R"([1,"two"])");
    QTest::newRow("scalar") << QByteArray("42") << QByteArray("42");
}

void ReportClientTest::crashRequest()
{
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, embedded);
    Rig rig;
    rig.setToken("account-token-1");
    // The answer is ignored, whatever it is.
    rig.server.handler = [](const FakeReportServer::Request &) { return Response::json("nope", 500); };
    QVERIFY(awaitTask(rig.client->sendCrashReport(report)));

    QCOMPARE(rig.server.log.size(), 1);
    const auto &request = rig.server.log.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/api/crash"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!request.body.contains('\n'));
    // {"token": ..., "report": <the record's JSON as a value, not as a string>}
    const QJsonObject body = QJsonDocument::fromJson("[" + request.body + "]").array().at(0).toObject();
    QCOMPARE(body.keys(), QStringList({"report", "token"}));
    QCOMPARE(body.value("token"), QJsonValue("account-token-1"));
    const QJsonValue expected = QJsonDocument::fromJson("[" + embedded + "]").array().at(0);
    QVERIFY(!body.value("report").isString());
    QCOMPARE(body.value("report"), expected);
}

void ReportClientTest::crashReportNeedsTokenAndJSON_data()
{
    QTest::addColumn<std::optional<QByteArray>>("token");
    QTest::addColumn<int>("readFailure");
    QTest::addColumn<QByteArray>("report");
    const QByteArray record = R"({"signal":11})";
    QTest::newRow("no token") << std::optional<QByteArray>() << 0 << record;
    QTest::newRow("empty token") << std::optional<QByteArray>("") << 0 << record;
    QTest::newRow("keyring refuses") << std::optional<QByteArray>("tok") << int(SecretStore::Status::accessDenied) << record;
    QTest::newRow("no keyring") << std::optional<QByteArray>() << int(SecretStore::Status::noBackend) << record;
    QTest::newRow("not JSON") << std::optional<QByteArray>("tok") << 0 << QByteArray(R"({"signal":11,"backtr)");
    QTest::newRow("two values") << std::optional<QByteArray>("tok") << 0 << QByteArray("1,2");
    QTest::newRow("empty") << std::optional<QByteArray>("tok") << 0 << QByteArray();
}

void ReportClientTest::crashReportNeedsTokenAndJSON()
{
    QFETCH(std::optional<QByteArray>, token);
    QFETCH(int, readFailure);
    QFETCH(QByteArray, report);
    Rig rig;
    if (token)
        rig.setToken(*token);
    rig.secrets.failReads(SecretStore::Status(readFailure));
    QVERIFY(awaitTask(rig.client->sendCrashReport(report)));
    QCoreApplication::processEvents();
    QVERIFY(rig.server.log.isEmpty());
}

void ReportClientTest::crashRecordsGoOneAfterAnother()
{
    Rig rig;
    rig.setToken("tok");
    rig.server.handler = [](const FakeReportServer::Request &) { return Response::wait(); };
    QTemporaryDir folder;
    const QStringList files{folder.filePath("crash-100-7.json"), folder.filePath("crash-100-9.json"),
                            folder.filePath("crash-200-3.json"), folder.filePath("crash-300-1.json")};
    writeFile(files[0], R"({"n":1})");
    writeFile(files[1], "not JSON");
    writeFile(files[2], R"({"n":2})");
    writeFile(files[3], R"({"n":3})");

    CrashReports reports(*rig.client);
    bool done = false;
    auto runner = [](CrashReports &r, QStringList f, bool &d) -> QCoro::Task<> {
        co_await r.send(std::move(f));
        d = true;
    }(reports, files, done);

    // Each record waits for the answer to the one before it; each file goes when its turn comes.
    for (int n = 1; n <= 3; ++n) {
        QTRY_COMPARE(rig.server.log.size(), n);
        QCOMPARE(jsonObject(rig.server.log.last().body).value("report").toObject().value("n").toInt(), n);
        QCoreApplication::processEvents();
        QCOMPARE(rig.server.log.size(), n);
        QCOMPARE(QFile::exists(files[3]), n < 3);
        rig.server.answerPending(Response::json("{}"));
    }
    QTRY_VERIFY(done);
    for (const QString &file : files)
        QVERIFY2(!QFile::exists(file), qPrintable(file));
}

void ReportClientTest::crashRecordsWithoutServerAreDropped()
{
    FakeReportServer server;
    Rig rig(QString{});
    rig.setToken("tok");
    QTemporaryDir folder;
    const QStringList files{folder.filePath("crash-1-1.json"), folder.filePath("crash-2-1.json")};
    for (const QString &file : files)
        writeFile(file, R"({"signal":11})");
    CrashReports reports(*rig.client);
    QVERIFY(awaitTask(reports.send(files)));
    for (const QString &file : files)
        QVERIFY(!QFile::exists(file));
    QVERIFY(server.log.isEmpty());
}

// The application ends (its delegate takes the reports apart) while a record is in flight: the
// answer that comes later sends nothing more, and the records not yet taken stay for the next
// launch.
void ReportClientTest::crashRecordsStopWhenTheApplicationEnds()
{
    Rig rig;
    rig.setToken("tok");
    rig.server.handler = [](const FakeReportServer::Request &) { return Response::wait(); };
    QTemporaryDir folder;
    const QStringList files{folder.filePath("crash-100-7.json"), folder.filePath("crash-200-3.json")};
    writeFile(files[0], R"({"n":1})");
    writeFile(files[1], R"({"n":2})");
    auto reports = std::make_unique<CrashReports>(*rig.client);
    reports->send(files);
    QTRY_COMPARE(rig.server.log.size(), 1);

    reports.reset();
    rig.client.reset();
    rig.server.answerPending(Response::json("{}"));
    QTest::qWait(50);
    QCOMPARE(rig.server.log.size(), 1);
    QVERIFY(QFile::exists(files[1]));
}

void ReportClientTest::feedbackGlue_data()
{
    QTest::addColumn<FeedbackKind>("kind");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QString>("wire");
    QTest::newRow("problem") << FeedbackKind::problem << true << "problem";
    QTest::newRow("idea") << FeedbackKind::idea << false << "idea";
    QTest::newRow("question") << FeedbackKind::question << true << "question";
}

void ReportClientTest::feedbackGlue()
{
    QFETCH(FeedbackKind, kind);
    QFETCH(bool, attach);
    QFETCH(QString, wire);
    Rig rig;
    FakeCalendarService calendar(rig.clock);
    calendar.setAccounts({{"a@example.com", false}, {"b@example.com", true}});
    const QString text = QStringLiteral("Two\nlines");
    const auto result = awaitTask(sendFeedback(*rig.client, calendar, kind, text, attach));
    QVERIFY(result);
    QCOMPARE(result->value(), QStringLiteral("feedback-1"));

    QJsonObject expected{{"kind", wire}, {"text", text}};
    if (attach)
        expected.insert("diagnostics", diagnosticsText(calendar));
    QCOMPARE(jsonObject(rig.server.log.value(0).body), expected);
}

void ReportClientTest::diagnostics()
{
    ManualClock clock;
    FakeCalendarService calendar(clock);
    calendar.setAccounts({{"a@example.com", true}, {"b@example.com", false}, {"c@example.com", true}});
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));

    const QString text = diagnosticsText(calendar);
    QVERIFY(!text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    const QString build = QStringLiteral(NUVEK_EXPECTED_BUILD);
    QCOMPARE(lines, QStringList({
                        QStringLiteral("App: %1 (%2)").arg(QStringLiteral(NUVEK_EXPECTED_VERSION), build.isEmpty() ? "?" : build),
                        "OS: " + expectedPrettyName(),
                        "Machine: " + Diagnostics::machineModel(),
                        "Language: de_CH",
                        "Calendar accounts: 3 (2 need sign-in)",
                    }));

    calendar.setAccounts({});
    QCOMPARE(diagnosticsText(calendar).split('\n').last(), QStringLiteral("Calendar accounts: 0 (0 need sign-in)"));
    QLocale::setDefault(QLocale::c());
}

void ReportClientTest::machineModel_data()
{
    QTest::addColumn<std::optional<QByteArray>>("contents");
    QTest::addColumn<QString>("model");
    QTest::newRow("DMI attribute") << std::optional<QByteArray>("ThinkPad X1 Carbon Gen 11\n") << "ThinkPad X1 Carbon Gen 11";
    QTest::newRow("zero byte") << std::optional<QByteArray>(QByteArray("Box\0junk", 8)) << "Box";
    QTest::newRow("invalid UTF-8") << std::optional<QByteArray>("Caf\xe9 PC\n") << QStringLiteral("Caf\uFFFD PC");
    QTest::newRow("empty") << std::optional<QByteArray>("") << "";
    QTest::newRow("missing") << std::optional<QByteArray>() << "";
}

void ReportClientTest::machineModel()
{
    QFETCH(std::optional<QByteArray>, contents);
    QFETCH(QString, model);
    QTemporaryDir folder;
    const QString path = folder.filePath("product_name");
    if (contents)
        writeFile(path, *contents);
    QCOMPARE(Diagnostics::machineModel(path), model);
}

QTEST_GUILESS_MAIN(ReportClientTest)
#include "ReportClientTest.moc"
