// The calendar card and the meeting alert on the real Google calendar service, fed by the
// loopback Google fake.
#include "../GoogleCalendar/ServiceFixture.h"

#include "CalendarFeature/CalendarView.h"
#include "CalendarFeature/DayTimeline.h"
#include "MeetingFeature/MeetingAlert.h"
#include "MeetingFeature/MeetingCard.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTest>

class CalendarEndToEndTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QCoreApplication::processEvents(); } // the finished meeting stream ends its reader
    void syncedMeetingIsShownAnnouncedAndJoined()
    {
        const QString account = QStringLiteral("x@example.com");
        ServiceFixture f; // 2025-03-10 12:00 UTC, the service reckons in Europe/Berlin
        f.storeAccounts({account});
        const QJsonObject planning = ServiceFixture::meeting("m1", "2025-03-10T12:30:00Z", "Planning");
        f.meetingItems[account] = QJsonArray{planning};
        f.monthItems[account] = QJsonArray{planning, ServiceFixture::allDay("d1", "2025-03-10", "2025-03-11", "Offsite")};
        f.start();

        QList<QUrl> opened;
        const UrlOpener open = [&](const QUrl &url) {
            opened << url;
            return true;
        };
        MeetingAlert alert({f.clock, f.defaults, open});
        watchMeetings(*f.service, alert);
        QVERIFY(f.finishPass());

        CalendarView view({*f.service, f.clock, [] {}, [] { return false; }, open,
                           CalendarSystem(QTimeZone("Europe/Berlin"), QLocale("en_GB"))});
        view.resize(800, 344);
        view.show();

        // The day timeline shows the synced meeting; the all-day event stays off it.
        QStringList titles;
        for (const CalendarEvent &e : view.timeline()->events())
            titles << e.title;
        QCOMPARE(titles, QStringList{"Planning"});
        QVERIFY(view.timeline()->blockRect(view.timeline()->events().first().id).isValid());

        // The alert sleeps until a minute before the start, then rises.
        QVERIFY(ServiceFixture::waitUntil([&] { return alert.nextWake().has_value(); }));
        QCOMPARE(*alert.nextWake(), ServiceFixture::utc("2025-03-10T12:29:00Z"));
        QVERIFY(!alert.current());
        f.clock.advanceTo(ServiceFixture::utc("2025-03-10T12:28:59Z"));
        QVERIFY(!alert.current());
        f.clock.advanceTo(ServiceFixture::utc("2025-03-10T12:29:00Z"));
        QVERIFY(alert.current());
        QCOMPARE(alert.current()->title, QString("Planning"));

        // The timeline's own Join opens the link and changes nothing else.
        const QUrl link("https://meet.google.com/abc-defg-hij?authuser=" + account);
        QAbstractButton *timelineJoin = view.timeline()->joinButton(alert.current()->id);
        QVERIFY(timelineJoin);
        QTest::mouseClick(timelineJoin, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{link});
        QVERIFY(alert.current());

        // Join on the card hands the https link to the opener and dismisses the meeting.
        MeetingCard card(alert, f.clock);
        QCOMPARE(card.timeLine(), QString("Starts in 1 min"));
        QTest::mouseClick(card.joinButton(), Qt::LeftButton);
        QCOMPARE(opened, (QList<QUrl>{link, link}));
        QVERIFY(!alert.current());
    }
};

QTEST_MAIN(CalendarEndToEndTest)
#include "CalendarEndToEndTest.moc"
