#include "Domain/ActivityValues.h"
#include "Domain/CalendarValues.h"

#include <QSet>
#include <QTimeZone>
#include <QTest>

namespace {
const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

CalendarEvent eventFrom(const QString &account)
{
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    return CalendarEvent{eventIdentity(QStringLiteral("abc@google.com"), start),
                         QStringLiteral("Standup"),
                         start,
                         start.addSecs(900),
                         false,
                         QUrl(QStringLiteral("https://meet.example.com/abc")),
                         account,
                         QString(),
                         QString(),
                         std::nullopt};
}
}

class CalendarValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventIdentity_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30.9 s after 1970") << kEpoch.addMSecs(30900) << "uid-1|30";
        QTest::newRow("30.9 s before 1970") << kEpoch.addMSecs(-30900) << "uid-1|-30";
        QTest::newRow("half a second before 1970") << kEpoch.addMSecs(-500) << "uid-1|0";
        QTest::newRow("epoch") << kEpoch << "uid-1|0";
        QTest::newRow("2026 in another zone")
            << QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 999), QTimeZone("Europe/Berlin")) << "uid-1|1772442000";
    }
    void eventIdentity()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, expected);
        QCOMPARE(::eventIdentity(QStringLiteral("uid-1"), start), expected);
    }

    void copiesFromTwoAccountsShareIdentityButDiffer()
    {
        const CalendarEvent a = eventFrom(QStringLiteral("a@example.com"));
        const CalendarEvent b = eventFrom(QStringLiteral("b@example.com"));
        QCOMPARE(a.id, b.id);
        QVERIFY(a != b);
        QCOMPARE(QSet<CalendarEvent>({a, b, eventFrom(QStringLiteral("a@example.com"))}).size(), 2);

        CalendarEvent noLink = a;
        noLink.joinURL.reset();
        QVERIFY(noLink != a);
        CalendarEvent coloured = a;
        coloured.color = 0;
        QVERIFY(coloured != a); // colour 0 (black) is a colour, unlike none
    }

    void absentDiffersFromPresent()
    {
        const ActivityInterval interval{std::nullopt, QStringLiteral("org.kde.kate"), QStringLiteral("Kate"), false,
                                        kEpoch, kEpoch.addSecs(60)};
        ActivityInterval withSession = interval;
        withSession.sessionID = QUuid::createUuid();
        QVERIFY(interval != withSession);
        QCOMPARE(QSet<ActivityInterval>({interval, withSession, interval}).size(), 2);

        const ConnectedDevice device{QStringLiteral("Buds"), QStringLiteral("headphones"), std::nullopt, std::nullopt};
        ConnectedDevice charged = device;
        charged.battery = 80;
        QVERIFY(device != charged);
    }

    void meetingComparesProviderFieldByField()
    {
        const MeetingProvider provider{QStringLiteral("Video call"), QStringLiteral("video.fill"),
                                       QStringLiteral("#FF9F0A")};
        const Meeting a{QStringLiteral("uid|1"), QStringLiteral("Sync"), kEpoch, kEpoch.addSecs(60),
                        QUrl(QStringLiteral("https://meet.example.com/x")), provider, QStringLiteral("a@example.com")};
        Meeting b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.provider.colorHex = QStringLiteral("#FF9F0B");
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(CalendarValuesTest)
#include "CalendarValuesTest.moc"
