#include "TimerTestSupport.h"

#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/PillButton.h"
#include "DesignSystem/ProgressRing.h"
#include "Support/ManualFrameTicker.h"
#include "TimerFeature/AccentPill.h"
#include "TimerFeature/AwayCard.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerClockFace.h"
#include "TimerFeature/TimerClosedViews.h"
#include "TimerFeature/TimerFormModel.h"
#include "TimerFeature/TimerSection.h"
#include "Support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>

namespace {

// Everything a timer view needs, with the page and both wings built and shown in black windows.
struct ViewsFixture : SessionFixture
{
    ManualFrameTicker frames;
    TimerFormModel form;
    SessionTimeline timeline{store->sessions(), clock};
    QWidget pageHost;
    TimerSection *section = nullptr;
    QWidget wingHost;
    TimerClosedRing *ring = nullptr;
    TimerClosedTime *time = nullptr;

    ViewsFixture()
    {
        for (QWidget *host : {&pageHost, &wingHost}) {
            host->setAutoFillBackground(true);
            QPalette pal = host->palette();
            pal.setColor(QPalette::Window, Qt::black);
            host->setPalette(pal);
        }
        auto *pageLayout = new QHBoxLayout(&pageHost);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        section = new TimerSection(TimerSectionEnvironment{timeline, form, frames});
        pageLayout->addWidget(section);
        pageHost.resize(460, 142);

        // Two wings of 60 beside a 180-wide gap, as the closed notch lays them out.
        ring = new TimerClosedRing(timeline, &wingHost);
        time = new TimerClosedTime(timeline, &wingHost);
        ring->setGeometry(0, 0, 60, 32);
        time->setGeometry(240, 0, 60, 32);
        wingHost.resize(300, 32);
    }
    FocusPanel *panel() const { return section->panel(); }
    QString shown() const { return panel()->clockText(); }
    void showAll()
    {
        pageHost.show();
        wingHost.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pageHost));
        pageHost.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pageHost));
    }
    void finishFade() { frames.advance(2); }
};

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 2);
}

} // namespace

class TimerViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Script steps: "+N" advance N s on the clock (the session clock may finish the session),
    // "=N" jump to start + N s without running anything, "p" pause, "r" resume, "+paused N"
    // add N s of paused time.
    void closedWings_data()
    {
        QTest::addColumn<OptD>("plan");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("planned, at its start") << OptD(1500) << QStringList{} << 1.0 << "25:00";
        QTest::newRow("planned, after 10 min") << OptD(1500) << QStringList{"+600"} << 0.6 << "15:00";
        QTest::newRow("planned, 0.4 s left") << OptD(1500) << QStringList{"=1499.6"} << 0.4 / 1500 << "00:01";
        QTest::newRow("planned, used up, not yet finished") << OptD(1500) << QStringList{"=1500"} << 0.0 << "00:00";
        QTest::newRow("planned, over an hour") << OptD(5400) << QStringList{"+1799"} << 3601.0 / 5400 << "1:00:01";
        QTest::newRow("planned, paused at 5 min") << OptD(1500) << QStringList{"+300", "p", "+600"} << 0.8 << "20:00";
        QTest::newRow("planned, resumed") << OptD(1500) << QStringList{"+300", "p", "+600", "r", "+60"} << 0.76
                                          << "19:00";
        QTest::newRow("planned, away time paused off") << OptD(1500) << QStringList{"+600", "paused 120"} << 0.68
                                                       << "17:00";
        QTest::newRow("stopwatch, 1 h 15 min") << OptD() << QStringList{"+4500"} << 0.25 << "1:15:00";
        QTest::newRow("stopwatch, 2 h") << OptD() << QStringList{"+7200"} << 0.0 << "2:00:00";
        QTest::newRow("stopwatch, paused") << OptD() << QStringList{"+900", "p", "+900"} << 0.25 << "15:00";
    }
    void closedWings()
    {
        QFETCH(OptD, plan);
        QFETCH(QStringList, script);
        QFETCH(double, fraction);
        QFETCH(QString, text);
        ViewsFixture f;
        f.showAll();
        QVERIFY(f.ring->isHidden() && f.time->isHidden()); // no session: no room taken
        QVERIFY(f.time->text().isEmpty());
        const QDateTime start = f.clock.now();
        f.start(plan);
        for (const QString &step : script) {
            if (step.startsWith(u'+'))
                f.clock.advance(step.mid(1).toDouble());
            else if (step.startsWith(u'='))
                f.clock.set(TimeMath::addSeconds(start, step.mid(1).toDouble()));
            else if (step == u"p")
                f.sessions().pause();
            else if (step == u"r")
                f.sessions().resume();
            else if (step.startsWith(QLatin1String("paused ")))
                f.sessions().addPausedTime(step.mid(7).toDouble());
        }
        QVERIFY(f.ring->isVisible() && f.time->isVisible());
        // Between ticks the ring keeps the last tick's value; shown again, it draws from now.
        f.wingHost.hide();
        f.wingHost.show();
        QVERIFY(qAbs(f.ring->ring()->progress() - fraction) < 1e-9);
        QCOMPARE(f.time->text(), text);
        QCOMPARE(f.panel()->clockText(), text); // the page shows the same running time
        f.sessions().stop();
        QVERIFY(f.ring->isHidden() && f.time->isHidden());
    }

    // One tick a second for every view together, each one moving the shown second; nothing
    // scheduled while paused, with nothing shown, or without a session.
    void oneSharedTickOnlyWhileSomethingCanChange()
    {
        ViewsFixture f;
        f.showAll();
        QCOMPARE(f.clock.pending(), 0); // no session: nothing scheduled at all
        QVERIFY(!f.timeline.isTicking());

        f.start(std::nullopt);
        QVERIFY(f.timeline.isTicking());
        QSignalSpy ticks(&f.timeline, &SessionTimeline::tick);
        QString last = f.time->text();
        int changed = 0;
        connect(&f.timeline, &SessionTimeline::tick, this, [&] {
            changed += f.time->text() != last;
            last = f.time->text();
        });
        f.clock.advance(60);
        QCOMPARE(ticks.size(), 60);
        QCOMPARE(changed, 60);
        QCOMPARE(f.time->text(), QStringLiteral("01:00"));

        f.sessions().pause();
        QVERIFY(!f.timeline.isTicking());
        f.sessions().resume();
        QVERIFY(f.timeline.isTicking());

        f.pageHost.hide();
        f.wingHost.hide();
        QVERIFY(!f.timeline.isTicking()); // a closed notch whose wings show something else

        f.wingHost.show();
        QVERIFY(f.timeline.isTicking());
        f.sessions().stop();
        QVERIFY(!f.timeline.isTicking());
        QCOMPARE(f.clock.pending(), 0);
    }

    // On the session clock's checks the timeline keeps no timer: the service's clock is the one
    // wake-up, each check moves the shown second (after a pause too), and the plan ends on time.
    void timelineOnTheSessionClock()
    {
        SessionFixture f;
        StoredSessionService &sessions = f.sessions();
        SessionTimeline timeline(sessions, f.clock, [&sessions](QObject *context, std::function<void()> onTick) {
            QObject::connect(&sessions, &StoredSessionService::ticked, context, std::move(onTick));
        });
        QObject view;
        timeline.setWatching(&view, true);
        f.start(90);
        QVERIFY(timeline.isTicking());
        QCOMPARE(f.clock.pending(), 1);
        QList<int> shown;
        connect(&timeline, &SessionTimeline::tick, this, [&] {
            shown << int(std::ceil(TimerClosedTime::value(*f.record(), f.clock.now())));
        });
        f.clock.advance(30.5);
        QCOMPARE(shown.size(), 30);
        QCOMPARE(f.clock.pending(), 1);

        sessions.pause();
        f.clock.advance(10);
        QVERIFY(!timeline.isTicking());
        QCOMPARE(shown.size(), 30); // the paused clock checks, but nothing moves
        sessions.resume();
        f.clock.advance(59.499);
        QVERIFY(f.record());
        f.clock.advance(0.001); // 90 s of work: the plan ends at once
        QVERIFY(!f.record());
        QCOMPARE(f.clock.pending(), 0);
        QCOMPARE(shown.size(), 89);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), 89 - i);
    }

    void chipsAndStopwatchSetTheForm()
    {
        ViewsFixture f;
        f.showAll();
        QCOMPARE(f.shown(), QStringLiteral("25:00"));
        const auto &chips = f.panel()->chipButtons();
        QCOMPARE(chips.size(), 3);
        QVERIFY(chips[0]->isEnabled());
        click(chips[2]);
        QCOMPARE(f.form.seconds(), 5400);
        QCOMPARE(f.shown(), QStringLiteral("1:30:00"));
        click(f.panel()->stopwatchToggle());
        QVERIFY(f.form.isStopwatch());
        QCOMPARE(f.shown(), QStringLiteral("0:00"));
        QCOMPARE(f.form.seconds(), 5400);
        click(chips[1]);
        QVERIFY(!f.form.isStopwatch());
        QCOMPARE(f.shown(), QStringLiteral("50:00"));
        shoot(&f.pageHost, QStringLiteral("timer-section-idle"));
    }

    // Typing a time: keys go to the field that replaced the clock.
    void typing_data()
    {
        QTest::addColumn<bool>("stopwatch");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish"); // "return", "escape", "start"
        QTest::addColumn<bool>("stillEditing");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<OptD>("startedPlan");
        QTest::newRow("units, Return") << false << "1h 22m 32s" << "return" << false << "1:22:32" << OptD();
        QTest::newRow("unreadable, Return keeps typing") << false << "1 h" << "return" << true << "" << OptD();
        QTest::newRow("Escape keeps the form") << false << "45" << "escape" << false << "25:00" << OptD();
        QTest::newRow("minutes, start without Return") << false << "45" << "start" << false << "45:00" << OptD(2700);
        QTest::newRow("unreadable, start uses the last length") << false << "90 m" << "start" << false << "25:00"
                                                                << OptD(1500);
        QTest::newRow("stopwatch off by a typed time") << true << "25" << "return" << false << "25:00" << OptD();
        QTest::newRow("stopwatch: 0:00 as typed cannot be read") << true << "" << "return" << true << "" << OptD();
    }
    void typing()
    {
        QFETCH(bool, stopwatch);
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(bool, stillEditing);
        QFETCH(QString, shown);
        QFETCH(OptD, startedPlan);
        ViewsFixture f;
        f.form.setIsStopwatch(stopwatch);
        f.showAll();
        FocusPanel *panel = f.panel();
        QLineEdit *field = panel->field();
        click(panel->clockFace());
        QVERIFY(panel->isEditing());
        QVERIFY(field->isVisible() && panel->clockFace()->isHidden());
        QCOMPARE(field->text(), stopwatch ? QStringLiteral("0:00") : QStringLiteral("25:00"));
        QVERIFY(NotchPreferences::gather(&f.pageHost).keepsOpen);
        QTRY_VERIFY(field->hasSelectedText() && field->selectedText() == field->text());
        if (stopwatch)
            QCOMPARE(field->palette().color(QPalette::Text), timerRed()); // 0 is out of range
        QTest::keyClicks(field, typed); // replaces the selected text
        if (!typed.isEmpty())
            QCOMPARE(field->text(), typed);
        if (finish == u"return")
            QTest::keyClick(field, Qt::Key_Return);
        else if (finish == u"escape")
            QTest::keyClick(field, Qt::Key_Escape);
        else
            click(panel->startButton());

        QCOMPARE(panel->isEditing(), stillEditing);
        QCOMPARE(NotchPreferences::gather(&f.pageHost).keepsOpen, stillEditing);
        if (stillEditing) {
            QCOMPARE(field->palette().color(QPalette::Text), timerRed());
            if (!typed.isEmpty())
                shoot(&f.pageHost, QStringLiteral("timer-section-typing-unreadable"));
            return;
        }
        QVERIFY(panel->clockFace()->isVisible());
        const SessionRecord *record = f.record();
        QCOMPARE(record != nullptr, startedPlan.has_value() || finish == u"start");
        if (record)
            QCOMPARE(record->plannedDuration, startedPlan);
        else
            QCOMPARE(f.shown(), shown);
        if (shown == u"1:22:32") {
            for (QAbstractButton *chip : panel->chipButtons())
                QVERIFY(!static_cast<const QWidget *>(chip)->property("selected").toBool());
        }
    }

    void typingEndsWhenTheFieldLosesFocus()
    {
        ViewsFixture f;
        f.showAll();
        FocusPanel *panel = f.panel();
        click(panel->clockFace());
        QTRY_VERIFY(panel->field()->hasSelectedText());
        QTest::keyClicks(panel->field(), QStringLiteral("10"));
        panel->field()->clearFocus();
        QVERIFY(!panel->isEditing());
        QCOMPARE(f.form.seconds(), 600);
    }

    void startPauseResumeEnd()
    {
        ViewsFixture f;
        f.showAll();
        FocusPanel *panel = f.panel();
        click(panel->startButton());
        QVERIFY(f.record());
        QCOMPARE(f.record()->plannedDuration, OptD(1500));
        QVERIFY(panel->startButton()->isHidden());
        QVERIFY(panel->pauseResumeButton()->isVisible() && panel->endButton()->isVisible());
        QCOMPARE(panel->pauseResumeButton()->toolTip(), QStringLiteral("Pause"));
        QVERIFY(panel->chipsRow()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(f.frames.framesRunning()); // the chips fade out
        f.finishFade();
        QCOMPARE(panel->chipsOpacity(), 0.0);
        QVERIFY(panel->chipsRow()->isHidden());
        click(panel->clockFace()); // no typing during a session
        QVERIFY(!panel->isEditing());
        QVERIFY(panel->clockFace()->toolTip().isEmpty());

        f.clock.advance(61);
        QCOMPARE(f.shown(), QStringLiteral("23:59"));
        shoot(&f.pageHost, QStringLiteral("timer-section-running"));
        shoot(&f.wingHost, QStringLiteral("timer-wings-planned"));
        click(panel->pauseResumeButton());
        QVERIFY(f.record()->pausedAt);
        QCOMPARE(panel->pauseResumeButton()->toolTip(), QStringLiteral("Resume"));
        QVERIFY(qAbs(panel->clockFace()->color().alphaF() - 0.7) < 0.001);
        f.clock.advance(30);
        QCOMPARE(f.shown(), QStringLiteral("23:59")); // frozen while paused
        shoot(&f.pageHost, QStringLiteral("timer-section-paused"));
        click(panel->pauseResumeButton());
        QVERIFY(!f.record()->pausedAt);
        f.clock.advance(1);
        QCOMPARE(f.shown(), QStringLiteral("23:58"));

        click(panel->endButton());
        QVERIFY(!f.record());
        QVERIFY(panel->startButton()->isVisible());
        QVERIFY(!panel->chipsRow()->testAttribute(Qt::WA_TransparentForMouseEvents));
        f.finishFade();
        QCOMPARE(panel->chipsOpacity(), 1.0);
        QCOMPARE(f.shown(), QStringLiteral("25:00")); // the form was not reset

        // Seen by nobody (the notch closed), the page jumps instead of running display frames.
        f.pageHost.hide();
        f.start(1500);
        QVERIFY(!f.frames.framesRunning());
        QCOMPARE(panel->chipsOpacity(), 0.0);
    }

    void returnStartsOnlyWhileNoTextFieldHasFocus()
    {
        ViewsFixture f;
        QLineEdit other; // another page's field in the same window
        f.pageHost.layout()->addWidget(&other);
        f.showAll();
        other.setFocus();
        QTest::keyClick(&other, Qt::Key_Return);
        QVERIFY(!f.record());
        other.clearFocus();
        QTest::keyClick(&f.pageHost, Qt::Key_Return);
        QVERIFY(f.record());
    }

    void stopwatchWingsAndAPlanOfOverAnHour()
    {
        ViewsFixture f;
        f.showAll();
        f.form.setSeconds(5400);
        click(f.panel()->startButton());
        QCOMPARE(f.shown(), QStringLiteral("1:30:00"));
        f.clock.advance(1800.5);
        QCOMPARE(f.shown(), QStringLiteral("1:00:00"));
        f.clock.advance(1);
        QCOMPARE(f.shown(), QStringLiteral("59:59"));
        f.sessions().stop();
        f.form.setIsStopwatch(true);
        click(f.panel()->startButton());
        f.clock.advance(4500);
        QCOMPARE(f.time->text(), QStringLiteral("1:15:00"));
        shoot(&f.wingHost, QStringLiteral("timer-wings-stopwatch"));
    }

    void awayCard_data()
    {
        QTest::addColumn<double>("away");
        QTest::addColumn<QString>("text");
        QTest::newRow("300 s") << 300.0 << "No input for 5 min · Were you active?";
        QTest::newRow("359 s") << 359.0 << "No input for 5 min · Were you active?";
        QTest::newRow("600 s") << 600.0 << "No input for 10 min · Were you active?";
    }
    void awayCard()
    {
        QFETCH(double, away);
        QFETCH(QString, text);
        AwayFixture f;
        QWidget host;
        host.resize(AwayCard::size);
        auto *card = new AwayCard(*f.check, &host);
        card->resize(AwayCard::size);
        host.show();
        QVERIFY(card->isHidden()); // nothing asked yet
        f.clock.advance(1000);
        f.startSession(1500);
        f.ask(away);
        QCOMPARE(f.check->away(), OptD(away));
        QVERIFY(card->isVisible());
        QCOMPARE(card->text(), text);
        shoot(&host, QStringLiteral("away-card"));
        click(card->noButton());
        QCOMPARE(f.pausedTotal(), away);
        QVERIFY(card->isVisible()); // the closing card keeps its text while the slot shrinks
        QCOMPARE(card->text(), text);

        f.ask(400);
        click(card->yesButton());
        QCOMPARE(f.check->away(), std::nullopt);
        QCOMPARE(f.pausedTotal(), away);
    }

    void accentPillWithoutSymbolIsItsTitleAlone()
    {
        int clicks = 0;
        AccentPill pill(QStringLiteral("Yes"), std::nullopt, 28, [&] { ++clicks; });
        AccentPill withSymbol(QStringLiteral("Yes"), QStringLiteral("play.fill"), 28, [] {});
        QCOMPARE(pill.sizeHint().height(), 28);
        QCOMPARE(withSymbol.sizeHint().width() - pill.sizeHint().width(), 14); // 9 symbol + 5 gap
        pill.resize(pill.sizeHint());
        pill.show();
        QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1)); // outside the capsule
        QCOMPARE(clicks, 1);
    }
};

QTEST_MAIN(TimerViewsTest)
#include "TimerViewsTest.moc"
