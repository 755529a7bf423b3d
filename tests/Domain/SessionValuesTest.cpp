#include "Domain/SessionValues.h"

#include <QTest>

#include <cmath>
#include <cstdlib>
#include <ctime>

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
