#include "MeetingTestSupport.h"

#include "MeetingFeature/MeetingAlert.h"
#include "Platform/DefaultsStore.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QTest>

namespace {

// An alert on a manual clock and in-memory defaults, counting feedback and opened links.
struct Rig
{
    explicit Rig(QDateTime start = at(9, 0))
        : clock(start)
    {
    }
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeSleepMonitor sleep;
    QList<QUrl> opened;
    int haptics = 0;
    std::unique_ptr<MeetingAlert> alert;

    MeetingAlert &make()
    {
        alert = std::make_unique<MeetingAlert>(MeetingAlertDependencies{
            clock, defaults, [this](const QUrl &u) { opened << u; return true; }, [this] { ++haptics; }, &sleep});
        clock.advance(0); // the first evaluation
        return *alert;
    }
    QString currentID() const { return alert->current() ? alert->current()->id : QString(); }
};

} // namespace

class MeetingAlertTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A meeting of 09:00–09:30 whose list first arrives at start + offset.
    void windows_data()
    {
        QTest::addColumn<int>("arrival"); // seconds after the start
        QTest::addColumn<bool>("announced");
        QTest::newRow("61 s before the start") << -61 << false;
        QTest::newRow("60 s before the start") << -60 << true;
        QTest::newRow("at the start") << 0 << true;
        QTest::newRow("late join, 600 s after") << 600 << true;
        QTest::newRow("first seen 601 s after") << 601 << false;
        QTest::newRow("one second before the end") << 1799 << false;
        QTest::newRow("at the end") << 1800 << false;
    }
    void windows()
    {
        QFETCH(int, arrival);
        QFETCH(bool, announced);
        Rig rig(at(9, 0).addSecs(arrival));
        MeetingAlert &alert = rig.make();
        alert.update({meetingAt("a", at(9, 0))});
        QCOMPARE(bool(alert.current()), announced);
        QCOMPARE(rig.haptics, announced ? 1 : 0);
        QCOMPARE(alert.moreCount(), 0);
    }

    // No per-second ticking: the alert sleeps until a meeting becomes due or ends, and only one
    // timer is ever pending.
    void wakesOnlyAtItsMoments()
    {
        Rig rig(at(8, 0));
        MeetingAlert &alert = rig.make();
        QCOMPARE(rig.clock.pending(), 0);
        alert.update({meetingAt("a", at(10, 0)), meetingAt("b", at(10, 15), 5)});
        QCOMPARE(rig.clock.dueTimes(), QList<QDateTime>{at(9, 59)});

        int changes = 0;
        connect(&alert, &MeetingAlert::currentChanged, [&] { ++changes; });
        rig.clock.advanceTo(at(9, 58, 59));
        QCOMPARE(changes, 0);
        rig.clock.advanceTo(at(9, 59));
        QCOMPARE(rig.currentID(), QString("a"));
        QCOMPARE(rig.clock.dueTimes(), QList<QDateTime>{at(10, 14)}); // b becomes due
        rig.clock.advanceTo(at(10, 14));
        QCOMPARE(rig.currentID(), QString("a"));
        QCOMPARE(alert.moreCount(), 1);
        QCOMPARE(rig.clock.dueTimes(), QList<QDateTime>{at(10, 20)}); // b ends
        rig.clock.advanceTo(at(10, 30));
        QVERIFY(!alert.current());
        QCOMPARE(alert.lastShown()->id, QString("a"));
        QCOMPARE(rig.clock.pending(), 0);
        QCOMPARE(changes, 2);
        QCOMPARE(rig.haptics, 1);
    }

    // Timers stand still while the machine sleeps: a wake re-evaluates at once.
    void wakeFromSleepCatchesUp()
    {
        Rig rig(at(8, 0));
        MeetingAlert &alert = rig.make();
        alert.update({meetingAt("a", at(10, 0))});
        rig.clock.set(at(10, 2)); // slept through the moment; the timer has not run
        QVERIFY(!alert.current());
        Q_EMIT rig.sleep.didWake();
        QCOMPARE(rig.currentID(), QString("a"));
        QCOMPARE(rig.clock.dueTimes(), QList<QDateTime>{at(10, 30)});
    }

    void dismissedAndSkipped()
    {
        Rig rig(at(9, 0));
        MeetingAlert &alert = rig.make();
        const Meeting a = meetingAt("a", at(9, 0));
        const Meeting b = meetingAt("b", at(8, 55));
        const Meeting late = meetingAt("late", at(8, 40), 60); // due, but first seen 1200 s late
        alert.update({a, late, b});
        QCOMPARE(rig.currentID(), QString("a"));
        QCOMPARE(alert.moreCount(), 1);

        alert.dismiss();
        QCOMPARE(rig.currentID(), QString("b"));
        QCOMPARE(alert.moreCount(), 0);
        QCOMPARE(rig.haptics, 2);
        QVERIFY(rig.defaults.dictionaryForKey(MeetingAlert::dismissedKey)->contains("a"));

        // Moving the dismissed and the skipped meeting to a new time does not bring them back.
        alert.dismiss();
        alert.update({meetingAt("a", at(9, 0, 30)), meetingAt("late", at(9, 0, 30))});
        QVERIFY(!alert.current());
        QCOMPARE(alert.lastShown()->id, QString("b"));
        alert.join(); // nothing current: nothing opened, nothing written
        QVERIFY(rig.opened.isEmpty());
    }

    void rescheduled()
    {
        Rig rig(at(9, 0));
        MeetingAlert &alert = rig.make();
        alert.update({meetingAt("a", at(9, 0))});
        QCOMPARE(rig.haptics, 1);

        // New fields under the same id replace the meeting without feedback.
        alert.update({meetingAt("a", at(9, 0), 30, "Renamed")});
        QCOMPARE(alert.current()->title, QString("Renamed"));
        QCOMPARE(rig.haptics, 1);

        // Moved to later: gone until due again, then back (it was shown, not dismissed).
        alert.update({meetingAt("a", at(11, 0))});
        QVERIFY(!alert.current());
        QCOMPARE(rig.clock.dueTimes(), QList<QDateTime>{at(10, 59)});
        rig.clock.advanceTo(at(10, 59));
        QCOMPARE(rig.currentID(), QString("a"));
        QCOMPARE(rig.haptics, 2);

        // Dropped from the list: current goes, lastShown stays.
        alert.update({});
        QVERIFY(!alert.current());
        QCOMPARE(alert.lastShown()->title, QString("a"));
        QCOMPARE(rig.haptics, 2);
    }

    void dismissalsLastADayAcrossLaunches_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("stillDismissed");
        QTest::newRow("a second younger than a day") << 86399 << true;
        QTest::newRow("exactly a day") << 86400 << false;
    }
    void dismissalsLastADayAcrossLaunches()
    {
        QFETCH(int, age);
        QFETCH(bool, stillDismissed);
        Rig rig(at(9, 0));
        rig.defaults.setValue(MeetingAlert::dismissedKey,
                              QVariantMap{{"a", double(at(9, 0).addSecs(-age).toMSecsSinceEpoch()) / 1000.0}});
        MeetingAlert &alert = rig.make();
        alert.update({meetingAt("a", at(9, 0))});
        QCOMPARE(!alert.current(), stillDismissed);
    }

    void unreadableDismissalsCountAsNone()
    {
        Rig rig(at(9, 0));
        rig.defaults.setValue(MeetingAlert::dismissedKey,
                              QVariantMap{{"a", double(at(9, 0).toMSecsSinceEpoch()) / 1000.0}, {"b", "yesterday"}});
        MeetingAlert &alert = rig.make();
        alert.update({meetingAt("a", at(9, 0))});
        QCOMPARE(rig.currentID(), QString("a"));
    }

    // Join hands only https and http links to the opener, and dismisses either way.
    void joinOpensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://meet.google.com/abc-defg-hij" << true;
        QTest::newRow("http") << "http://example.com/call" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom handler") << "zoommtg://zoom.us/join?confno=1" << false;
        QTest::newRow("no host") << "https:///path" << false;
    }
    void joinOpensOnlyWebLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        Rig rig(at(9, 0));
        MeetingAlert &alert = rig.make();
        Meeting m = meetingAt("a", at(9, 0));
        m.joinURL = QUrl(link);
        alert.update({m});
        alert.join();
        QCOMPARE(rig.opened.size(), opened ? 1 : 0);
        QVERIFY(!alert.current());
        QVERIFY(rig.defaults.dictionaryForKey(MeetingAlert::dismissedKey)->contains("a"));
    }
};

QObject *makeMeetingAlertTest()
{
    return new MeetingAlertTest;
}

#include "MeetingAlertTest.moc"
