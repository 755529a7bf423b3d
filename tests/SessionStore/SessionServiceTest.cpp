#include "StoreTestSupport.h"

#include <QSignalSpy>

#include <cmath>

using OptD = std::optional<double>;
Q_DECLARE_METATYPE(OptD)

namespace {
SessionDraft planned(std::optional<double> plan)
{
    return SessionDraft{std::nullopt, std::nullopt, std::nullopt, plan};
}

SessionRecord running(StoredSessionService &s)
{
    const SessionState state = s.state();
    const SessionRecord *r = runningRecord(state);
    return r ? *r : SessionRecord{};
}

bool isIdle(StoredSessionService &s)
{
    return std::holds_alternative<SessionIdle>(s.state());
}

// Every finished record a stream has received so far.
QList<SessionRecord> drain(AsyncStream<SessionRecord> &stream)
{
    QList<SessionRecord> out;
    while (auto r = stream.tryNext())
        out.append(*r);
    return out;
}
}

class SessionServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Script: "p" pause, "r" resume, "+N" add N paused seconds, "@N" jump to start + N seconds
    // without running the clock, then stop.
    void stopEndsAtNowOrAtThePlannedEnd_data()
    {
        QTest::addColumn<OptD>("plan");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<double>("expectedEnd");
        QTest::addColumn<double>("expectedPaused");

        QTest::newRow("plan not used up: ends now") << OptD(1500) << QStringList{"@600"} << 600.0 << 0.0;
        QTest::newRow("plan used up: ends at start + plan") << OptD(1500) << QStringList{"@2000"} << 1500.0 << 0.0;
        QTest::newRow("open-ended: ends now") << OptD() << QStringList{"@5000"} << 5000.0 << 0.0;
        QTest::newRow("stopped while paused: open pause counted before the cap")
            << OptD(100) << QStringList{"@150", "p", "@400"} << 350.0 << 250.0;
        QTest::newRow("pauses and added time move the cap")
            << OptD(100) << QStringList{"@50", "p", "@80", "r", "+20", "@1000"} << 150.0 << 50.0;
        QTest::newRow("negative added time is kept as given")
            << OptD(100) << QStringList{"+-30", "@1000"} << 70.0 << -30.0;
        QTest::newRow("a plan beyond any date: open-ended, ends now") << OptD(1e17) << QStringList{"@600"} << 600.0 << 0.0;
        // Added time that would put the planned end off the dates is refused.
        QTest::newRow("added time beyond any date is refused")
            << OptD(100) << QStringList{"+1e300", "@1000"} << 100.0 << 0.0;
        QTest::newRow("added time before any date is refused")
            << OptD(100) << QStringList{"+-1e17", "@1000"} << 100.0 << 0.0;
        QTest::newRow("open-ended: added time beyond any date is refused")
            << OptD() << QStringList{"+1e17", "+60", "@1000"} << 1000.0 << 60.0;
    }
    void stopEndsAtNowOrAtThePlannedEnd()
    {
        QFETCH(OptD, plan);
        QFETCH(QStringList, script);
        QFETCH(double, expectedEnd);
        QFETCH(double, expectedPaused);
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto finished = s.finishedSessions();
        s.start(planned(plan));
        for (const QString &step : script) {
            if (step == QLatin1String("p"))
                s.pause();
            else if (step == QLatin1String("r"))
                s.resume();
            else if (step.startsWith(QLatin1Char('+')))
                s.addPausedTime(step.mid(1).toDouble());
            else
                f.clock.set(f.at(step.mid(1).toDouble()));
        }
        s.stop();
        QVERIFY(isIdle(s));
        const auto records = drain(finished);
        QCOMPARE(records.size(), 1);
        const SessionRecord &r = records.front();
        QCOMPARE(r.end, std::optional<QDateTime>(f.at(expectedEnd)));
        QCOMPARE(r.pausedTotal, expectedPaused);
        QCOMPARE(r.pausedAt, std::nullopt);
        QCOMPARE(s.sessions(f.start), QList<SessionRecord>{r});
        QCOMPARE(f.clock.pending(), 0); // nothing keeps ticking once idle
    }

    void startTakesTheDraftTrimmed_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<OptD>("plan");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<std::optional<QString>>("expectedInput");
        QTest::addColumn<OptD>("expectedPlan");
        using S = std::optional<QString>;
        // The fixture's clock starts at 09:00 UTC, 10:00 in the tests' time zone.
        QTest::newRow("name and input trimmed") << S(QStringLiteral("  Deep work\n")) << S(QStringLiteral("\tdraft \n"))
                                                << OptD(1500) << QStringLiteral("Deep work") << S(QStringLiteral("draft"))
                                                << OptD(1500);
        QTest::newRow("blank name and input") << S(QStringLiteral(" \n ")) << S(QStringLiteral(" \r\n"))
                                              << OptD() << QStringLiteral("Session 10:00") << S() << OptD();
        QTest::newRow("no name") << S() << S() << OptD(0) << QStringLiteral("Session 10:00") << S() << OptD(0);
        QTest::newRow("a plan that is not a number runs open-ended")
            << S() << S() << OptD(std::nan("")) << QStringLiteral("Session 10:00") << S() << OptD();
        QTest::newRow("a plan ending after year 9999 runs open-ended")
            << S() << S() << OptD(1e17) << QStringLiteral("Session 10:00") << S() << OptD();
        QTest::newRow("a plan ending before year 1 runs open-ended")
            << S() << S() << OptD(-1e17) << QStringLiteral("Session 10:00") << S() << OptD();
        QTest::newRow("a negative plan that is still a date is kept")
            << S() << S() << OptD(-3600) << QStringLiteral("Session 10:00") << S() << OptD(-3600);
    }
    void startTakesTheDraftTrimmed()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, input);
        QFETCH(OptD, plan);
        QFETCH(QString, expectedName);
        QFETCH(std::optional<QString>, expectedInput);
        QFETCH(OptD, expectedPlan);
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        QSignalSpy changed(&s, &SessionService::stateChanged);
        const QUuid todo = QUuid::createUuid();
        s.start(SessionDraft{name, input, todo, plan});
        QCOMPARE(changed.count(), 1);
        const SessionRecord r = running(s);
        QCOMPARE(r.name, expectedName);
        QCOMPARE(r.input, expectedInput);
        QCOMPARE(r.plannedDuration, expectedPlan);
        QCOMPARE(r.todoID, std::optional<QUuid>(todo));
        QCOMPARE(r.start, f.start);
        QCOMPARE(r.output, std::nullopt);
        QCOMPARE(r.pausedTotal, 0.0);
        QCOMPARE(s.sessions(f.start), QList<SessionRecord>{r}); // saved as shown
    }

    void commandsThatDoNotFitDoNothing()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto finished = s.finishedSessions();
        QSignalSpy changed(&s, &SessionService::stateChanged);
        s.stop();
        s.pause();
        s.resume();
        s.addPausedTime(60);
        s.discard();
        QVERIFY(isIdle(s));
        QCOMPARE(changed.count(), 0);

        s.start(planned(600));
        const SessionRecord first = running(s);
        f.clock.set(f.at(10));
        s.start(planned(60)); // a start while one runs is ignored
        s.resume();           // not paused
        s.addPausedTime(std::nan(""));
        QCOMPARE(running(s), first);
        s.pause();
        const auto pausedAt = running(s).pausedAt;
        QCOMPARE(pausedAt, std::optional<QDateTime>(f.at(10)));
        f.clock.set(f.at(20));
        s.pause();             // already paused: keeps the first time
        s.addPausedTime(300);  // not while paused
        s.start(planned(60));  // not while paused either
        QCOMPARE(running(s).pausedAt, pausedAt);
        QCOMPARE(running(s).pausedTotal, 0.0);
        QCOMPARE(running(s).id, first.id);
        QCOMPARE(s.sessions(f.start).size(), 1);
        QCOMPARE(drain(finished).size(), 0);
    }

    void discardForgetsTheSession()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto finished = s.finishedSessions();
        s.start(planned(60));
        s.discard();
        QVERIFY(isIdle(s));
        QVERIFY(s.sessions(f.start).isEmpty());
        QCOMPARE(rowCount(f.database(), "SessionEntity"), 0);
        f.clock.advance(120);
        QCOMPARE(drain(finished).size(), 0);
        QCOMPARE(f.clock.pending(), 0);
    }

    void sessionsOfADayAreThoseStartedThatDay()
    {
        StoreFixture f;
        // 23:50 local time (UTC+1) on 1 March, running past midnight.
        f.clock.set(QDateTime(QDate(2026, 3, 1), QTime(22, 50), Qt::UTC));
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        s.start(planned(std::nullopt));
        f.clock.set(QDateTime(QDate(2026, 3, 2), QTime(6, 0), Qt::UTC));
        s.stop();
        s.start(planned(std::nullopt));
        f.clock.set(QDateTime(QDate(2026, 3, 2), QTime(6, 30), Qt::UTC));
        s.stop();
        s.start(planned(std::nullopt)); // still running
        const QDateTime march2 = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
        const auto day = s.sessions(march2);
        QCOMPARE(day.size(), 2);
        QVERIFY(day[0].start < day[1].start);
        QVERIFY(day[0].end.has_value());
        QCOMPARE(day[1].end, std::nullopt);
        QCOMPARE(s.sessions(march2.addDays(-1)).size(), 1);
        QVERIFY(s.sessions(QDateTime()).isEmpty());
    }

    void clockEndsAPlannedSessionAtItsPlannedEnd()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto first = s.finishedSessions();
        auto second = s.finishedSessions();
        s.start(planned(60));
        f.clock.advance(59.5);
        QVERIFY(!isIdle(s));
        f.clock.advance(1.0); // the first check after the plan ran out
        QVERIFY(isIdle(s));
        auto late = s.finishedSessions();
        const auto a = drain(first), b = drain(second);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b, a);
        QCOMPARE(a.front().end, std::optional<QDateTime>(f.at(60)));
        QCOMPARE(drain(late).size(), 0);
        QCOMPARE(f.clock.pending(), 0);
    }

    void clockWaitsWhilePausedAndCountsThePause()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto finished = s.finishedSessions();
        s.start(planned(60));
        f.clock.advance(30);
        s.pause();
        f.clock.advance(3600);
        QVERIFY(!isIdle(s));
        s.resume();
        f.clock.advance(29);
        QVERIFY(!isIdle(s));
        f.clock.advance(2);
        QVERIFY(isIdle(s));
        QCOMPARE(drain(finished).front().end, std::optional<QDateTime>(f.at(60 + 3600)));
    }

    void clockNeverEndsAnOpenEndedSession()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        s.start(planned(std::nullopt));
        f.clock.advance(36000);
        QVERIFY(!isIdle(s));
        QCOMPARE(f.clock.pending(), 1);
    }

    void newStartReplacesTheOldClock()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        auto finished = s.finishedSessions();
        s.start(planned(1));
        f.clock.set(f.at(0.5));
        s.discard();
        s.start(planned(10));
        QCOMPARE(f.clock.pending(), 1); // the old clock is gone, not left to fire
        f.clock.advance(9);
        QVERIFY(!isIdle(s));
        f.clock.advance(1.5);
        QVERIFY(isIdle(s));
        QCOMPARE(drain(finished).front().end, std::optional<QDateTime>(f.at(10.5)));
    }

    void sleepPausesAndWakeResumesOnlyWhatSleepPaused()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        s.start(planned(7200));
        f.clock.advance(100);
        f.sleep.sleep();
        QCOMPARE(running(s).pausedAt, std::optional<QDateTime>(f.at(100)));
        f.clock.set(f.at(100 + 3600));
        f.sleep.wake();
        QCOMPARE(running(s).pausedAt, std::nullopt);
        QCOMPARE(running(s).pausedTotal, 3600.0);
        QCOMPARE(s.sessions(f.start).front().pausedTotal, 3600.0); // saved

        // Paused by the user: sleep and wake leave it paused.
        s.pause();
        const auto pausedAt = running(s).pausedAt;
        f.sleep.sleep();
        f.clock.set(f.at(9000));
        f.sleep.wake();
        QCOMPARE(running(s).pausedAt, pausedAt);
        QCOMPARE(running(s).pausedTotal, 3600.0);

        // A wake without a sleep, and a sleep while idle, change nothing.
        s.resume();
        const SessionRecord before = running(s);
        f.sleep.wake();
        QCOMPARE(running(s), before);
        s.stop();
        f.sleep.sleep();
        f.sleep.wake();
        QVERIFY(isIdle(s));
    }

    void quitSavesTheSessionPausedAndLaunchRestoresIt()
    {
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        f.store->sessions().start(planned(1500));
        const QUuid id = running(f.store->sessions()).id;
        f.clock.advance(200);
        f.store->sessions().handleWillTerminate();
        f.store.reset();

        f.clock.set(f.at(86400));
        QVERIFY(f.open(false));
        StoredSessionService &s = f.store->sessions();
        const SessionRecord r = running(s);
        QCOMPARE(r.id, id);
        QCOMPARE(r.pausedAt, std::optional<QDateTime>(f.at(200)));
        QCOMPARE(r.elapsed(f.clock.now()), 200.0); // the time since quitting is not counted
        QCOMPARE(f.clock.pending(), 1);            // the clock runs
        s.resume();
        f.clock.advance(1301);
        QVERIFY(isIdle(s));
    }

    // An earlier run left a session without an end (and maybe other, older ones).
    void launchTakesUpTheNewestUnfinishedSession_data()
    {
        QTest::addColumn<OptD>("plan");
        QTest::addColumn<double>("startedAgo");
        QTest::addColumn<double>("pausedTotal");
        QTest::addColumn<OptD>("pausedAgo");
        QTest::addColumn<OptD>("expectedEndAfterStart"); // absent: runs on

        QTest::newRow("open-ended runs on, counting the time away") << OptD() << 2000.0 << 0.0 << OptD() << OptD();
        QTest::newRow("plan left runs on") << OptD(1500) << 1000.0 << 0.0 << OptD() << OptD();
        QTest::newRow("plan used up: closed at its planned end") << OptD(1500) << 2000.0 << 0.0 << OptD() << OptD(1500);
        QTest::newRow("paused time extends the plan") << OptD(1500) << 2000.0 << 600.0 << OptD() << OptD();
        QTest::newRow("plan used up with pauses") << OptD(1500) << 9000.0 << 600.0 << OptD() << OptD(2100);
        QTest::newRow("saved paused comes back paused") << OptD(1500) << 9000.0 << 0.0 << OptD(8900.0) << OptD();
        // Kept by an earlier version or a damaged file: a planned end that is no date ends it now.
        QTest::newRow("planned end before any date: closed at the launch")
            << OptD(-1e17) << 2000.0 << 0.0 << OptD() << OptD(2000);
        QTest::newRow("paused total before any date: closed at the launch")
            << OptD(1500) << 2000.0 << -1e17 << OptD() << OptD(2000);
    }
    void launchTakesUpTheNewestUnfinishedSession()
    {
        QFETCH(OptD, plan);
        QFETCH(double, startedAgo);
        QFETCH(double, pausedTotal);
        QFETCH(OptD, pausedAgo);
        QFETCH(OptD, expectedEndAfterStart);
        TempDataHome home;
        StoreFixture f;
        const QDateTime now = f.clock.now();
        const QDateTime start = TimeMath::addSeconds(now, -startedAgo);
        SessionRecord newest{QUuid::createUuid(), QStringLiteral("newest"), std::nullopt, std::nullopt,
                             std::nullopt, plan, start, std::nullopt, pausedTotal, std::nullopt};
        if (pausedAgo)
            newest.pausedAt = TimeMath::addSeconds(now, -*pausedAgo);
        SessionRecord older = newest;
        older.id = QUuid::createUuid();
        older.name = QStringLiteral("older");
        older.start = start.addSecs(-60);
        older.plannedDuration = 1;
        older.pausedAt.reset();
        {
            QVERIFY(f.open(false)); // creates the file
            StoreContext &context = f.store->container().mainContext();
            context.insert(std::make_shared<SessionEntity>(older));
            context.insert(std::make_shared<SessionEntity>(newest));
            QVERIFY(!context.save());
            f.store.reset();
        }
        QVERIFY(f.open(false));
        StoredSessionService &s = f.store->sessions();
        const auto stored = s.sessions(now);
        if (expectedEndAfterStart) {
            QVERIFY(isIdle(s));
            QCOMPARE(f.clock.pending(), 0);
            SessionRecord closed = newest;
            closed.end = TimeMath::addSeconds(start, *expectedEndAfterStart);
            QVERIFY(stored.contains(closed));
        } else {
            QCOMPARE(running(s), newest);
            QCOMPARE(f.clock.pending(), 1);
        }
        QVERIFY(stored.contains(older)); // only the newest is looked at
    }

    void failedSaveIsLoggedAndStateStillChanges()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredSessionService &s = f.store->sessions();
        {
            SaveFailure failure(f.database());
            SaveFailure::expectLog();
            s.start(planned(60));
            QVERIFY(!isIdle(s));
            SaveFailure::expectLog();
            s.pause();
            QVERIFY(running(s).pausedAt.has_value());
            QCOMPARE(rowCount(f.database(), "SessionEntity"), 0);
        }
        // The next save writes both changes.
        f.store->todos().add(QStringLiteral("unrelated"));
        QCOMPARE(rowCount(f.database(), "SessionEntity"), 1);
        auto other = f.store->container().mainContext().fetch<SessionEntity>();
        QVERIFY(other.value().front()->record().pausedAt.has_value());
    }
};

QTEST_GUILESS_MAIN(SessionServiceTest)
#include "SessionServiceTest.moc"
