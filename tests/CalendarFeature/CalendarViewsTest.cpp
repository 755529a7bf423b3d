#include "CalendarFeature/CalendarView.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/LinkText.h"
#include "CalendarFeature/MonthGrid.h"
#include "CalendarFeature/SyncStatus.h"
#include "CalendarFeature/TimelineCanvas.h"
#include "DesignSystem/PillButton.h"
#include "Support/CalendarEvents.h"
#include "Support/FakeCalendarService.h"
#include "Support/ManualClock.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int month, int day, int h, int m = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(h, m), berlin);
}

// Lets every link open, recording it in `opened`.
UrlOpener recordInto(QList<QUrl> &opened)
{
    return [&opened](const QUrl &u) {
        opened << u;
        return true;
    };
}

// A calendar card on a fake service and a manual clock; opened links are recorded.
struct Card
{
    explicit Card(QDateTime now = local(3, 2, 9))
        : clock(now)
    {
        calendar.list = {{QStringLiteral("me@example.com"), false}};
    }
    ManualClock clock;
    FakeCalendarService calendar;
    QList<QUrl> opened;
    int settingsOpened = 0;
    bool sample = false;
    bool canSignIn = true;
    std::unique_ptr<CalendarView> view;

    CalendarView &make()
    {
        view = std::make_unique<CalendarView>(CalendarViewInputs{
            calendar, clock, [this] { ++settingsOpened; }, [this] { return sample; },
            recordInto(opened),
            CalendarSystem(berlin, QLocale("en_US")), false, canSignIn});
        view->resize(800, 344);
        view->show();
        return *view;
    }
    QStringList timelineTitles() const
    {
        QStringList titles;
        for (const CalendarEvent &e : view->timeline()->events())
            titles << e.title;
        return titles;
    }
    bool key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(view.get(), &press);
        return press.isAccepted();
    }
};

} // namespace

class CalendarViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What the day column shows: the timeline's events, or in its place a button to the calendar
    // settings ("button: …") or, in a build that cannot sign in, a text ("text: …").
    void dayBody_data()
    {
        QTest::addColumn<bool>("canSignIn");
        QTest::addColumn<QList<CalendarAccount>>("accounts");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QString>("inPlace");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("syncStatus");
        const QList<CalendarAccount> none;
        const QList<CalendarAccount> stale{{"a@example.com", true}};
        const QList<CalendarAccount> one{{"a@example.com", true}, {"b@example.com", false}};
        const QStringList samples{"Standup", "Design review", "1:1 with Veska"};
        const QString unavailable = QStringLiteral("text: Not available in this build");
        QTest::newRow("no accounts") << true << none << false << "button: Connect Google Calendar" << QStringList{} << false;
        QTest::newRow("every account must sign in") << true << stale << false << "button: Sign in again" << QStringList{} << false;
        QTest::newRow("one signed in") << true << one << false << "" << QStringList{"Focus"} << true;
        QTest::newRow("tour without accounts") << true << none << true << "" << samples << false;
        QTest::newRow("tour with a stale account") << true << stale << true << "" << samples << false;
        QTest::newRow("tour with a signed-in account") << true << one << true << "" << QStringList{"Focus"} << true;
        // Without a client identifier no sign-in can work: no button leads to one.
        QTest::newRow("no sign-in: no accounts") << false << none << false << unavailable << QStringList{} << false;
        QTest::newRow("no sign-in: every account must sign in") << false << stale << false << unavailable << QStringList{} << false;
        QTest::newRow("no sign-in: one signed in") << false << one << false << "" << QStringList{"Focus"} << true;
        QTest::newRow("no sign-in: tour without accounts") << false << none << true << "" << samples << false;
    }
    void dayBody()
    {
        QFETCH(bool, canSignIn);
        QFETCH(QList<CalendarAccount>, accounts);
        QFETCH(bool, sample);
        QFETCH(QString, inPlace);
        QFETCH(QStringList, titles);
        QFETCH(bool, syncStatus);
        Card card;
        card.canSignIn = canSignIn;
        card.sample = sample;
        card.calendar.list = accounts;
        CalendarEvent allDay = makeEvent("Holiday", local(3, 2, 0), 24 * 60);
        allDay.isAllDay = true;
        card.calendar.month = {allDay, makeEvent("Focus", local(3, 2, 10), 60)};
        CalendarView &view = card.make();
        QString shown;
        if (PillButton *button = view.settingsButton())
            shown = QStringLiteral("button: ") + button->title();
        const QLabel *text = view.signInUnavailableLabel();
        if (text && text->isVisibleTo(&view)) {
            QVERIFY(shown.isEmpty());
            shown = QStringLiteral("text: ") + text->text();
        }
        QCOMPARE(shown, inPlace);
        QCOMPARE(view.timeline()->isVisibleTo(&view), inPlace.isEmpty());
        if (inPlace.isEmpty())
            QCOMPARE(card.timelineTitles(), titles);
        QCOMPARE(view.syncStatus()->isVisibleTo(&view), syncStatus);
        if (view.settingsButton()) {
            QTest::mouseClick(view.settingsButton(), Qt::LeftButton);
            QCOMPARE(card.settingsOpened, 1);
        }
    }

    void keys()
    {
        Card card(local(12, 10, 9));
        CalendarView &view = card.make();
        QCOMPARE(view.titleText(), QString("December"));
        QVERIFY(card.key(Qt::Key_Right));
        QCOMPARE(view.titleText(), QString("January"));
        QCOMPARE(card.calendar.loads.size(), 1);
        QCOMPARE(view.dayHeaderText(), QString("Today"));
        QVERIFY(card.key(Qt::Key_T));
        QCOMPARE(view.titleText(), QString("December"));
        QVERIFY(!view.shownMonth());

        QVERIFY(!card.key(Qt::Key_R));
        QVERIFY(!card.key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier));
        const int before = int(card.calendar.syncs.size());
        QVERIFY(card.key(Qt::Key_R, Qt::ControlModifier));
        QCOMPARE(card.calendar.syncs.mid(before), QList<bool>{true});

        // Escape is the card's only while the picker (or a preview) is open.
        QTest::mouseClick(view.monthTitleButton(), Qt::LeftButton);
        QVERIFY(view.pickerOpen());
        QCOMPARE(view.titleText(), QString("2026"));
        QVERIFY(card.key(Qt::Key_Escape));
        QVERIFY(!view.pickerOpen());
        QVERIFY(!card.key(Qt::Key_Escape));
    }

    void syncsWhenStale_data()
    {
        QTest::addColumn<int>("age"); // -1: never synced
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("syncs");
        QTest::newRow("299 s") << 299 << true << 0;
        QTest::newRow("301 s") << 301 << true << 1;
        QTest::newRow("never") << -1 << true << 1;
        QTest::newRow("no signed-in account") << -1 << false << 0;
    }
    void syncsWhenStale()
    {
        QFETCH(int, age);
        QFETCH(bool, signedIn);
        QFETCH(int, syncs);
        Card card;
        card.calendar.list = {{"a@example.com", !signedIn}};
        if (age >= 0)
            card.calendar.last = card.clock.now().addSecs(-age);
        card.make();
        QCOMPARE(card.calendar.syncs, QList<bool>(syncs, false));
    }

    void otherMonthsAndDays()
    {
        Card card;
        CalendarView &view = card.make();
        view.stepMonth(1);
        QCOMPARE(card.calendar.loads.size(), 1);
        QCOMPARE(card.calendar.loads.first(), *view.shownMonth());
        MonthGrid *grid = view.monthGrid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayCellRect(10).center().toPoint());
        QCOMPARE(view.dayHeaderText(), QString("10 Friday"));
        QVERIFY(card.timelineTitles().isEmpty()); // not loaded yet

        card.calendar.others.insert(local(4, 1, 0), {makeEvent("Trip", local(4, 10, 8), 90)});
        Q_EMIT card.calendar.otherMonthsChanged();
        QCOMPARE(card.timelineTitles(), QStringList{"Trip"});

        // Back to this month; clicking today's number reads "Today".
        QVERIFY(card.key(Qt::Key_Left));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayCellRect(2).center().toPoint());
        QCOMPARE(view.dayHeaderText(), QString("Today"));
    }

    void timelineBlocksAndJoin()
    {
        QList<QUrl> opened;
        DayTimeline timeline(CalendarSystem(berlin, QLocale("en_GB")), recordInto(opened));
        timeline.resize(350, 300);
        timeline.show();
        const QString meet = "https://meet.google.com/abc-defg-hij";
        timeline.setDay(local(3, 2, 0), local(3, 2, 9, 50),
                        {makeEvent("a", local(3, 2, 10), 60, meet), makeEvent("b", local(3, 2, 10), 60),
                         makeEvent("evil", local(3, 2, 13), 30, QString("file:///etc/passwd"))});
        QCOMPARE(timeline.blockRect("a"), QRectF(50, 10 * 40 + 8 + 1, 148, 38));
        QCOMPARE(timeline.blockRect("b").x(), 202.0);
        QVERIFY(!timeline.joinButton("b"));
        QVERIFY(!timeline.joinButton("evil"));
        QAbstractButton *join = timeline.joinButton("a");
        QVERIFY(join);
        QCOMPARE(join->geometry().right() + 1, 50 + 148 - 8);
        QTest::mouseClick(join, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(meet)});
        QVERIFY(!timeline.previewOpen()); // the click does not reach the block

        // A join button checks the link again when clicked.
        JoinButton direct(makeEvent("x", local(3, 2, 10), 30, QString("javascript:alert(1)")), recordInto(opened), nullptr);
        direct.click();
        QCOMPARE(opened.size(), 1);
    }

    void previewOpensInPlace()
    {
        QList<QUrl> opened;
        DayTimeline timeline(CalendarSystem(berlin, QLocale("en_GB")), recordInto(opened));
        timeline.resize(350, 300);
        timeline.show();
        CalendarEvent a = makeEvent("a", local(3, 2, 10), 60, QString("https://meet.google.com/abc"));
        a.location = "Room <b>4</b>";
        a.notes = "Agenda https://docs.example/agenda\nand more lines of notes that wrap around the block";
        const CalendarEvent b = makeEvent("b", local(3, 2, 10, 30), 60);
        const CalendarEvent later = makeEvent("later", local(3, 2, 14), 30);
        timeline.setDay(local(3, 2, 0), local(3, 2, 9, 50), {a, b, later});
        const double laterY = timeline.blockRect("later").y();

        QTest::mouseClick(timeline.canvas(), Qt::LeftButton, {}, timeline.blockRect("b").center().toPoint());
        QVERIFY(timeline.previewOpen());
        QCOMPARE(timeline.preview()->id, QString("b"));
        QCOMPARE(timeline.blockRect("b").x(), 50.0);
        QCOMPARE(timeline.blockRect("b").width(), 300.0);

        timeline.togglePreview(a);
        QWidget *preview = timeline.previewWidget();
        QVERIFY(preview);
        QVERIFY(timeline.previewShift() > 0);
        QCOMPARE(timeline.blockRect("later").y(), laterY + timeline.previewShift());
        QVERIFY(!timeline.joinButton("a")); // the preview has its own
        auto *content = static_cast<PreviewContent *>(preview);
        QCOMPARE(content->location()->text(), QString("Room <b>4</b>"));
        QCOMPARE(content->notes()->links().size(), 1);

        QTest::mouseClick(timeline.previewJoinButton(), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://meet.google.com/abc")});
        QVERIFY(timeline.previewOpen());

        // A click on the empty canvas closes it; so does a new day.
        QTest::mouseClick(timeline.canvas(), Qt::LeftButton, {}, QPoint(10, 20));
        QVERIFY(!timeline.previewOpen());
        timeline.togglePreview(a);
        timeline.setDay(local(3, 3, 0), local(3, 2, 9, 50), {});
        QVERIFY(!timeline.previewOpen());
    }

    // A scroll puts content y at the top of the visible area, clamped to the scrollable range.
    void scrollToTarget_data()
    {
        QTest::addColumn<int>("height"); // of the timeline
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("top"); // -1: the end of the range
        QTest::newRow("inside") << 300 << 200.4 << 200;
        QTest::newRow("above the content") << 300 << -50.0 << 0;
        QTest::newRow("beyond the content") << 300 << 5000.0 << -1;
        QTest::newRow("content shorter than the view") << 1100 << 300.0 << 0;
    }
    void scrollToTarget()
    {
        QFETCH(int, height);
        QFETCH(double, y);
        QFETCH(int, top);
        QList<QUrl> opened;
        DayTimeline timeline(CalendarSystem(berlin, QLocale("en_GB")), recordInto(opened));
        timeline.resize(350, height);
        timeline.show();
        timeline.setDay(local(3, 2, 0), local(3, 3, 9), {});
        const int end = std::max(0, timeline.canvas()->height() - timeline.viewport()->height());
        QCOMPARE(timeline.verticalScrollBar()->maximum(), end);
        for (bool animated : {false, true}) {
            timeline.scrollTo(100, false);
            timeline.scrollTo(y, animated);
            if (auto *animation = timeline.findChild<QVariantAnimation *>(); animated && animation)
                animation->setCurrentTime(animation->duration());
            QCOMPARE(timeline.verticalScrollBar()->value(), top < 0 ? end : top);
        }
    }

    // An animated scroll takes 0.45 s on the curve (0.2, 0.8) (0.2, 1): fast at first, then
    // easing into place. The user's own scrolling ends it where it stands.
    void scrollToAnimatesUntilTheUserScrolls()
    {
        QList<QUrl> opened;
        DayTimeline timeline(CalendarSystem(berlin, QLocale("en_GB")), recordInto(opened));
        timeline.resize(350, 300);
        timeline.show();
        timeline.setDay(local(3, 2, 0), local(3, 3, 9), {});
        QScrollBar *bar = timeline.verticalScrollBar();
        timeline.scrollTo(0, false);

        timeline.scrollTo(400, true);
        auto *animation = timeline.findChild<QVariantAnimation *>();
        QVERIFY(animation);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        QCOMPARE(animation->duration(), 450);
        QCOMPARE(bar->value(), 0);
        animation->setCurrentTime(45);
        QVERIFY2(std::abs(bar->value() - 400 * 0.397) <= 3, qPrintable(QString::number(bar->value())));
        animation->setCurrentTime(90);
        QVERIFY2(std::abs(bar->value() - 400 * 0.682) <= 3, qPrintable(QString::number(bar->value())));
        animation->setCurrentTime(225);
        QVERIFY2(std::abs(bar->value() - 400 * 0.946) <= 3, qPrintable(QString::number(bar->value())));
        animation->setCurrentTime(450);
        QCOMPARE(bar->value(), 400);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);

        // Scrolling back up, the user turns the wheel: the animation stops where it stands and
        // the wheel moves on from there.
        timeline.scrollTo(0, true);
        animation->setCurrentTime(90);
        const int stood = bar->value();
        QVERIFY(stood > 0 && stood < 400);
        const QPoint at(100, 100);
        QWheelEvent wheel(at, timeline.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(timeline.viewport(), &wheel);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        QVERIFY2(bar->value() > stood, "the wheel scrolls down from where the animation stood");
    }

    void linkTextOpensOnlyAllowedLinks()
    {
        QList<QUrl> opened;
        LinkText text(recordInto(opened));
        text.resize(400, 100);
        text.show();
        text.setText("<b>Dial</b> javascript:alert(1) or file:///etc/passwd, then https://docs.example/a.", 0.8);
        QCOMPARE(text.links().size(), 1);
        QSignalSpy hovered(&text, &LinkText::linkHovered);
        const QPoint onLink = text.linkPosition(0).toPoint();
        QTest::mouseMove(&text, onLink);
        QCOMPARE(hovered.size(), 1);
        QVERIFY(text.hoveredLink());
        QTest::mouseClick(&text, Qt::LeftButton, {}, onLink);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://docs.example/a")});
        // The same text again keeps the hover; a new text drops it.
        text.setText(text.text(), 0.8);
        QVERIFY(text.hoveredLink());
        text.setText("nothing here", 0.8);
        QVERIFY(!text.hoveredLink());
        QCOMPARE(hovered.last().first().toBool(), false);
    }

    void syncStatusStates()
    {
        ManualClock clock(local(3, 2, 9));
        FakeCalendarService calendar;
        calendar.list = {{QStringLiteral("me@example.com"), false}};
        int syncs = 0;
        SyncStatus status(calendar, clock, CalendarSystem(berlin, QLocale("en_US")), [&] { ++syncs; });
        status.show();
        QCOMPARE(status.text(), QString());

        calendar.setSyncState(false, false, clock.now().addSecs(-30));
        QCOMPARE(status.text(), QString("Updated just now"));
        QCOMPARE(clock.dueTimes(), QList<QDateTime>{clock.now().addSecs(30)});
        clock.advance(30);
        QCOMPARE(status.text(), QString("Updated 1 min ago"));
        clock.advance(59 * 60);
        QCOMPARE(status.text(), QString("Updated at 8:59 AM"));
        QCOMPARE(clock.pending(), 0); // the text no longer changes: nothing wakes

        calendar.setSyncState(true, true, calendar.last);
        QCOMPARE(status.state(), SyncStatus::State::updating);
        QCOMPARE(status.text(), QString("Updating events…"));
        calendar.setSyncState(false, true, calendar.last);
        QCOMPARE(status.state(), SyncStatus::State::failed);
        QVERIFY(status.retryButton()->isVisibleTo(&status));
        QTest::mouseClick(status.retryButton(), Qt::LeftButton);
        QCOMPARE(syncs, 1);
        status.hide();
        QCOMPARE(clock.pending(), 0);
    }
};

QObject *makeCalendarViewsTest()
{
    return new CalendarViewsTest;
}

#include "CalendarViewsTest.moc"
