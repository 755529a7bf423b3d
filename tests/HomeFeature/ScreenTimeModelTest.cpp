// The screen-time card's rules without widgets: the interval source and its caches, columns,
// scope resolution, application rows, texts and navigation. Runs in Europe/Berlin (TZ) with US
// English dates; "today" is Wednesday 16 December 2026, 10:30.
#include "HomeFeature/ScreenTimeModel.h"
#include "ScreenTimeFixture.h"

#include "Domain/TimeMath.h"

#include <QTest>

using namespace ScreenTime;

namespace {
const QDate today(2026, 12, 16);
const QLocale us(QLocale::English, QLocale::UnitedStates);

QList<ActivityInterval> lengths(const QList<double> &seconds)
{
    QList<ActivityInterval> list;
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < seconds.size(); ++i) {
        ActivityInterval a;
        a.key = QStringLiteral("app%1").arg(i);
        a.label = a.key;
        a.start = base;
        a.end = TimeMath::addSeconds(base, seconds[i]);
        list.append(a);
    }
    return list;
}
} // namespace

class ScreenTimeModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void durationText_data();
    void durationText();
    void appRows_data();
    void appRows();
    void newCardStartsOnToday();
    void atPresent_data();
    void atPresent();
    void hourColumnsCutIntervals();
    void scopeResolution();
    void sessionScope();
    void sampleDay();
    void weekAsksNothingAfterToday();
    void todayIsReadOncePerMinute();
    void titles_data();
    void titles();
    void stepsStopAtTodayAndFirstDay();
    void tabChangeOpensPinnedDay();
    void swipeStepsOncePerSwipe();
    void daylightSavingDays_data();
    void daylightSavingDays();
    void clearingHistoryEmptiesCard();
    void activityAppearingFindsFirstDay();
};

void ScreenTimeModelTest::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "<1m";
    QTest::newRow("59.9") << 59.9 << "<1m";
    QTest::newRow("60") << 60.0 << "1m";
    QTest::newRow("3599") << 3599.0 << "59m";
    QTest::newRow("3600") << 3600.0 << "1h 0m";
    QTest::newRow("3660") << 3660.0 << "1h 1m";
    QTest::newRow("two hours") << 7200.0 << "2h 0m";
    QTest::newRow("not a number") << qQNaN() << "<1m";
}

void ScreenTimeModelTest::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ScreenTime::durationText(seconds), text);
}

void ScreenTimeModelTest::appRows_data()
{
    QTest::addColumn<QList<double>>("seconds");
    QTest::addColumn<QList<double>>("shown"); // the rows' seconds, "Other" last when there is one
    QTest::addColumn<bool>("hasOther");
    QTest::newRow("four and other") << QList<double>{3000, 1200, 400, 90, 50, 20}
                                    << QList<double>{3000, 1200, 400, 90, 70} << true;
    QTest::newRow("exactly five") << QList<double>{3000, 2000, 1000, 500, 100}
                                  << QList<double>{3000, 2000, 1000, 500, 100} << false;
    QTest::newRow("five and a short one") << QList<double>{3000, 2000, 1000, 500, 100, 30}
                                          << QList<double>{3000, 2000, 1000, 500, 130} << true;
    QTest::newRow("six long") << QList<double>{600, 500, 400, 300, 200, 100}
                              << QList<double>{600, 500, 400, 300, 300} << true;
    QTest::newRow("only short") << QList<double>{20, 20, 20} << QList<double>{60} << true;
    QTest::newRow("a minute is shown") << QList<double>{60, 59.9} << QList<double>{60, 59.9} << true;
    QTest::newRow("nothing") << QList<double>{} << QList<double>{} << false;
}

void ScreenTimeModelTest::appRows()
{
    QFETCH(QList<double>, seconds);
    QFETCH(QList<double>, shown);
    QFETCH(bool, hasOther);
    const AppRows rows = ScreenTime::appRows(lengths(seconds));
    QList<double> got;
    for (const AppRow &r : rows.rows)
        got.append(std::round(r.seconds * 10) / 10);
    QCOMPARE(got, shown);
    QCOMPARE(!rows.rows.isEmpty() && rows.rows.last().key == QLatin1String("other"), hasOther);
    if (hasOther)
        QCOMPARE(rows.rows.last().label, QStringLiteral("Other"));
    QCOMPARE(rows.scale, shown.isEmpty() ? 1.0 : *std::max_element(shown.begin(), shown.end()));
}

void ScreenTimeModelTest::newCardStartsOnToday()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    ScreenTimeModel model(*f.source, us);
    QCOMPARE(model.view(), ScreenTimeTab::day);
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0));
    QVERIFY(!model.hover() && !model.drag() && !model.pinned() && !model.anchor() && !model.lastClick());
    QVERIFY(model.cache().past.isEmpty() && !model.cache().first);
    QCOMPARE(model.swipe().total, 0.0);
    QVERIFY(!model.swipe().fired);
    QVERIFY(std::holds_alternative<ScopeAll>(model.scope()));
    QCOMPARE(model.columns().size(), 24);
    QCOMPARE(rawValue(ScreenTimeTab::week), QStringLiteral("Week"));
    QCOMPARE(screenTimeTabFromRaw(QStringLiteral("Day")), ScreenTimeTab::day);
}

void ScreenTimeModelTest::atPresent_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<bool>("present");
    QTest::newRow("day today") << 0 << today << true;
    QTest::newRow("day yesterday") << 0 << today.addDays(-1) << false;
    QTest::newRow("week first day") << 1 << QDate(2026, 12, 13) << true;
    QTest::newRow("week last day") << 1 << QDate(2026, 12, 19) << true;
    QTest::newRow("previous week") << 1 << QDate(2026, 12, 12) << false;
}

void ScreenTimeModelTest::atPresent()
{
    QFETCH(int, tab);
    QFETCH(QDate, shown);
    QFETCH(bool, present);
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    ScreenTimeModel model(*f.source, us);
    model.show(ScreenTimeTab(tab), ScreenTimeFixture::local(shown, 12));
    QCOMPARE(model.atPresent(), present);
    QCOMPARE(model.refreshInterval(true), present ? 60.0 : 3600.0);
    QCOMPARE(model.refreshInterval(false), 3600.0);
}

void ScreenTimeModelTest::hourColumnsCutIntervals()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 12, 0));
    f.add(ScreenTimeFixture::local(today, 10, 50), ScreenTimeFixture::local(today, 11, 10));
    ScreenTimeModel model(*f.source, us);
    QCOMPARE(model.totals()[10], 600.0);
    QCOMPARE(model.totals()[11], 600.0);
    QCOMPARE(model.scoped().size(), 2);
    QCOMPARE(totalSeconds(model.scoped()), 1200.0);
    QVERIFY(model.columns()[12].start == ScreenTimeFixture::local(today, 12) && !model.columns()[12].future);
    QVERIFY(model.columns()[13].future);
    QCOMPARE(model.barHeight(1800), 55.0);
    QCOMPARE(model.barHeight(3600), 110.0);
}

void ScreenTimeModelTest::scopeResolution()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 18, 0));
    for (int h : {2, 3, 5})
        f.add(ScreenTimeFixture::local(today, h, 0), ScreenTimeFixture::local(today, h, 30));
    ScreenTimeModel model(*f.source, us);

    model.setHover(4); // no time there: not selectable
    QVERIFY(!model.hover());
    QVERIFY(std::holds_alternative<ScopeAll>(model.scope()));
    model.setHover(3);
    QCOMPARE(model.scope(), Scope(ScopeColumns{3, 3}));

    model.click(3, f.clock.now());
    QCOMPARE(model.pinned(), std::optional<Scope>(ScopeColumns{3, 3}));
    QVERIFY(!ScreenTimeModel::highlightedRange(model.scope(), model.columns())); // one column: no band

    model.pressChanged(5, 5);
    model.pressChanged(5, 2); // drag back: wins over the pin
    QCOMPARE(model.scope(), Scope(ScopeColumns{2, 5}));
    QCOMPARE(ScreenTimeModel::highlightedRange(model.scope(), model.columns()), std::optional(std::pair{2, 5}));
    QCOMPARE(totalSeconds(model.scoped()), 3 * 1800.0);

    model.clearSelection();
    QVERIFY(!model.hover() && !model.drag() && !model.pinned() && !model.anchor());
    QVERIFY(model.lastClick()); // outlives the clear
}

void ScreenTimeModelTest::sessionScope()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 18, 0));
    const QUuid id = QUuid::createUuid();
    f.add(ScreenTimeFixture::local(today.addDays(-1), 23, 0), ScreenTimeFixture::local(today, 1, 30), QStringLiteral("a.b"), id);
    ScreenTimeModel model(*f.source, us);
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(today, 0));
    const Scope session = ScopeSession{ScreenTimeFixture::local(today.addDays(-1), 23, 0), ScreenTimeFixture::local(today, 1, 30)};
    const QList<ActivityInterval> scoped = ScreenTimeModel::scopedIntervals(session, model.columns());
    QCOMPARE(scoped.first().start, ScreenTimeFixture::local(today, 0)); // cut at the shown day's start
    QCOMPARE(totalSeconds(scoped), 5400.0);
    QCOMPARE(ScreenTimeModel::highlightedRange(session, model.columns()), std::optional(std::pair{0, 1}));
    QVERIFY(!ScreenTimeModel::isInScope(2, session, model.columns()));
    QCOMPARE(model.scopeTitle(session, model.columns()), QStringLiteral("Session \u00b7 00:00\u201301:30"));
}

void ScreenTimeModelTest::sampleDay()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    f.add(ScreenTimeFixture::local(today, 9), ScreenTimeFixture::local(today, 10)); // ignored in the tour
    f.sample = true;
    ScreenTimeModel model(*f.source, us);
    QCOMPARE(model.scoped().size(), 14);
    QCOMPARE(totalSeconds(model.scoped()), 373 * 60.0); // whole, even after now
    QCOMPARE(model.rows().rows.first().seconds, 216 * 60.0);
    model.step(-1);
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0)); // sample mode: no going back without history
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(today.addDays(-1), 0));
    QCOMPARE(totalSeconds(model.scoped()), 0.0);
    QVERIFY(f.activity->asked.isEmpty());
}

void ScreenTimeModelTest::weekAsksNothingAfterToday()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    ScreenTimeModel model(*f.source, us);
    model.show(ScreenTimeTab::week, ScreenTimeFixture::local(today, 0));
    QCOMPARE(model.columns().size(), 7);
    QCOMPARE(model.columns().first().start, ScreenTimeFixture::local(QDate(2026, 12, 13), 0)); // Sunday in the US
    QCOMPARE(f.activity->asked.size(), 4); // Sunday to Wednesday
    QCOMPARE(f.activity->asked.last(), ScreenTimeFixture::local(today, 0));
}

void ScreenTimeModelTest::todayIsReadOncePerMinute()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    ScreenTimeModel model(*f.source, us);
    model.columns();
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(today.addDays(-1), 0));
    model.columns();
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(today, 0));
    model.columns();
    QCOMPARE(f.activity->asked.size(), 2); // today once this minute, yesterday once
    f.clock.advance(60);
    model.refresh(f.clock.now());
    model.columns();
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(today.addDays(-1), 0));
    model.columns();
    QCOMPARE(f.activity->asked.size(), 3); // today again, yesterday from the cache
}

void ScreenTimeModelTest::titles_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<int>("lo"); // -1: nothing selected
    QTest::addColumn<int>("hi");
    QTest::addColumn<QString>("title");
    QTest::newRow("day") << 0 << today << -1 << -1 << "Wednesday, December 16";
    QTest::newRow("hour") << 0 << today << 9 << 11 << "09:00\u201312:00";
    QTest::newRow("last hour") << 0 << today << 23 << 23 << "23:00\u201324:00";
    QTest::newRow("week in a month") << 1 << today << -1 << -1 << "13\u2013December 19";
    QTest::newRow("week across months") << 1 << QDate(2026, 11, 30) << -1 << -1 << "Nov 29 \u2013 Dec 5";
    QTest::newRow("one day") << 1 << today << 1 << 1 << "Monday, December 14";
    QTest::newRow("days") << 1 << today << 1 << 3 << "14 Mon \u2013 16 Wed"; // ICU's English order for weekday and day
}

void ScreenTimeModelTest::titles()
{
    QFETCH(int, tab);
    QFETCH(QDate, shown);
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(QString, title);
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    ScreenTimeModel model(*f.source, us);
    model.show(ScreenTimeTab(tab), ScreenTimeFixture::local(shown, 0));
    const Scope scope = lo < 0 ? Scope(ScopeAll{}) : Scope(ScopeColumns{lo, hi});
    QCOMPARE(model.scopeTitle(scope, model.columns()), title);
    QCOMPARE(model.timeText(model.date()), QStringLiteral("00:00"));
    QCOMPARE(model.timeText(ScreenTimeModel::addDays(model.date(), 1)), QStringLiteral("24:00"));
}

void ScreenTimeModelTest::stepsStopAtTodayAndFirstDay()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30)); // a Wednesday
    f.add(ScreenTimeFixture::local(QDate(2026, 12, 1), 9), ScreenTimeFixture::local(QDate(2026, 12, 1), 10));
    ScreenTimeModel model(*f.source, us);
    QVERIFY(model.canGoBack());
    model.step(+1); // at present: refused
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0));

    model.show(ScreenTimeTab::week, ScreenTimeFixture::local(QDate(2026, 12, 12), 0)); // Saturday of last week
    model.step(+1);
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0)); // not the Saturday after today
    model.show(ScreenTimeTab::week, ScreenTimeFixture::local(QDate(2026, 12, 2), 0));
    QVERIFY(!model.canGoBack()); // the week of the first day
    model.show(ScreenTimeTab::day, ScreenTimeFixture::local(QDate(2026, 12, 2), 0));
    model.step(-1);
    QCOMPARE(model.date(), ScreenTimeFixture::local(QDate(2026, 12, 1), 0));
    QVERIFY(!model.canGoBack());
    model.click(9, f.clock.now());
    model.step(-1); // refused: the selection stays
    QVERIFY(model.pinned());
    QCOMPARE(f.activity->firstDayCalls, 1);
}

void ScreenTimeModelTest::tabChangeOpensPinnedDay()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    f.add(ScreenTimeFixture::local(QDate(2026, 12, 14), 9), ScreenTimeFixture::local(QDate(2026, 12, 14), 10));
    ScreenTimeModel model(*f.source, us);
    model.setTab(ScreenTimeTab::week);
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0)); // kept
    model.click(1, f.clock.now());
    model.setTab(ScreenTimeTab::day);
    QCOMPARE(model.date(), ScreenTimeFixture::local(QDate(2026, 12, 14), 0));
    QVERIFY(!model.pinned());
    model.setTab(ScreenTimeTab::week);
    model.setTab(ScreenTimeTab::day); // nothing pinned: stays on the date
    QCOMPARE(model.date(), ScreenTimeFixture::local(QDate(2026, 12, 14), 0));
}

void ScreenTimeModelTest::swipeStepsOncePerSwipe()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    f.add(ScreenTimeFixture::local(QDate(2026, 12, 1), 9), ScreenTimeFixture::local(QDate(2026, 12, 1), 10));
    ScreenTimeModel model(*f.source, us);
    for (int i = 0; i < 10; ++i) {
        model.swipeBy(30); // fingers right: back
        f.clock.advance(0.02);
    }
    QCOMPARE(model.date(), ScreenTimeFixture::local(today.addDays(-1), 0));
    f.clock.advance(0.2);
    model.swipeBy(90); // within 0.25 s of the last event: the same swipe
    QCOMPARE(model.date(), ScreenTimeFixture::local(today.addDays(-1), 0));
    f.clock.advance(0.3);
    model.swipeBy(-90);
    QCOMPARE(model.date(), ScreenTimeFixture::local(today, 0));
}

void ScreenTimeModelTest::daylightSavingDays_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hours");
    QTest::newRow("clocks forward") << QDate(2026, 3, 29) << 23;
    QTest::newRow("clocks back") << QDate(2026, 10, 25) << 25;
}

void ScreenTimeModelTest::daylightSavingDays()
{
    QFETCH(QDate, day);
    QFETCH(int, hours);
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    const QDateTime start = day.startOfDay(Qt::LocalTime).toUTC();
    const QDateTime end = day.addDays(1).startOfDay(Qt::LocalTime).toUTC();
    QCOMPARE(start.secsTo(end), hours * 3600);
    // Used from the first to the last minute of the day, in one interval per hour of real time.
    for (int h = 0; h < hours; ++h)
        f.add(start.addSecs(h * 3600), start.addSecs(h * 3600 + 3000));
    ScreenTimeModel model(*f.source, us);
    model.show(ScreenTimeTab::day, start);
    const QList<ScreenTimeColumn> &columns = model.columns();
    QCOMPARE(columns.size(), 24);
    QCOMPARE(columns.first().start, start);
    QCOMPARE(columns.last().end, end);
    for (int i = 1; i < 24; ++i)
        QCOMPARE(columns[i].start, columns[i - 1].end);
    // Every column starts at its wall-clock hour, so "06" is 06:00 and no use is lost.
    QCOMPARE(model.timeText(columns[6].start), QStringLiteral("06:00"));
    QCOMPARE(model.timeText(columns[23].start), QStringLiteral("23:00"));
    double sum = 0;
    for (double t : model.totals())
        sum += t;
    QCOMPARE(sum, hours * 3000.0);
    model.setTab(ScreenTimeTab::week);
    QCOMPARE(model.columns()[day.dayOfWeek() % 7].end.toSecsSinceEpoch() - model.columns()[day.dayOfWeek() % 7].start.toSecsSinceEpoch(), hours * 3600);
}

void ScreenTimeModelTest::clearingHistoryEmptiesCard()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    const QDate yesterday = today.addDays(-1);
    f.add(ScreenTimeFixture::local(yesterday, 9), ScreenTimeFixture::local(yesterday, 10));
    f.add(ScreenTimeFixture::local(today, 9), ScreenTimeFixture::local(today, 10));
    ScreenTimeModel model(*f.source, us);
    QVERIFY(model.canGoBack());
    model.setTab(ScreenTimeTab::week);
    QCOMPARE(totalSeconds(model.scoped()), 7200.0);
    QVERIFY(!f.store->clearActivity()); // empty: no error

    model.refresh(f.clock.now()); // the same minute: the caches still answer
    QCOMPARE(totalSeconds(model.scoped()), 7200.0);
    f.source->clearCaches();
    QCOMPARE(totalSeconds(model.scoped()), 0.0);
    model.setTab(ScreenTimeTab::day);
    QVERIFY(!model.canGoBack()); // the first day is looked up again: there is none
}

void ScreenTimeModelTest::activityAppearingFindsFirstDay()
{
    ScreenTimeFixture f(ScreenTimeFixture::local(today, 10, 30));
    f.add(ScreenTimeFixture::local(today.addDays(-3), 9), ScreenTimeFixture::local(today.addDays(-3), 10));
    ScreenTimeSource source(f.clock, f.store->sessions(), [] { return false; });
    ScreenTimeModel model(source, us);
    // Without a service: every column empty, no rows, the scale 1.
    QCOMPARE(model.columns().size(), 24);
    QCOMPARE(totalSeconds(model.scoped()), 0.0);
    QCOMPARE(model.rows(), (AppRows{{}, 1.0}));
    QVERIFY(!model.canGoBack()); // remembered: no first day
    source.setActivity(f.activity.get());
    QVERIFY(model.canGoBack());
    model.step(-1);
    model.step(-1);
    QCOMPARE(totalSeconds(model.scoped()), 0.0);
    model.step(-1);
    QCOMPARE(totalSeconds(model.scoped()), 3600.0);
}

QTEST_MAIN(ScreenTimeModelTest)
#include "ScreenTimeModelTest.moc"
