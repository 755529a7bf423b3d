// The calendar as the launch wires it: the meeting alert at its step, the "calendar" page, and
// the meeting card in the closed notch's alert slot, whose Join hands the link to the desktop.
#include "PanelShot.h"
#include "WiringRig.h"

#include "CalendarFeature/CalendarSection.h"
#include "CalendarFeature/CalendarView.h"
#include "MeetingFeature/MeetingAlert.h"
#include "MeetingFeature/MeetingCard.h"
#include "Nuvek/ClosedNotchContent.h"
#include "NotchShell/NotchPanel.h"
#include "Domain/TimeMath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class AppCalendarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qunsetenv("DISPLAY"); }
    void launchSteps();
    void calendarPage_data();
    void calendarPage();
    void meetingCardInTheAlertSlot();
};

void AppCalendarTest::launchSteps()
{
    WiringRig rig;
    // The alert comes before the away check, and its task after it.
    const qsizetype away = rig.steps.indexOf(QStringLiteral("awayCheck"));
    QVERIFY(away > 0);
    QCOMPARE(rig.steps.at(away - 1), QStringLiteral("meetingAlert"));
    QCOMPARE(rig.steps.at(away + 1), QStringLiteral("meetings"));
    QVERIFY(rig.delegate->meetingAlertObject());
}

// Without an account the page offers to connect one, or says that this build cannot.
void AppCalendarTest::calendarPage_data()
{
    QTest::addColumn<QString>("clientID");
    QTest::addColumn<bool>("canConnect");
    QTest::newRow("a client identifier") << QStringLiteral("123-abc.apps.googleusercontent.com") << true;
    QTest::newRow("none") << QString() << false;
}

void AppCalendarTest::calendarPage()
{
    QFETCH(QString, clientID);
    QFETCH(bool, canConnect);
    WiringRig rig(true, [&clientID](LaunchEnvironment &environment) { environment.googleClientID = clientID; });
    const NotchSectionItem *item = rig.section(QStringLiteral("calendar"));
    QVERIFY(item);
    QCOMPARE(item->width(), 740);
    std::unique_ptr<QWidget> page(item->content());
    auto *section = qobject_cast<CalendarSection *>(page.get());
    QVERIFY(section);
    QVERIFY(section->view());
    const CalendarView &view = *section->view();
    QCOMPARE(view.settingsButton() != nullptr, canConnect);
    QCOMPARE(view.signInUnavailableLabel() && view.signInUnavailableLabel()->isVisibleTo(&view), !canConnect);
}

void AppCalendarTest::meetingCardInTheAlertSlot()
{
    WiringRig rig;
    MeetingAlert &alert = *rig.delegate->meetingAlertObject();
    ClosedNotchContent &closed = *rig.delegate->closedContentObject();
    QCOMPARE(closed.alertSize(), QSizeF(0, 0));
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::none);

    // A meeting starting in 30 s takes the slot at the card's size, and the notch is told.
    QSignalSpy changed(&closed, &ClosedNotchContent::changed);
    const QUrl link(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    alert.update({Meeting{QStringLiteral("standup|1"), QStringLiteral("Standup"), TimeMath::addSeconds(rig.clock.now(), 30),
                          TimeMath::addSeconds(rig.clock.now(), 1800), link,
                          MeetingProvider{QStringLiteral("Google Meet"), QStringLiteral("video.fill"), QStringLiteral("#00897B")},
                          QStringLiteral("me@example.com")}});
    QVERIFY(alert.current());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::meeting);
    QCOMPARE(closed.alertSize(), MeetingAlert::cardSize());
    const auto view = closed.alertView();
    QVERIFY(view);
    std::unique_ptr<QWidget> made(view->make());
    auto *card = qobject_cast<MeetingCard *>(made.get());
    QVERIFY(card);
    QVERIFY(card->titleLine().contains(QStringLiteral("Standup")));
    shootPanel(QStringLiteral("meeting-card-closed-notch"));

    // Join opens the link through the desktop and closes the slot; the card keeps its meeting
    // while the slot shrinks around it.
    card->joinButton()->click();
    QCOMPARE(rig.opened, QList<QUrl>{link});
    QCOMPARE(closed.alertSize(), QSizeF(0, 0));
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::meeting);
}

QTEST_MAIN(AppCalendarTest)
#include "AppCalendarTest.moc"
