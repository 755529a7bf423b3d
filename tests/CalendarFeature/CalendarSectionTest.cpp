#include "CalendarFeature/CalendarSection.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/MonthGrid.h"
#include "CalendarFeature/SyncStatus.h"
#include "DesignSystem/PillButton.h"
#include "DesignSystem/ViewMotion.h"
#include "Support/CalendarEvents.h"
#include "Support/FakeCalendarService.h"
#include "Support/ManualClock.h"
#include "Support/ManualFrameTicker.h"
#include "Support/Screenshot.h"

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

    // The first appearance fades the card in while it slides 6 points down into place, on a
    // spring of response 0.4 s and damping 0.8: opacity and offset move as one, so the card is
    // opaque exactly when it reaches its place, passes it by about 1.5 % (0.09 pt) a third of a
    // second in, and settles there, after which no frames run. Reduced motion only fades.
    void entrance_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("spring") << false;
        QTest::newRow("reduced motion") << true;
    }
    void entrance()
    {
        QFETCH(bool, reduceMotion);
        ManualFrameTicker ticker;
        MotionSettings settings(0.15, reduceMotion);
        QWidget panel;
        ViewMotion::setEnvironment(&panel, &ticker, &settings);
        Page page;
        page.calendar.list = {{QStringLiteral("me@example.com"), false}};
        page.calendar.month = {makeEvent(QStringLiteral("Focus"), local(3, 2, 10), 60)};
        CalendarSection &section = page.make();
        section.setParent(&panel);
        panel.resize(section.size());
        panel.show();
        // Layouts settle as the event loop would settle them before the first frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *card = section.content();
        const int restY = card->y();
        const auto look = [card] { return FadeEffect::lookOf(card); };
        QCOMPARE(look().opacity, 0.0);
        QCOMPARE(look().offsetY, reduceMotion ? 0.0 : -6.0);

        double peak = -6;
        double peakTime = 0;
        double t = 0;
        for (int frame = 1; ticker.framesRunning() && frame <= 120; ++frame) {
            ticker.advance(1.0 / 60);
            t = frame / 60.0;
            const FadeEffect::Look l = look();
            QCOMPARE(card->y(), restY); // the card's place stays; only its drawing moves
            if (reduceMotion)
                QCOMPARE(l.offsetY, 0.0);
            else if (l.opacity < 1)
                QVERIFY2(std::abs(l.offsetY + 6 * (1 - l.opacity)) < 1e-9, "opacity and offset move as one");
            if (l.offsetY > peak) {
                peak = l.offsetY;
                peakTime = t;
            }
            if (!reduceMotion && (frame == 3 || frame == 6 || frame == 20))
                saveScreenshot(&panel, QStringLiteral("calendar-entrance-frame-%1").arg(frame, 2, 10, QLatin1Char('0')));
        }
        if (reduceMotion) {
            QVERIFY2(t < NotchMotion::reduced.duration + 0.02, "the short reduced curve");
        } else {
            QVERIFY2(peak > 0.06 && peak < 0.12, qPrintable(QString("overshoot %1 pt").arg(peak)));
            QVERIFY2(std::abs(peakTime - 0.333) < 0.03, qPrintable(QString("peak at %1 s").arg(peakTime)));
            QVERIFY2(t > 0.6 && t < 1.5, qPrintable(QString("settled after %1 s").arg(t)));
        }
        QVERIFY(!ticker.framesRunning());
        QVERIFY(!card->graphicsEffect()); // at rest the card paints directly
        saveScreenshot(&panel, QString::fromLatin1(reduceMotion ? "calendar-entrance-reduced-end" : "calendar-entrance-end"));

        // Shown again, the page stays as it is.
        section.hide();
        section.show();
        QVERIFY(!ticker.framesRunning());
        QVERIFY(!card->graphicsEffect());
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
