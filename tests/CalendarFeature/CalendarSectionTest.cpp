#include "CalendarFeature/CalendarSection.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/MonthGrid.h"
#include "CalendarFeature/SyncStatus.h"
#include "DesignSystem/PillButton.h"
#include "Support/FakeCalendarService.h"
#include "Support/ManualClock.h"

#include <QTest>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int month, int day, int h, int m = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(h, m), berlin);
}

// The calendar page on a fake service, as the application makes it.
struct Page
{
    ManualClock clock{local(3, 2, 9)};
    FakeCalendarService calendar;
    int settingsOpened = 0;
    std::unique_ptr<CalendarSection> section;

    CalendarSection &make()
    {
        section = std::make_unique<CalendarSection>(CalendarViewInputs{
            calendar, clock, [this] { ++settingsOpened; }, [] { return false; },
            [](const QUrl &) { return true; }, CalendarSystem(berlin, QLocale("en_US"))});
        section->resize(800, 500);
        return *section;
    }
};

} // namespace

class CalendarSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The section shows the service's calendar: the month, the day's events and the sync status.
    void showsTheCalendarOfTheService()
    {
        Page page;
        page.calendar.list = {{QStringLiteral("me@example.com"), false}};
        page.calendar.last = page.clock.now().addSecs(-30);
        CalendarEvent focus;
        focus.id = focus.title = QStringLiteral("Focus");
        focus.start = local(3, 2, 10);
        focus.end = focus.start.addSecs(3600);
        page.calendar.month = {focus};
        CalendarSection &section = page.make();
        section.show();

        CalendarView *view = section.view();
        QVERIFY(view);
        QCOMPARE(view->titleText(), QString("March"));
        QVERIFY(view->monthGrid()->isVisibleTo(&section));
        QCOMPARE(view->dayHeaderText(), QString("Today"));
        QVERIFY(view->timeline()->isVisibleTo(&section));
        QCOMPARE(view->timeline()->events().size(), 1);
        QCOMPARE(view->timeline()->events().first().title, QString("Focus"));
        QVERIFY(view->syncStatus()->isVisibleTo(&section));
        QCOMPARE(view->syncStatus()->text(), QString("Updated just now"));
        QVERIFY(page.calendar.syncs.isEmpty()); // synced 30 s ago: not stale

        // A later sync reaches the page through the service's notifications.
        page.calendar.setSyncState(true, false, page.calendar.last);
        QCOMPARE(view->syncStatus()->text(), QString("Updating events…"));
        // So do new events.
        CalendarEvent review = focus;
        review.id = review.title = QStringLiteral("Review");
        review.start = local(3, 2, 14);
        review.end = review.start.addSecs(1800);
        page.calendar.setMonthEvents({focus, review});
        QCOMPARE(view->timeline()->events().size(), 2);
    }

    // Without a signed-in account the page offers the calendar settings, and the button runs the
    // section's settings action.
    void settingsActionWithoutAccounts_data()
    {
        QTest::addColumn<QList<CalendarAccount>>("accounts");
        QTest::addColumn<QString>("button");
        QTest::newRow("no account") << QList<CalendarAccount>{} << "Connect Google Calendar";
        QTest::newRow("every account must sign in")
            << QList<CalendarAccount>{{QStringLiteral("a@example.com"), true}} << "Sign in again";
    }
    void settingsActionWithoutAccounts()
    {
        QFETCH(QList<CalendarAccount>, accounts);
        QFETCH(QString, button);
        Page page;
        page.calendar.list = accounts;
        CalendarSection &section = page.make();
        section.show();
        PillButton *settings = section.view()->settingsButton();
        QVERIFY(settings);
        QCOMPARE(settings->title(), button);
        QVERIFY(!section.view()->timeline()->isVisibleTo(&section));
        QTest::mouseClick(settings, Qt::LeftButton);
        QCOMPARE(page.settingsOpened, 1);
    }

    // The page is 384 high whatever its width; the card lies 14 below its top and ends 26 above
    // its bottom.
    void pageGeometry()
    {
        Page page;
        CalendarSection &section = page.make();
        section.show();
        QCOMPARE(section.height(), CalendarSection::pageHeight);
        const QRect card(section.view()->mapTo(&section, QPoint(0, 0)), section.view()->size());
        QCOMPARE(card.top(), 14);
        QCOMPARE(card.height(), CalendarSection::pageHeight - 14 - 26);
    }

    // The entrance plays once per page: showing the page again neither replays it nor resets
    // the card's own state.
    void appearsOnce()
    {
        Page page;
        page.calendar.list = {{QStringLiteral("me@example.com"), false}};
        CalendarSection &section = page.make();
        QVERIFY(!section.appeared());
        section.show();
        QVERIFY(section.appeared());
        section.view()->stepMonth(1);
        section.hide();
        section.show();
        QVERIFY(section.appeared());
        QCOMPARE(section.view()->titleText(), QString("April"));
    }
};

QObject *makeCalendarSectionTest()
{
    return new CalendarSectionTest;
}

#include "CalendarSectionTest.moc"
