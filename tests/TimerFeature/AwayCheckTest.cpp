#include "TimerTestSupport.h"

#include <QSignalSpy>


class AwayCheckTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noSessionSchedulesNothingAndNeverAsks()
    {
        AwayFixture f;
        QVERIFY(!f.check->isPolling());
        QCOMPARE(f.clock.pending(), 0);
        f.clock.advance(3600); // idle for an hour without a session
        f.input();
        f.clock.advance(60);
        QCOMPARE(f.check->away(), std::nullopt);
        QCOMPARE(f.clock.pending(), 0);

        f.startSession(1500);
        QVERIFY(f.check->isPolling());
        f.sessions().stop();
        QVERIFY(!f.check->isPolling());
        QCOMPARE(f.clock.pending(), 0); // nothing left behind once the session ends
    }

    void comingBackAsksWithTheLongestReadingAndClosesAfterTwentySeconds()
    {
        AwayFixture f;
        f.startSession(std::nullopt);
        QSignalSpy awayChanged(f.check.get(), &AwayCheck::awayChanged);
        f.awayStretch(100, 602);
        // Polls every 5 s from the start: the last one while away read 600 s of the 602.
        QCOMPARE(f.check->away(), OptD(600));
        QCOMPARE(f.check->lastAway(), OptD(600));
        QCOMPARE(awayChanged.size(), 1);
        f.clock.advance(AwayCheck::questionTime - 0.1);
        QCOMPARE(f.check->away(), OptD(600));
        f.clock.advance(0.1);
        QCOMPARE(f.check->away(), std::nullopt);
        QCOMPARE(f.check->lastAway(), OptD(600)); // the closing card keeps its text
        QCOMPARE(f.pausedTotal(), 0.0);
    }

    void justUnderTheThresholdIsOrdinaryActivity()
    {
        AwayFixture f;
        f.startSession(std::nullopt);
        f.awayStretch(400, 299);
        QCOMPARE(f.check->away(), std::nullopt);
        f.awayStretch(400, 300); // read at exactly 300
        QCOMPARE(f.check->away(), OptD(300));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("addedPause");
        QTest::newRow("No adds the exact seconds") << "no" << 600.0;
        QTest::newRow("Yes adds nothing") << "yes" << 0.0;
        QTest::newRow("answer(true) adds nothing") << "active" << 0.0;
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(double, addedPause);
        AwayFixture f;
        f.startSession(3000);
        f.awayStretch(100, 602);
        QCOMPARE(f.check->away(), OptD(600));
        if (answer == "no")
            f.check->answer(false);
        else if (answer == "yes")
            f.check->dismiss();
        else
            f.check->answer(true);
        QCOMPARE(f.check->away(), std::nullopt);
        QCOMPARE(f.pausedTotal(), addedPause);
        // The answered question's close task is gone: a later question is not cut short by it.
        QVERIFY(f.check->isPolling());
        f.check->answer(false); // with no question open, No adds nothing
        QCOMPARE(f.pausedTotal(), addedPause);
    }

    void noStretchBeginsWithinFiveMinutesOfStartOrWake()
    {
        AwayFixture f;
        f.lastInput = f.clock.now().addSecs(-10000); // the desktop says: idle for hours
        f.startSession(std::nullopt);
        f.clock.advance(295);
        f.input();
        f.clock.advance(5);
        QCOMPARE(f.check->away(), std::nullopt); // idle counts at most from the check's creation

        // Sleep while away: the stretch is dropped; after the wake idle counts from the wake.
        f.clock.advance(100);
        f.lastInput = f.clock.now().addSecs(-1000);
        f.clock.advance(400); // away for a while
        f.sleep.sleep();
        f.clock.set(f.clock.now().addSecs(3600));
        f.sleep.wake();
        f.clock.advance(200);
        f.input();
        f.clock.advance(10);
        QCOMPARE(f.check->lastAway(), std::nullopt); // never asked, not even briefly
    }

    void endingThePauseOrTheSessionClosesTheQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("pause") << "pause";
        QTest::newRow("stop") << "stop";
        QTest::newRow("discard") << "discard";
    }
    void endingThePauseOrTheSessionClosesTheQuestion()
    {
        QFETCH(QString, action);
        AwayFixture f;
        f.startSession(std::nullopt);
        f.awayStretch(100, 602);
        QVERIFY(f.check->away());
        if (action == "pause")
            f.sessions().pause();
        else if (action == "stop")
            f.sessions().stop();
        else
            f.sessions().discard();
        QCOMPARE(f.check->away(), std::nullopt);
        QVERIFY(!f.check->isPolling());
        f.check->answer(false);
        QCOMPARE(f.pausedTotal(), action == "pause" ? 0.0 : -1.0); // nothing added anywhere
    }

    void aPausedSessionIsNotWatchedUntilItResumes()
    {
        AwayFixture f;
        f.startSession(std::nullopt);
        f.clock.advance(100);
        f.sessions().pause();
        QVERIFY(!f.check->isPolling());
        f.clock.advance(1000); // away while paused: not a stretch
        f.input();             // the click on Resume
        f.sessions().resume();
        f.pollOrigin = f.clock.now();
        QVERIFY(f.check->isPolling());
        f.clock.advance(10);
        QCOMPARE(f.check->lastAway(), std::nullopt);
    }

    void aSecondReturnGetsAFreshTwentySeconds()
    {
        AwayFixture f;
        f.startSession(std::nullopt);
        f.awayStretch(100, 602);
        QCOMPARE(f.check->away(), OptD(600));
        // Gone again before answering (310 s idle as the desktop tells it), back at the next poll.
        f.clock.advance(2);
        f.lastInput = f.clock.now().addSecs(-310);
        f.nextPoll();
        f.input();
        f.nextPoll(); // 10 s after the first question opened
        const OptD second = f.check->away();
        QCOMPARE(second, OptD(313));
        QCOMPARE(f.check->lastAway(), second);
        f.clock.advance(AwayCheck::questionTime - 1); // past the first question's close
        QCOMPARE(f.check->away(), second);
        f.clock.advance(1);
        QCOMPARE(f.check->away(), std::nullopt);
    }

    void anUnknownIdleTimeNeverAsks()
    {
        AwayFixture f;
        f.idleKnown = false;
        f.startSession(std::nullopt);
        f.awayStretch(100, 602);
        QCOMPARE(f.check->away(), std::nullopt);
        QVERIFY(f.check->isPolling());
    }
};

QTEST_GUILESS_MAIN(AwayCheckTest)
#include "AwayCheckTest.moc"
