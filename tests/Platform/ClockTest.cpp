#include "Platform/Clock.h"
#include "Support/ManualClock.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

namespace {
QCoro::Task<> sleepThenRecord(Clock &clock, double seconds, QList<QDateTime> &log)
{
    co_await clock.sleep(seconds);
    log.append(clock.now());
}
}

class ClockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void manualClockRunsDueWorkInOrder()
    {
        ManualClock clock;
        const QDateTime t0 = clock.now();
        QStringList ran;
        auto b = clock.after(2, [&] { ran << QStringLiteral("b@%1").arg(t0.secsTo(clock.now())); });
        auto a = clock.after(1, [&] {
            ran << QStringLiteral("a@%1").arg(t0.secsTo(clock.now()));
            // Work scheduled by due work runs in the same advance when it falls due.
            static ClockTimer nested;
            nested = clock.after(0.5, [&] { ran << QStringLiteral("n@%1").arg(t0.msecsTo(clock.now())); });
        });
        auto cancelled = clock.after(1.5, [&] { ran << QStringLiteral("cancelled"); });
        cancelled.cancel();
        clock.advance(3);
        QCOMPARE(ran, (QStringList{"a@1", "n@1500", "b@2"}));
        QCOMPARE(clock.now(), t0.addSecs(3));
        QCOMPARE(clock.pending(), 0);
    }

    void droppingTheHandleCancels()
    {
        ManualClock clock;
        bool ran = false;
        {
            auto t = clock.after(1, [&] { ran = true; });
        }
        clock.advance(5);
        QVERIFY(!ran);
    }

    void sleepResumesOnVirtualTime()
    {
        ManualClock clock;
        QList<QDateTime> log;
        sleepThenRecord(clock, 300, log);
        clock.advance(299);
        QVERIFY(log.isEmpty());
        clock.advance(1);
        QCOMPARE(log, (QList<QDateTime>{clock.now()}));
    }

    void systemClockFiresAndCancels()
    {
        SystemClock clock;
        bool fired = false, cancelledFired = false;
        auto t = clock.after(0.01, [&] { fired = true; });
        auto c = clock.after(0.01, [&] { cancelledFired = true; });
        c.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
        QTest::qWait(30);
        QVERIFY(!cancelledFired);
        QCOMPARE(clock.now().timeSpec(), Qt::UTC);
    }

    void systemClockSleep()
    {
        SystemClock clock;
        QList<QDateTime> log;
        QElapsedTimer timer;
        timer.start();
        sleepThenRecord(clock, 0.05, log);
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 1, 2000);
        QVERIFY(timer.elapsed() >= 45);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "ClockTest.moc"
