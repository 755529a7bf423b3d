#include "GoogleCalendar/EventDecoding.h"
#include "GoogleCalendar/MeetingLinks.h"
#include "GoogleCalendar/QueryItems.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject json(const char *text)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s in %s", qPrintable(error.errorString()), text);
    return doc.object();
}

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

const QTimeZone berlin("Europe/Berlin");
const QString me = QStringLiteral("me@example.com");

}

// The slots are defined out of line: moc misreads "//" inside raw string literals, so the JSON
// fixtures stay out of the class body it parses.
class DecodingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void provider_data();
    void provider();
    void providerTable();
    void findJoinLink_data();
    void findJoinLink();
    void withAuthUser_data();
    void withAuthUser();
    // Hosts are compared as written in the link, wherever the link comes from.
    void hostAsWritten_data();
    void hostAsWritten();
    void plainText_data();
    void plainText();
    void identityAndTimes();
    void allDayDates_data();
    void allDayDates();
    void mixedTimesNeedDatesOnBothEnds();
    // One row per rule of decoding: what a meeting copy and an event copy make of one object.
    void copies_data();
    void copies();
    void unknownServiceGetsTheDefaultProvider();
    void eventFields_data();
    void eventFields();
};

void DecodingTest::provider_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: none
    QTest::newRow("meet") << "https://meet.google.com/abc-defg-hij" << "Google Meet";
    QTest::newRow("zoom subdomain") << "https://acme.zoom.us/j/123" << "Zoom";
    QTest::newRow("zoom look-alike") << "https://notzoom.us/j/123" << "";
    QTest::newRow("teams work") << "https://teams.microsoft.com/l/meetup-join/x" << "Microsoft Teams";
    QTest::newRow("teams personal") << "https://teams.live.com/meet/9" << "Microsoft Teams";
    QTest::newRow("webex") << "https://acme.webex.com/meet/pr1" << "Webex";
    QTest::newRow("slack huddle") << "https://app.slack.com/huddle/T1/C2" << "Slack huddle";
    QTest::newRow("slack channel") << "https://app.slack.com/client/T1/C2" << "";
    QTest::newRow("whereby") << "https://whereby.com/room" << "Whereby";
    QTest::newRow("capital host") << "https://ZOOM.US/j/1" << "Zoom";
    QTest::newRow("percent-encoded host") << "https://zo%6Fm.us/j/1" << "";
    QTest::newRow("slack huddle, path encoded") << "https://app.slack.com/%68uddle/T1" << "";
    QTest::newRow("user info is not the host") << "https://zoom.us@example.com/j/1" << "";
    QTest::newRow("port") << "https://acme.zoom.us:443/j/1" << "Zoom";
    QTest::newRow("no host") << "mailto:someone@zoom.us" << "";
}

void DecodingTest::provider()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const auto found = MeetingLinks::provider(url);
    QCOMPARE(found ? found->name : QString(), name);
    if (name == "Slack huddle")
        QCOMPARE(found->symbol, QStringLiteral("headphones"));
}

void DecodingTest::providerTable()
{
    QStringList rows;
    for (const auto &row : MeetingLinks::meetingProviders())
        rows << row.provider.name + " " + row.provider.symbol + " " + row.provider.colorHex;
    QCOMPARE(rows, (QStringList{"Google Meet video.fill #00AC47", "Zoom video.fill #2D8CFF",
                                "Microsoft Teams video.fill #5B5FC7", "Webex video.fill #07C160",
                                "Slack huddle headphones #4A154B", "Whereby video.fill #6E4CF3"}));
    QCOMPARE(MeetingLinks::defaultProvider(), (MeetingProvider{"Video call", "video.fill", "#FF9F0A"}));
}

void DecodingTest::findJoinLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link"); // empty: none
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no links") << "Standup in room 4" << "";
    QTest::newRow("other site only") << "Agenda: https://docs.example.com/a" << "";
    QTest::newRow("page then meet") << "See https://example.com then https://meet.google.com/abc-defg-hij."
                                    << "https://meet.google.com/abc-defg-hij";
    QTest::newRow("first of two") << "https://zoom.us/j/1 or https://meet.google.com/x" << "https://zoom.us/j/1";
    QTest::newRow("bare host") << "Dial in: zoom.us/j/555?pwd=x" << "http://zoom.us/j/555?pwd=x";
    QTest::newRow("as written") << "Join https://Meet.Google.com/abc-defg-hij" << "https://Meet.Google.com/abc-defg-hij";
    QTest::newRow("encoded host is no provider") << "https://zo%6Fm.us/j/1 or https://whereby.com/r"
                                                 << "https://whereby.com/r";
    QTest::newRow("e-mail is no link") << "Ask bob@zoom.us" << "";
    QTest::newRow("anchor") << R"(<a href="https://acme.zoom.us/j/9">Join</a>)" << "https://acme.zoom.us/j/9";
    QTest::newRow("app scheme") << "zoommtg://zoom.us/join?confno=1" << "";
    QTest::newRow("ended by a no-break space") << QString("https://zoom.us/j/7") + QChar(0xA0) + "(Zoom)"
                                               << "https://zoom.us/j/7";
    QTest::newRow("ended by an ideographic space") << QString("zoom.us/j/7") + QChar(0x3000) + "x"
                                                   << "http://zoom.us/j/7";
    QTest::newRow("glued to an accented letter") << "Caféwhereby.com/room" << "";
    QTest::newRow("slack channel then huddle")
        << "https://app.slack.com/client/T/C https://app.slack.com/huddle/T/C" << "https://app.slack.com/huddle/T/C";
}

void DecodingTest::findJoinLink()
{
    QFETCH(QString, text);
    QFETCH(QString, link);
    const auto found = MeetingLinks::findJoinLink(text);
    QCOMPARE(found.value_or(QString()), link);
}

void DecodingTest::withAuthUser_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    QTest::newRow("replaces authuser") << "https://meet.google.com/abc?authuser=1&hs=122" << "a@b.c"
                                       << "https://meet.google.com/abc?hs=122&authuser=a@b.c";
    QTest::newRow("no query") << "https://meet.google.com/abc" << "a@b.c" << "https://meet.google.com/abc?authuser=a@b.c";
    QTest::newRow("plus in address") << "https://meet.google.com/abc" << "a+cal@b.c"
                                     << "https://meet.google.com/abc?authuser=a%2Bcal@b.c";
    QTest::newRow("zoom unchanged") << "https://zoom.us/j/1?authuser=1" << "a@b.c" << "https://zoom.us/j/1?authuser=1";
    QTest::newRow("capital host unchanged") << "https://MEET.Google.com/abc" << "a@b.c" << "https://meet.google.com/abc";
    QTest::newRow("encoded host unchanged") << "https://meet.google.co%6D/abc" << "a@b.c" << "https://meet.google.com/abc";
    QTest::newRow("user info") << "https://x@meet.google.com/abc" << "a@b.c" << "https://x@meet.google.com/abc?authuser=a@b.c";
    QTest::newRow("user info naming the host") << "https://meet.google.com@example.com/abc" << "a@b.c"
                                               << "https://meet.google.com@example.com/abc";
    QTest::newRow("subdomain unchanged") << "https://x.meet.google.com/abc" << "a@b.c" << "https://x.meet.google.com/abc";
}

void DecodingTest::withAuthUser()
{
    QFETCH(QString, link);
    QFETCH(QString, email);
    QFETCH(QString, expected);
    const QUrl url = MeetingLinks::withAuthUser(link, email);
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    if (expected.contains("authuser=a"))
        QCOMPARE(QueryItems::firstValue(url, "authuser"), std::optional<QString>(email));
}

void DecodingTest::hostAsWritten_data()
{
    QTest::addColumn<QByteArray>("link"); // JSON members of the event
    QTest::addColumn<QString>("joinURL"); // empty: none
    QTest::addColumn<QString>("provider"); // empty: no meeting
    // The link as "hangoutLink", as a video entry point and in the description. A link found in
    // text must belong to a provider, so one without a provider is no join link there.
    const auto sources = [](const char *name, const char *url, const char *joinURL, const char *provider) {
        const QByteArray u(url);
        QTest::addRow("%s, hangout link", name) << R"("hangoutLink":")" + u + '"' << joinURL << provider;
        QTest::addRow("%s, video entry point", name)
            << R"("conferenceData":{"entryPoints":[{"entryPointType":"video","uri":")" + u + R"("}]})" << joinURL
            << provider;
        const bool found = QLatin1String(provider) != QLatin1String("Video call");
        QTest::addRow("%s, in the description", name)
            << R"("description":"Join: )" + u + '"' << (found ? joinURL : "") << (found ? provider : "");
    };
    sources("meet", "https://meet.google.com/abc-defg-hij",
            "https://meet.google.com/abc-defg-hij?authuser=me@example.com", "Google Meet");
    // A capitalised host still names its provider, but a Meet link so written gets no account.
    sources("meet, capital host", "https://Meet.Google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij",
            "Google Meet");
    sources("zoom, capital host", "https://ACME.Zoom.us/j/1", "https://acme.zoom.us/j/1", "Zoom");
    // A percent-encoded host is compared as written: it names no provider and gets no account.
    sources("zoom, encoded host", "https://zo%6Fm.us/j/1", "https://zoom.us/j/1", "Video call");
    sources("meet, encoded host", "https://meet.google.co%6D/abc-defg-hij", "https://meet.google.com/abc-defg-hij",
            "Video call");
}

void DecodingTest::hostAsWritten()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, joinURL);
    QFETCH(QString, provider);
    const QByteArray text = R"({"iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z"},"end":{"dateTime":"2025-03-03T10:00:00Z"},)"
        + link + "}";
    const QJsonObject event = json(text.constData());
    const auto meeting = EventDecoding::meetingCopy(event, me);
    QCOMPARE(meeting ? meeting->meeting.joinURL.toString(QUrl::FullyEncoded) : QString(), joinURL);
    QCOMPARE(meeting ? meeting->meeting.provider.name : QString(), provider);
    const auto copy = EventDecoding::eventCopy(event, berlin, me, {});
    QCOMPARE(copy->event.joinURL ? copy->event.joinURL->toString(QUrl::FullyEncoded) : QString(), joinURL);
}

void DecodingTest::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed") << "A&amp;B<br>line 2</p><p>x</p>" << "A&B\nline 2\nx";
    QTest::newRow("upper case tags") << "a<BR/>b</DIV>c</Li>d</H2>e" << "a\nb\nc\nd\ne";
    QTest::newRow("long runs shrink") << "one<br><br><br><br><br><br>two" << "one\n\ntwo";
    QTest::newRow("ends vanish") << "<br>mid<br />" << "mid";
    QTest::newRow("entities") << "&lt;b&gt; &quot;q&quot; it&#39;s&nbsp;x" << "<b> \"q\" it's x";
    QTest::newRow("amp decoded last") << "&amp;lt;" << "&lt;";
    QTest::newRow("other entities kept") << "&copy; &#x27;" << "&copy; &#x27;";
}

void DecodingTest::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(EventDecoding::plainText(html), text);
}

void DecodingTest::identityAndTimes()
{
    const auto weekly = [](const char *start) {
        return QJsonObject{{"iCalUID", "rec@google.com"},
                           {"summary", "Sync"},
                           {"hangoutLink", "https://meet.google.com/a"},
                           {"start", QJsonObject{{"dateTime", start}}},
                           {"end", QJsonObject{{"dateTime", "2030-01-01T00:00:00Z"}}}};
    };
    const auto first = EventDecoding::meetingCopy(weekly("2025-03-03T10:00:00+01:00"), me);
    const auto next = EventDecoding::meetingCopy(weekly("2025-03-10T10:00:00+01:00"), me);
    QVERIFY(first && next);
    QCOMPARE(first->meeting.id, QStringLiteral("rec@google.com|1740992400"));
    QCOMPARE(next->meeting.id, QStringLiteral("rec@google.com|") + QString::number(1740992400 + 7 * 86400));
    QCOMPARE(first->meeting.start, utc("2025-03-03T09:00:00Z"));
    // The same event seen by another account has the same id.
    QCOMPARE(EventDecoding::meetingCopy(weekly("2025-03-03T10:00:00+01:00"), "other@x.y")->meeting.id,
             first->meeting.id);
}

void DecodingTest::allDayDates_data()
{
    QTest::addColumn<QString>("startDate");
    QTest::addColumn<QString>("endDate");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("winter") << "2025-03-03" << "2025-03-04" << utc("2025-03-02T23:00:00Z") << utc("2025-03-03T23:00:00Z");
    // The day summer time begins has 23 hours.
    QTest::newRow("spring forward") << "2025-03-30" << "2025-03-31" << utc("2025-03-29T23:00:00Z")
                                    << utc("2025-03-30T22:00:00Z");
    QTest::newRow("fall back") << "2025-10-26" << "2025-10-27" << utc("2025-10-25T22:00:00Z")
                               << utc("2025-10-26T23:00:00Z");
}

void DecodingTest::allDayDates()
{
    QFETCH(QString, startDate);
    QFETCH(QString, endDate);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QJsonObject event{{"iCalUID", "day"},
                      {"start", QJsonObject{{"date", startDate}}},
                      {"end", QJsonObject{{"date", endDate}}}};
    const auto copy = EventDecoding::eventCopy(event, berlin, me, {});
    QVERIFY(copy);
    QVERIFY(copy->event.isAllDay);
    QCOMPARE(copy->event.start, start);
    QCOMPARE(copy->event.end, end);
    QCOMPARE(copy->event.id, "day|" + QString::number(start.toSecsSinceEpoch()));
    QVERIFY(!EventDecoding::meetingCopy(event, me)); // all-day events are never meetings
}

void DecodingTest::mixedTimesNeedDatesOnBothEnds()
{
    const auto withEnd = [](const char *end) {
        return json(QByteArray(R"({"iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z","date":"2025-03-03"},"end":)")
                    + end + "}");
    };
    QVERIFY(EventDecoding::eventCopy(withEnd(R"({"date":"2025-03-04"})"), berlin, me, {})->event.isAllDay);
    QVERIFY(!EventDecoding::eventCopy(withEnd(R"({"timeZone":"x"})"), berlin, me, {}));
    QVERIFY(!EventDecoding::eventCopy(withEnd(R"({"dateTime":"2025-03-03T09:00:00.000Z"})"), berlin, me, {}));
}

void DecodingTest::copies_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("isMeeting");
    QTest::addColumn<bool>("isEvent");
    QTest::addColumn<QString>("title"); // of the meeting when there is one, else of the event
    QTest::addColumn<QString>("joinURL"); // empty: none
    QTest::addColumn<QString>("myStatus"); // "-" for none
    QTest::addColumn<bool>("organizerIsMe");
    const QByteArray times = R"("iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z"},"end":{"dateTime":"2025-03-03T10:00:00Z"})";
    const auto row = [&](const char *name, const QByteArray &rest, bool meeting, bool event, const char *title,
                         const char *join, const char *status, bool organizer) {
        QTest::newRow(name) << "{" + times + rest + "}" << meeting << event << title << join << status << organizer;
    };
    row("no join link", R"(,"summary":"Plan")", false, true, "Plan", "", "-", false);
    row("hangout link wins", R"(,"hangoutLink":"https://meet.google.com/h","conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"https://zoom.us/j/1"}]})",
        true, true, "Meeting", "https://meet.google.com/h?authuser=me@example.com", "-", false);
    row("video entry point", R"(,"conferenceData":{"entryPoints":[{"entryPointType":"phone","uri":"tel:1"},{"entryPointType":"video","uri":"https://acme.webex.com/m"}]})",
        true, true, "Meeting", "https://acme.webex.com/m", "-", false);
    row("first video entry without uri", R"(,"conferenceData":{"entryPoints":[{"entryPointType":"video"},{"entryPointType":"video","uri":"https://zoom.us/j/2"}]})",
        false, true, "Event", "", "-", false);
    row("zoom in description", R"(,"conferenceData":{"entryPoints":[{"entryPointType":"more","uri":"https://x.y"}]},"description":"Join <a href=\"https://zoom.us/j/77\">here</a>")",
        true, true, "Meeting", "https://zoom.us/j/77", "-", false);
    row("location before description", R"(,"location":"https://teams.live.com/meet/1","description":"https://zoom.us/j/3")",
        true, true, "Meeting", "https://teams.live.com/meet/1", "-", false);
    row("other site only", R"(,"description":"https://example.com/agenda")", false, true, "Event", "", "-", false);
    row("unknown video service", R"(,"conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"https://video.example.com/r"}]})",
        true, true, "Meeting", "https://video.example.com/r", "-", false);
    row("app scheme link is no join link", R"(,"hangoutLink":"zoommtg://zoom.us/join?confno=1")", false, true, "Event", "", "-", false);
    row("script link is no join link", R"J(,"conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"javascript:alert(1)"}]},"location":"https://zoom.us/j/5")J",
        true, true, "Meeting", "https://zoom.us/j/5", "-", false);
    row("declined", R"(,"hangoutLink":"https://meet.google.com/h","attendees":[{"email":"a","responseStatus":"accepted"},{"self":true,"responseStatus":"declined"}])",
        false, false, "", "", "-", false);
    row("not answered", R"(,"hangoutLink":"https://meet.google.com/h","attendees":[{"self":true,"responseStatus":"needsAction"},{"self":true,"responseStatus":"declined"}])",
        true, true, "Meeting", "https://meet.google.com/h?authuser=me@example.com", "needsAction", false);
    row("organizer", R"(,"summary":"","organizer":{"self":true},"attendees":[{"self":true}])", false, true, "", "", "-", true);
    row("cancelled", R"(,"status":"cancelled","hangoutLink":"https://meet.google.com/h")", false, false, "", "", "-", false);
    row("no uid", R"(,"iCalUID":5)", false, false, "", "", "-", false);
}

void DecodingTest::copies()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, isMeeting);
    QFETCH(bool, isEvent);
    QFETCH(QString, title);
    QFETCH(QString, joinURL);
    QFETCH(QString, myStatus);
    QFETCH(bool, organizerIsMe);
    const QJsonObject event = json(object.constData());
    const auto meeting = EventDecoding::meetingCopy(event, me);
    const auto copy = EventDecoding::eventCopy(event, berlin, me, {});
    QCOMPARE(bool(meeting), isMeeting);
    QCOMPARE(bool(copy), isEvent);
    const std::optional<QString> status = myStatus == "-" ? std::nullopt : std::optional<QString>(myStatus);
    if (meeting) {
        QCOMPARE(meeting->meeting.title, title);
        QCOMPARE(meeting->meeting.joinURL.toString(QUrl::FullyEncoded), joinURL);
        QCOMPARE(meeting->myStatus, status);
        QCOMPARE(meeting->meeting.accountEmail, me);
        const auto expected = MeetingLinks::provider(joinURL).value_or(MeetingLinks::defaultProvider());
        QCOMPARE(meeting->meeting.provider, expected);
    }
    if (copy) {
        if (!meeting)
            QCOMPARE(copy->event.title, title);
        QCOMPARE(copy->event.joinURL ? copy->event.joinURL->toString(QUrl::FullyEncoded) : QString(), joinURL);
        QCOMPARE(copy->myStatus, status);
        QCOMPARE(copy->organizerIsMe, organizerIsMe);
    }
}

void DecodingTest::unknownServiceGetsTheDefaultProvider()
{
    const auto meeting = EventDecoding::meetingCopy(
        json(R"({"iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z"},"end":{"dateTime":"2025-03-03T10:00:00Z"},)"
             R"("conferenceData":{"entryPoints":[{"entryPointType":"video","uri":"https://video.example.com/r"}]}})"),
        me);
    QCOMPARE(meeting->meeting.provider, MeetingLinks::defaultProvider());
    const auto untitled = EventDecoding::eventCopy(
        json(R"({"iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z"},"end":{"dateTime":"2025-03-03T10:00:00Z"}})"),
        berlin, me, {});
    QCOMPARE(untitled->event.title, QStringLiteral("Event"));
}

void DecodingTest::eventFields_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("location");
    QTest::addColumn<qint64>("color"); // -1: none
    QTest::addColumn<QString>("notes");
    QTest::newRow("room") << QByteArray(R"("location":"  Room 4\n "})") << "Room 4" << qint64(-1) << "";
    QTest::newRow("link location") << QByteArray(R"("location":"https://zoom.us/j/1"})") << "" << qint64(-1) << "";
    QTest::newRow("colour 11") << QByteArray(R"("colorId":"11"})") << "" << qint64(0xD50000) << "";
    QTest::newRow("colour +3") << QByteArray(R"("colorId":"+3"})") << "" << qint64(0x8E24AA) << "";
    QTest::newRow("colour 0") << QByteArray(R"("colorId":"0"})") << "" << qint64(-1) << "";
    QTest::newRow("colour 12") << QByteArray(R"("colorId":"12"})") << "" << qint64(-1) << "";
    QTest::newRow("colour abc") << QByteArray(R"("colorId":"abc"})") << "" << qint64(-1) << "";
    QTest::newRow("colour 5, line feed") << QByteArray(R"("colorId":"5\n"})") << "" << qint64(-1) << "";
    QTest::newRow("colour number") << QByteArray(R"("colorId":5})") << "" << qint64(-1) << "";
    QTest::newRow("label") << QByteArray(R"("eventLabelId":"L1","colorId":"1"})") << "" << qint64(0x123456) << "";
    QTest::newRow("unknown label") << QByteArray(R"("eventLabelId":"L9","colorId":"2"})") << "" << qint64(0x33B679) << "";
    QTest::newRow("notes") << QByteArray(R"("description":"<p>Hi</p><p>there</p>"})") << "" << qint64(-1) << "Hi\nthere";
}

void DecodingTest::eventFields()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, location);
    QFETCH(qint64, color);
    QFETCH(QString, notes);
    const QByteArray text = R"({"iCalUID":"u","start":{"dateTime":"2025-03-03T09:00:00Z"},"end":{"dateTime":"2025-03-03T10:00:00Z"},)" + extra;
    const auto copy = EventDecoding::eventCopy(json(text.constData()), berlin, me, {{"L1", 0x123456}});
    QVERIFY(copy);
    QCOMPARE(copy->event.location, location);
    QCOMPARE(copy->event.color.value_or(-1), color);
    QCOMPARE(copy->event.notes, notes);
}

QTEST_GUILESS_MAIN(DecodingTest)
#include "DecodingTest.moc"
