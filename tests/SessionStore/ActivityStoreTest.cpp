#include "StoreTestSupport.h"

#include <limits>

using Intervals = QList<ActivityInterval>;

namespace {
// A wall-clock time in the tests' time zone (Europe/Berlin).
QDateTime local(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

ActivityInterval span(const QDateTime &start, const QDateTime &end, const QString &key = QStringLiteral("app.one"))
{
    return ActivityInterval{std::nullopt, key, key.toUpper(), false, start, end};
}
}

class ActivityStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void intervalsAreClippedToTheDayAndOrdered_data()
    {
        QTest::addColumn<Intervals>("stored");
        QTest::addColumn<QDateTime>("day");
        QTest::addColumn<Intervals>("expected");

        const auto lateNight = span(local(3, 1, 23, 30), local(3, 2, 0, 30));
        QTest::newRow("across midnight, first day") << Intervals{lateNight} << local(3, 1, 12)
                                                    << Intervals{span(local(3, 1, 23, 30), local(3, 2, 0))};
        QTest::newRow("across midnight, second day") << Intervals{lateNight} << local(3, 2, 18)
                                                     << Intervals{span(local(3, 2, 0), local(3, 2, 0, 30))};
        QTest::newRow("ends at the day's start, starts at the next day's start")
            << Intervals{span(local(3, 1, 22), local(3, 2, 0)), span(local(3, 3, 0), local(3, 3, 1))}
            << local(3, 2, 12) << Intervals{};
        QTest::newRow("longer than the day") << Intervals{span(local(2, 27, 8), local(3, 5, 8))} << local(3, 2, 0)
                                             << Intervals{span(local(3, 2, 0), local(3, 3, 0))};
        QTest::newRow("daylight saving day has 23 hours")
            << Intervals{span(local(3, 28, 23), local(3, 30, 1))} << local(3, 29, 12)
            << Intervals{span(local(3, 29, 0), local(3, 30, 0))};
        ActivityInterval inside{QUuid::createUuid(), QStringLiteral("example.org"), QStringLiteral("example.org"), true,
                                local(3, 2, 9, 1).addMSecs(250), local(3, 2, 9, 7).addMSecs(5)};
        ActivityInterval bare{std::nullopt, QStringLiteral("app.two"), QStringLiteral("Two"), false,
                              local(3, 2, 8), local(3, 2, 8, 30)};
        QTest::newRow("inside the day, unchanged, ordered by start, overlaps kept")
            << Intervals{inside, bare, span(local(3, 2, 8, 10), local(3, 2, 8, 20))} << local(3, 2, 23, 59)
            << Intervals{bare, span(local(3, 2, 8, 10), local(3, 2, 8, 20)), inside};
        QTest::newRow("empty store") << Intervals{} << local(3, 2, 12) << Intervals{};
    }
    void intervalsAreClippedToTheDayAndOrdered()
    {
        QFETCH(Intervals, stored);
        QFETCH(QDateTime, day);
        QFETCH(Intervals, expected);
        StoreFixture f;
        QVERIFY(f.open());
        for (const auto &interval : stored)
            f.store->activity().record(interval);
        QCOMPARE(f.store->activity().intervals(day), expected);
    }

    void recordDropsEmptyAndBackwardIntervals_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("end equals start") << local(3, 2, 9) << local(3, 2, 9);
        QTest::newRow("end before start") << local(3, 2, 9) << local(3, 2, 8);
        QTest::newRow("no start") << QDateTime() << local(3, 2, 8);
    }
    void recordDropsEmptyAndBackwardIntervals()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        StoreFixture f;
        QVERIFY(f.open());
        f.store->activity().record(span(start, end));
        QCOMPARE(rowCount(f.database(), "ActivityEntity"), 0);
        QVERIFY(!f.store->container().mainContext().hasChanges());
    }

    void firstDayIsTheStartOfTheEarliestDay()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredActivityStore &activity = f.store->activity();
        QCOMPARE(activity.firstDay(), std::nullopt);
        activity.record(span(local(3, 5, 10), local(3, 5, 11)));
        activity.record(span(local(3, 2, 8, 15), local(3, 2, 8, 45)));
        QCOMPARE(activity.firstDay(), std::optional<QDateTime>(local(3, 2, 0)));
        QVERIFY(!f.store->clearActivity());
        QCOMPARE(activity.firstDay(), std::nullopt);
        QVERIFY(activity.intervals(local(3, 2, 12)).isEmpty());
    }

    void hugeStoredSpanStillFindsADayBefore1970()
    {
        // The longest span kept in the file bounds the scan of the start index; a damaged file
        // may hold any span, and a day before 1970 minus the largest one leaves 64 bits.
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        const QDateTime noon = QDateTime(QDate(1969, 7, 20), QTime(12, 0), Qt::LocalTime).toUTC();
        const ActivityInterval interval = span(noon, noon.addSecs(3600));
        f.store->activity().record(interval);
        f.store.reset();
        QVERIFY(writeStoreFile(home.storeFile(), "UPDATE StoreMeta SET value = ?", std::numeric_limits<qint64>::max()));
        QVERIFY(f.open(false));
        QCOMPARE(f.store->activity().intervals(noon), Intervals{interval});
    }

    void recordedIntervalIsSavedAndAFailedSaveLeavesItPending()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoredActivityStore &activity = f.store->activity();
        {
            SaveFailure failure(f.database());
            SaveFailure::expectLog();
            activity.record(span(local(3, 2, 9), local(3, 2, 10)));
        }
        QCOMPARE(rowCount(f.database(), "ActivityEntity"), 0);
        QCOMPARE(activity.intervals(local(3, 2, 12)).size(), 1); // the pending row is seen
        f.store->sessions().start(SessionDraft{});                // any adapter's save writes it
        QCOMPARE(rowCount(f.database(), "ActivityEntity"), 1);
    }
};

QTEST_GUILESS_MAIN(ActivityStoreTest)
#include "ActivityStoreTest.moc"
