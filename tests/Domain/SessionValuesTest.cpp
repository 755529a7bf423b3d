#include "Domain/SessionValues.h"
#include "Domain/TimeMath.h"

#include <QTest>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using OptD = std::optional<double>;
Q_DECLARE_METATYPE(OptD)

namespace {
const QDateTime kNow(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

QDateTime at(double secondsFromNow)
{
    return kNow.addMSecs(qint64(secondsFromNow * 1000));
}

SessionRecord record(double startOffset, std::optional<double> plan, double pausedTotal = 0,
                     std::optional<double> pausedAtOffset = {}, std::optional<double> endOffset = {})
{
    SessionRecord r;
    r.id = QUuid::createUuid();
    r.name = QStringLiteral("Session");
    r.plannedDuration = plan;
    r.start = at(startOffset);
    r.pausedTotal = pausedTotal;
    if (pausedAtOffset)
        r.pausedAt = at(*pausedAtOffset);
    if (endOffset)
        r.end = at(*endOffset);
    return r;
}
}

class SessionValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arithmetic_data()
    {
        QTest::addColumn<SessionRecord>("rec");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<OptD>("remaining");
        QTest::addColumn<OptD>("progress");

        QTest::newRow("running, paused time subtracted") << record(-90, 600.0, 30) << 60.0 << OptD(540) << OptD(0.1);
        QTest::newRow("paused stands still") << record(-1000, 100.0, 0, -960) << 40.0 << OptD(60) << OptD(0.4);
        QTest::newRow("ended measures to end, not pausedAt") << record(-100, 200.0, 0, -80, -50) << 50.0 << OptD(150) << OptD(0.25);
        QTest::newRow("future start") << record(+100, 300.0) << 0.0 << OptD(300) << OptD(0);
        QTest::newRow("paused total exceeds run") << record(-10, 300.0, 50) << 0.0 << OptD(300) << OptD(0);
        QTest::newRow("no plan") << record(-10, std::nullopt) << 10.0 << OptD() << OptD();
        QTest::newRow("plan 0") << record(-10, 0.0) << 10.0 << OptD(0) << OptD();
        QTest::newRow("negative plan") << record(-10, -5.0) << 10.0 << OptD(0) << OptD();
        QTest::newRow("NaN plan") << record(-10, std::nan("")) << 10.0 << OptD(0) << OptD();
        QTest::newRow("past plan") << record(-700, 600.0) << 700.0 << OptD(0) << OptD(1.0);
        QTest::newRow("NaN paused total") << record(-10, 100.0, std::nan("")) << 0.0 << OptD(100) << OptD(0);
    }
    void arithmetic()
    {
        QFETCH(SessionRecord, rec);
        QFETCH(double, elapsed);
        QFETCH(OptD, remaining);
        QFETCH(OptD, progress);
        QCOMPARE(rec.elapsed(kNow), elapsed);
        // NaN plans give a NaN-free 0 remaining only when the comparison fails; compare presence first.
        QCOMPARE(rec.remaining(kNow).has_value(), remaining.has_value());
        if (remaining) {
            const double got = *rec.remaining(kNow);
            QVERIFY2(got == *remaining || (std::isnan(*rec.plannedDuration) && got == 0),
                     qPrintable(QString::number(got)));
        }
        QCOMPARE(rec.progress(kNow), progress);
    }

    void defaultNameIgnoresLocaleAndUsesLocalZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utc morning") << QByteArray("UTC") << QDateTime(QDate(2026, 1, 5), QTime(9, 5), Qt::UTC) << "Session 09:05";
        QTest::newRow("utc evening") << QByteArray("UTC") << QDateTime(QDate(2026, 1, 5), QTime(21, 5, 59), Qt::UTC) << "Session 21:05";
        QTest::newRow("new york") << QByteArray("America/New_York") << QDateTime(QDate(2026, 1, 5), QTime(14, 5), Qt::UTC) << "Session 09:05";
        QTest::newRow("kolkata half hour") << QByteArray("Asia/Kolkata") << QDateTime(QDate(2026, 1, 5), QTime(3, 35), Qt::UTC) << "Session 09:05";
    }
    void defaultNameIgnoresLocaleAndUsesLocalZone()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        const QByteArray oldTz = qgetenv("TZ");
        const QLocale oldLocale;
        qputenv("TZ", tz);
        tzset();
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // non-Latin digits, 12-hour clock
        QCOMPARE(SessionNaming::defaultName(date), expected);
        QLocale::setDefault(oldLocale);
        qputenv("TZ", oldTz);
        tzset();
    }

    // Time points run from the first instant of year 1 to the last millisecond of year 9999; a
    // sum that leaves them, or is not a number, gives an invalid time point.
    void addSecondsStaysWithinRepresentableDates_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime none;
        const QDateTime firstInstant(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime lastSecond(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
        QTest::newRow("ordinary") << kNow << 1500.25 << kNow.addMSecs(1'500'250);
        QTest::newRow("back to the first instant of year 1") << firstInstant.addSecs(1) << -1.0 << firstInstant;
        QTest::newRow("a millisecond before year 1") << firstInstant << -0.001 << none;
        QTest::newRow("last millisecond of year 9999") << lastSecond << 0.999 << lastSecond.addMSecs(999);
        QTest::newRow("year 10000") << lastSecond << 1.0 << none;
        QTest::newRow("huge negative") << kNow << -1e17 << none;
        QTest::newRow("huge positive") << kNow << 1e17 << none;
        QTest::newRow("beyond 64-bit milliseconds") << kNow << -1e300 << none;
        QTest::newRow("not a number") << kNow << std::nan("") << none;
        QTest::newRow("infinity") << kNow << std::numeric_limits<double>::infinity() << none;
        QTest::newRow("invalid start") << none << 1.0 << none;
        QTest::newRow("start outside the dates")
            << QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC) << 0.0 << none;
    }
    void addSecondsStaysWithinRepresentableDates()
    {
        QFETCH(QDateTime, from);
        QFETCH(double, seconds);
        QFETCH(QDateTime, expected);
        const QDateTime sum = TimeMath::addSeconds(from, seconds);
        QCOMPARE(sum.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(sum, expected);
    }

    void secondsBetweenFarApartTimePoints()
    {
        // Time points read from a damaged store can lie further apart than 64-bit milliseconds
        // reach; the difference is still right in sign and size.
        const qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
        const QDateTime a = QDateTime::fromMSecsSinceEpoch(lowest, Qt::UTC);
        const QDateTime b = QDateTime::fromMSecsSinceEpoch(highest, Qt::UTC);
        QCOMPARE(TimeMath::secondsBetween(a, b), (double(highest) - double(lowest)) / 1000);
        QCOMPARE(TimeMath::secondsBetween(b, a), (double(lowest) - double(highest)) / 1000);
        QCOMPARE(TimeMath::secondsBetween(kNow, kNow.addMSecs(-1500)), -1.5);
        SessionRecord damaged = record(0, 60.0);
        damaged.start = a;
        damaged.end = b;
        QCOMPARE(damaged.remaining(kNow), OptD(0));
        QCOMPARE(damaged.progress(kNow), OptD(1.0));
    }

    void equalityAndHashCoverEveryField()
    {
        SessionRecord a = record(-10, 60.0);
        SessionRecord b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.output = QStringLiteral("notes");
        QVERIFY(a != b);
        QVERIFY(SessionState(SessionRunning{a}) != SessionState(SessionRunning{b}));
        QVERIFY(SessionState(SessionIdle{}) == SessionState(SessionIdle{}));
        QVERIFY(SessionState(SessionIdle{}) != SessionState(SessionRunning{a}));
    }
};

QTEST_GUILESS_MAIN(SessionValuesTest)
#include "SessionValuesTest.moc"
