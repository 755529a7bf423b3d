#include "FakeGoogleServer.h"

#include "GoogleCalendar/CalendarApi.h"
#include "GoogleCalendar/HttpClient.h"
#include "Support/AwaitTask.h"
#include "Support/ManualClock.h"

#include "Platform/Network/QtHttpTransport.h"
#include <QTest>

// Declared before the JSON fixtures and defined out of line: moc misreads raw string literals
// that span lines or hold "//".
class CalendarApiTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void meetingsWindowAndRequestForm();
    void monthWindowFollowsTheLocalCalendar_data();
    void monthWindowFollowsTheLocalCalendar();
    void monthDecodesWithLabelColours();
    void labelFailuresFallBackToColourNumbers_data();
    void labelFailuresFallBackToColourNumbers();
    void eventsFailures_data();
    void eventsFailures();
    void timeoutAfterSixtySeconds();
    void redirectsAreNotFollowed_data();
    void redirectsAreNotFollowed();
};

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

const QByteArray twoEvents = R"({"items":[
  {"iCalUID":"a","summary":"Labelled","eventLabelId":"L1","colorId":"3",
   "start":{"dateTime":"2025-03-05T09:00:00Z"},"end":{"dateTime":"2025-03-05T10:00:00Z"}},
  {"iCalUID":"b","summary":"Declined","attendees":[{"self":true,"responseStatus":"declined"}],
   "start":{"dateTime":"2025-03-06T09:00:00Z"},"end":{"dateTime":"2025-03-06T10:00:00Z"}}]})";

struct ApiFixture
{
    ManualClock clock{utc("2025-03-10T12:00:00Z")};
    FakeGoogleServer server;
    QtHttpTransport network;
    HttpClient http{network, clock};
    CalendarApi api{http, clock, server.baseURL()};

    void events(FakeGoogleServer::Response r)
    {
        server.on("/calendar/v3/calendars/primary/events", [r](const FakeGoogleServer::Request &) { return r; });
    }
    void labels(FakeGoogleServer::Response r)
    {
        server.on("/calendar/v3/calendars/primary", [r](const FakeGoogleServer::Request &) { return r; });
    }
};

const QTimeZone berlin("Europe/Berlin");

}

void CalendarApiTest::meetingsWindowAndRequestForm()
{
    ApiFixture f;
    f.events(FakeGoogleServer::Response::json(R"({"items":[]})"));
    const auto result = *awaitTask(f.api.fetchMeetings("tok+en", "me@example.com"));
    QVERIFY(result.ok());
    QVERIFY(result->isEmpty());
    QCOMPARE(f.server.log.size(), 1);
    const auto &request = f.server.log.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok+en"));
    QStringList names;
    for (const QString &part : request.url.query(QUrl::FullyEncoded).split('&'))
        names << part.section('=', 0, 0);
    QCOMPARE(names, (QStringList{"timeMin", "timeMax", "singleEvents", "orderBy", "maxResults"}));
    QCOMPARE(request.query("timeMin"), std::optional<QString>("2025-03-10T11:50:00Z"));
    QCOMPARE(request.query("timeMax"), std::optional<QString>("2025-03-11T12:00:00Z"));
    QCOMPARE(request.query("singleEvents"), std::optional<QString>("true"));
    QCOMPARE(request.query("orderBy"), std::optional<QString>("startTime"));
    QCOMPARE(request.query("maxResults"), std::optional<QString>("2500"));
}

void CalendarApiTest::monthWindowFollowsTheLocalCalendar_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("timeMin");
    QTest::addColumn<QString>("timeMax");
    // Summer time begins during March: the month's end moves by an hour.
    QTest::newRow("first instant") << utc("2025-02-28T23:00:00Z") << "2025-02-28T23:00:00Z" << "2025-03-31T22:00:00Z";
    QTest::newRow("last instant") << utc("2025-03-31T21:59:59Z") << "2025-02-28T23:00:00Z" << "2025-03-31T22:00:00Z";
    QTest::newRow("new year") << utc("2025-12-31T23:30:00Z") << "2025-12-31T23:00:00Z" << "2026-01-31T23:00:00Z";
}

void CalendarApiTest::monthWindowFollowsTheLocalCalendar()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, timeMin);
    QFETCH(QString, timeMax);
    ApiFixture f;
    f.events(FakeGoogleServer::Response::json(R"({"items":[]})"));
    const auto result = *awaitTask(f.api.fetchEvents("t", "me@example.com", instant, berlin));
    QVERIFY(result.ok());
    QCOMPARE(f.server.log.first().query("timeMin"), std::optional<QString>(timeMin));
    QCOMPARE(f.server.log.first().query("timeMax"), std::optional<QString>(timeMax));
    // An empty month still asks for the label colours, after the events.
    QCOMPARE(f.server.log.size(), 2);
    QCOMPARE(f.server.log.at(1).path(), QStringLiteral("/calendar/v3/calendars/primary"));
}

void CalendarApiTest::monthDecodesWithLabelColours()
{
    ApiFixture f;
    f.events(FakeGoogleServer::Response::json(twoEvents));
    f.labels(FakeGoogleServer::Response::json(R"({"labelProperties":{"eventLabels":[
        {"id":"L1","backgroundColor":"#7986cb"},{"id":"L1","backgroundColor":"#000000"},
        {"id":"L2","backgroundColor":"#"},{"id":"L3","backgroundColor":"#zz0000"},{"id":5,"backgroundColor":"#111111"}]}})"));
    const auto result = *awaitTask(f.api.fetchEvents("t", "me@example.com", f.clock.now(), berlin));
    QVERIFY(result.ok());
    QCOMPARE(result->size(), 1); // the declined event is left out
    QCOMPARE(result->first().event.color, std::optional<qint64>(0x7986CB));
    QCOMPARE(result->first().event.accountEmail, QStringLiteral("me@example.com"));
}

void CalendarApiTest::labelFailuresFallBackToColourNumbers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("error status") << 403 << QByteArray(R"({"error":{"code":403}})");
    QTest::newRow("html") << 200 << QByteArray("<html></html>");
    QTest::newRow("labels not an array") << 200 << QByteArray(R"({"labelProperties":{"eventLabels":{}}})");
}

void CalendarApiTest::labelFailuresFallBackToColourNumbers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ApiFixture f;
    f.events(FakeGoogleServer::Response::json(twoEvents));
    f.labels({status, body, "text/html", true});
    const auto result = *awaitTask(f.api.fetchEvents("t", "me@example.com", f.clock.now(), berlin));
    QVERIFY(result.ok());
    QCOMPARE(result->first().event.color, std::optional<qint64>(0x8E24AA));
}

void CalendarApiTest::eventsFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");
    using K = GoogleAuthError::Kind;
    QTest::newRow("401 with items") << 401 << QByteArray(R"({"items":[]})") << int(K::failed) << "events request failed";
    QTest::newRow("quota") << 403 << QByteArray(R"({"error":{}})") << int(K::failed) << "events request failed";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << int(K::invalidJSON) << "*";
    QTest::newRow("no items") << 200 << QByteArray(R"({"kind":"x"})") << int(K::failed) << "events request failed";
    QTest::newRow("items not objects") << 200 << QByteArray(R"({"items":[1]})") << int(K::failed) << "events request failed";
    QTest::newRow("array") << 200 << QByteArray("[]") << int(K::failed) << "events request failed";
}

void CalendarApiTest::eventsFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, description);
    ApiFixture f;
    f.events({status, body, "application/json", true});
    const auto result = *awaitTask(f.api.fetchEvents("t", "me@example.com", f.clock.now(), berlin));
    QVERIFY(!result.ok());
    QCOMPARE(int(result.error().kind), kind);
    if (description != "*")
        QCOMPARE(result.error().description(), description);
    QCOMPARE(f.server.log.size(), 1); // no label request after a failed events request
}

void CalendarApiTest::timeoutAfterSixtySeconds()
{
    ApiFixture f;
    f.server.setNeverAnswer(true);
    auto pending = f.api.fetchMeetings("t", "me@example.com");
    QTRY_COMPARE(f.server.log.size(), 1);
    f.clock.advance(60);
    const auto result = *awaitTask(std::move(pending));
    QCOMPARE(result.error().description(), QStringLiteral("The request timed out."));
}

void CalendarApiTest::redirectsAreNotFollowed_data()
{
    QTest::addColumn<int>("status");
    for (int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d", status) << status;
}

// A redirect would carry the bearer token to wherever it points: the request fails instead.
void CalendarApiTest::redirectsAreNotFollowed()
{
    QFETCH(int, status);
    ApiFixture f;
    FakeGoogleServer elsewhere;
    f.events(FakeGoogleServer::Response::redirect(status, elsewhere.baseURL().resolved(QUrl("/collect"))));
    const auto result = *awaitTask(f.api.fetchMeetings("secret-token", "me@example.com"));
    QCOMPARE(elsewhere.log.size(), 0);
    QCOMPARE(f.server.log.size(), 1);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, GoogleAuthError::Kind::transport);
}

QTEST_GUILESS_MAIN(CalendarApiTest)
#include "CalendarApiTest.moc"
