#include "MeetingTestSupport.h"

#include "MeetingFeature/MeetingAlert.h"
#include "MeetingFeature/MeetingCard.h"
#include "Platform/DefaultsStore.h"
#include "Support/ManualClock.h"

#include <QAbstractButton>
#include <QTest>

class MeetingCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countdown_data()
    {
        QTest::addColumn<int>("offset"); // seconds from the start to now
        QTest::addColumn<QString>("label");
        QTest::newRow("59 s before") << -59 << "Starts in 1 min";
        QTest::newRow("at the start") << 0 << "Starting now";
        QTest::newRow("1 s after") << 1 << "Starting now";
        QTest::newRow("299 s after") << 299 << "Starting now";
        QTest::newRow("300 s after") << 300 << "Started 5 min ago";
        QTest::newRow("359 s after") << 359 << "Started 5 min ago";
        QTest::newRow("an hour after") << 3600 << "Started 60 min ago";
    }
    void countdown()
    {
        QFETCH(int, offset);
        QFETCH(QString, label);
        QCOMPARE(MeetingCard::timeLabel(at(9, 0), at(9, 0).addSecs(offset)), label);
    }

    // The card shows the live label and wakes only when it changes.
    void cardFollowsTheClock()
    {
        ManualClock clock(at(8, 59, 30));
        DefaultsStore defaults{QString()};
        MeetingAlert alert({clock, defaults, [](const QUrl &) { return true; }});
        alert.update({meetingAt("a", at(9, 0), 30, "Standup")});
        MeetingCard card(alert, clock);
        QCOMPARE(card.timeLine(), QString("Starts in 1 min"));
        QVERIFY(clock.dueTimes().contains(at(9, 0)));
        clock.advanceTo(at(9, 0));
        QCOMPARE(card.timeLine(), QString("Starting now"));
        QVERIFY(clock.dueTimes().contains(at(9, 5)));
        clock.advanceTo(at(9, 5));
        QCOMPARE(card.timeLine(), QString("Started 5 min ago"));
        QVERIFY(clock.dueTimes().contains(at(9, 6)));
    }

    void titleLineAndButtons()
    {
        ManualClock clock(at(9, 0));
        DefaultsStore defaults{QString()};
        QList<QUrl> opened;
        MeetingAlert alert({clock, defaults, [&](const QUrl &u) { opened << u; return true; }});
        MeetingCard card(alert, clock);
        QVERIFY(!card.meeting());
        QVERIFY(card.titleLine().isEmpty());
        QVERIFY(!card.joinButton()->isVisibleTo(&card));

        alert.update({meetingAt("a", at(9, 0), 30, "<b>Plan</b>"), meetingAt("b", at(9, 0))});
        QCOMPARE(card.titleLine(), QString("MEETING STARTING SOON  ·  <b>Plan</b> +1  ·  Google Meet"));
        QVERIFY(card.joinButton()->isVisibleTo(&card));

        QTest::mouseClick(card.discardButton(), Qt::LeftButton);
        QCOMPARE(card.titleLine(), QString("MEETING STARTING SOON  ·  b  ·  Google Meet"));
        QTest::mouseClick(card.joinButton(), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl("https://meet.google.com/abc-defg-hij")});

        // Nothing current: the card keeps the last meeting while the slot closes; its buttons do
        // nothing.
        QVERIFY(!alert.current());
        QCOMPARE(card.meeting()->id, QString("b"));
        QTest::mouseClick(card.joinButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
    }

    void emptyTitleLeavesTheSeparators()
    {
        ManualClock clock(at(9, 0));
        DefaultsStore defaults{QString()};
        MeetingAlert alert({clock, defaults, {}});
        Meeting m = meetingAt("a", at(9, 0));
        m.title.clear();
        alert.update({m});
        MeetingCard card(alert, clock);
        QCOMPARE(card.titleLine(), QString("MEETING STARTING SOON  ·    ·  Google Meet"));
    }

    void providerColor_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("color");
        QTest::newRow("Google Meet") << "#00AC47" << "#00ac47";
        QTest::newRow("orange itself") << "#FF9F0A" << "#ff9f0a";
        QTest::newRow("empty") << "" << "#ff9f0a";
        QTest::newRow("only the sign") << "#" << "#ff9f0a";
        QTest::newRow("a letter after F") << "#FG0000" << "#ff9f0a";
        QTest::newRow("top byte ignored") << "#7F123456" << "#123456";
        QTest::newRow("nine significant digits") << "#123456789" << "#ff9f0a";
        QTest::newRow("leading zeros are not significant") << "#000000123456" << "#123456";
        QTest::newRow("plus sign") << "#+123456" << "#123456";
        QTest::newRow("without the sign loses a digit") << "1234567" << "#234567";
    }
    void providerColor()
    {
        QFETCH(QString, hex);
        QFETCH(QString, color);
        QCOMPARE(MeetingCard::providerColor(hex).name(), color);
    }
};

QObject *makeMeetingCardTest()
{
    return new MeetingCardTest;
}

#include "MeetingCardTest.moc"
