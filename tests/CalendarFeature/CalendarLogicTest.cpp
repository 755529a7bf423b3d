#include "CalendarFeature/CalendarPalette.h"
#include "CalendarFeature/CalendarSystem.h"
#include "CalendarFeature/DayLayout.h"
#include "CalendarFeature/MonthGrid.h"
#include "CalendarFeature/SyncStatus.h"
#include "CalendarFeature/TextLinks.h"

#include <QApplication>
#include <QTest>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int month, int day, int h, int m = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(h, m), berlin);
}

// "id 09:00-10:00" → an event on 2 March 2026 (an end before the start runs into the next day).
CalendarEvent timed(const QString &line)
{
    const QStringList parts = line.split(' ');
    const QStringList times = parts.at(1).split('-');
    const QTime from = QTime::fromString(times.at(0), "HH:mm");
    const QTime to = QTime::fromString(times.at(1), "HH:mm");
    CalendarEvent e;
    e.id = parts.at(0);
    e.title = e.id;
    e.start = QDateTime(QDate(2026, 3, 2), from, berlin);
    e.end = QDateTime(QDate(2026, 3, to < from ? 3 : 2), to, berlin);
    return e;
}

} // namespace

class CalendarLogicTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutColumns_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("layout"); // id:column/columns in layout order
        QTest::newRow("back to back: two clusters")
            << QStringList{"a 09:00-10:00", "b 10:00-11:00"} << "a:0/1 b:0/1";
        QTest::newRow("overlapping") << QStringList{"a 09:00-10:00", "b 09:30-10:30"} << "a:0/2 b:1/2";
        QTest::newRow("short events count as 24 pt")
            << QStringList{"a 09:00-09:10", "b 09:20-09:40"} << "a:0/2 b:1/2";
        QTest::newRow("nested, equal start: the longer first")
            << QStringList{"b 09:00-10:00", "c 10:00-11:00", "a 09:00-12:00"} << "a:0/2 b:1/2 c:1/2";
        QTest::newRow("chained: one cluster, a column reused")
            << QStringList{"a 09:00-10:00", "b 09:30-10:30", "c 10:15-11:00", "d 11:00-11:30"}
            << "a:0/2 b:1/2 c:0/2 d:0/1";
        QTest::newRow("equal start and end keep their order")
            << QStringList{"y 09:00-10:00", "x 09:00-10:00"} << "y:0/2 x:1/2";
        QTest::newRow("crossing midnight is clipped, not dropped")
            << QStringList{"late 23:00-01:00", "a 22:00-23:30"} << "a:0/2 late:1/2";
    }
    void layoutColumns()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, layout);
        QList<CalendarEvent> list;
        for (const QString &e : events)
            list << timed(e);
        const QDateTime day = local(3, 2, 0);
        const auto items = DayLayout::layoutColumns(list, day, local(3, 3, 0), 40);
        QStringList got;
        for (const TimelineItem &item : items) {
            got << QStringLiteral("%1:%2/%3").arg(item.event.id).arg(item.column).arg(item.columns);
            QVERIFY(item.start >= day && item.end <= local(3, 3, 0));
        }
        QCOMPARE(got.join(' '), layout);
    }

    void dayEvents_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<bool>("onSecond");
        QTest::addColumn<bool>("onThird");
        QTest::newRow("timed") << "a 09:00-10:00" << false << true << false;
        QTest::newRow("all-day never reaches the timeline") << "a 00:00-00:00" << true << false << false;
        QTest::newRow("crossing midnight shows on both days") << "a 23:00-01:00" << false << true << true;
        QTest::newRow("ending at the next day's start") << "a 23:00-00:00" << false << true << false;
    }
    void dayEvents()
    {
        QFETCH(QString, event);
        QFETCH(bool, allDay);
        QFETCH(bool, onSecond);
        QFETCH(bool, onThird);
        CalendarEvent e = timed(event);
        e.isAllDay = allDay;
        QCOMPARE(DayLayout::dayEvents({e}, local(3, 2, 0), local(3, 3, 0)).size(), onSecond ? 1 : 0);
        QCOMPARE(DayLayout::dayEvents({e}, local(3, 3, 0), local(3, 4, 0)).size(), onThird ? 1 : 0);
    }

    void monthGrid_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("firstLetter");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("trailing");
        // March 2026 begins on a Sunday, June 2026 on a Monday, February 2026 (28 days) on a Sunday.
        QTest::newRow("Sunday first, month begins on Sunday") << "en_US" << 3 << "S" << 0 << 4;
        QTest::newRow("Monday first, month begins on Sunday") << "de_DE" << 3 << "M" << 6 << 5;
        QTest::newRow("Sunday first, month begins on Monday") << "en_US" << 6 << "S" << 1 << 4;
        QTest::newRow("Monday first, month begins on Monday") << "de_DE" << 6 << "M" << 0 << 5;
        QTest::newRow("four rows of February") << "en_US" << 2 << "S" << 0 << 0;
    }
    void monthGrid()
    {
        QFETCH(QString, locale);
        QFETCH(int, month);
        QFETCH(QString, firstLetter);
        QFETCH(int, leading);
        QFETCH(int, trailing);
        const CalendarSystem cal(berlin, QLocale(locale));
        MonthGrid grid(cal);
        grid.resize(290, MonthGrid::height);
        grid.setMonth(local(month, 15, 12), local(3, 2, 9), local(3, 2, 0));
        QCOMPARE(grid.weekdayHeader().first(), firstLetter);
        QCOMPARE(grid.layout().leading, leading);
        QCOMPARE(grid.layout().rows() * 7 - leading - grid.layout().days, trailing);
        // Day 1 sits in the column after the blanks; the last day in the last row.
        QCOMPARE(int(grid.dayCellRect(1).x() / (290 / 7.0) + 0.5), leading);
        QVERIFY(grid.dayCellRect(grid.layout().days).bottom() <= MonthGrid::height);
    }

    void dayColours()
    {
        // Today 2 March 2026 (Monday), selected 4 March; en_US weekends are Saturday and Sunday.
        MonthGrid grid(CalendarSystem(berlin, QLocale("en_US")));
        grid.resize(290, MonthGrid::height);
        grid.setMonth(local(3, 2, 9), local(3, 2, 9), local(3, 4, 0));
        QCOMPARE(grid.dayLook(2).disc, std::optional<QColor>(CalendarPalette::red));
        QCOMPARE(grid.dayLook(2).number, QColor(Qt::white));
        QCOMPARE(grid.dayLook(1).number, CalendarPalette::muted);    // past, a Sunday
        QCOMPARE(grid.dayLook(4).disc, std::optional<QColor>(CalendarPalette::selection));
        QCOMPARE(grid.dayLook(7).number, CalendarPalette::tertiary); // a Saturday to come
        QCOMPARE(grid.dayLook(9).number, CalendarPalette::primary);
        QCOMPARE(grid.monthTextColor(3), CalendarPalette::red);
        QCOMPARE(grid.monthTextColor(4), CalendarPalette::secondary);
    }

    void eventTextColor_data()
    {
        QTest::addColumn<qint64>("color");
        QTest::addColumn<QColor>("text");
        const QColor dark(29, 29, 31);
        QTest::newRow("yellow") << qint64(0xFFFF00) << dark;
        QTest::newRow("green") << qint64(0x00FF00) << dark;
        QTest::newRow("red") << qint64(0xFF0000) << QColor(Qt::white);
        QTest::newRow("just below 0.4") << qint64(0xA9A9A9) << QColor(Qt::white);
        QTest::newRow("just above 0.4") << qint64(0xAAAAAA) << dark;
        QTest::newRow("bits above 23 ignored") << qint64(0x7F000000) << QColor(Qt::white);
    }
    void eventTextColor()
    {
        QFETCH(qint64, color);
        QFETCH(QColor, text);
        QCOMPARE(::eventTextColor(color), text);
        QCOMPARE(::eventTextColor(std::nullopt), QColor(Qt::white));
    }

    void mixWithBlackInOklab()
    {
        const QColor c(59, 123, 246);
        QCOMPARE(mixWithBlack(c, 0), c);
        QCOMPARE(mixWithBlack(c, 1).rgb(), QColor(Qt::black).rgb());
        const QColor darker = mixWithBlack(c, 0.6);
        QVERIFY(darker.lightnessF() < c.lightnessF() && darker.lightnessF() > 0);
        QVERIFY(std::abs(darker.hueF() - c.hueF()) < 0.03); // the hue stays
    }

    void detectLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("sentence end") << "Agenda: https://example.com/doc." << QStringList{"https://example.com/doc"};
        QTest::newRow("www") << "see www.example.com, then" << QStringList{"http://www.example.com"};
        QTest::newRow("e-mail") << "ask bob@example.com" << QStringList{"mailto:bob@example.com"};
        QTest::newRow("mailto") << "mailto:team@example.com?subject=Hi" << QStringList{"mailto:team@example.com?subject=Hi"};
        QTest::newRow("brackets of the link stay")
            << "(https://en.wikipedia.org/wiki/Foo_(bar))" << QStringList{"https://en.wikipedia.org/wiki/Foo_(bar)"};
        QTest::newRow("markup is text") << "<a href=\"https://x.example\">x</a>" << QStringList{"https://x.example"};
        QTest::newRow("javascript") << "javascript:alert(1)" << QStringList{};
        QTest::newRow("file") << "open file:///etc/passwd now" << QStringList{};
        QTest::newRow("custom handler") << "zoommtg://zoom.us/join?confno=1" << QStringList{};
        QTest::newRow("ftp") << "ftp://files.example.com/a" << QStringList{};
        QTest::newRow("two links") << "http://a.example and https://b.example/x?y=1"
                                   << QStringList{"http://a.example", "https://b.example/x?y=1"};
    }
    void detectLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QStringList got;
        for (const TextLink &l : TextLinks::detect(text)) {
            got << l.url.toString();
            QCOMPARE(l.url.toString().endsWith(text.mid(l.start, l.length)), true);
        }
        QCOMPARE(got, links);
    }

    void statusText_data()
    {
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<int>("age"); // seconds since the last sync; -1: never synced
        QTest::addColumn<QString>("text");
        QTest::newRow("syncing") << true << 30 << "Updating events…";
        QTest::newRow("never synced") << false << -1 << "";
        QTest::newRow("59 s") << false << 59 << "Updated just now";
        QTest::newRow("in the future") << false << -30 << "Updated just now";
        QTest::newRow("60 s") << false << 60 << "Updated 1 min ago";
        QTest::newRow("59 min 59 s") << false << 3599 << "Updated 59 min ago";
        QTest::newRow("an hour") << false << 3600 << "Updated at 8:00 AM";
        QTest::newRow("a day") << false << 86400 << "Updated at 9:00 AM";
    }
    void statusText()
    {
        QFETCH(bool, syncing);
        QFETCH(int, age);
        QFETCH(QString, text);
        const CalendarSystem cal(berlin, QLocale("en_US"));
        const QDateTime now = local(3, 2, 9);
        const std::optional<QDateTime> last = age == -1 ? std::nullopt : std::optional(now.addSecs(-age));
        QCOMPARE(SyncStatus::statusText(syncing, last, now, cal).value_or(QString()), text);
    }

    void timeTexts()
    {
        const CalendarSystem us(berlin, QLocale("en_US"));
        const CalendarSystem uk(berlin, QLocale("en_GB"));
        const CalendarSystem de(berlin, QLocale("de_DE"));
        QCOMPARE(us.timeText(local(3, 2, 9)), QString::fromUtf8("09:00\u202FAM"));
        QCOMPARE(uk.timeText(local(3, 2, 21, 5)), QString("21:05"));
        QCOMPARE(us.yearText(local(3, 2, 9)), QString("2026"));
        QCOMPARE(us.monthName(local(3, 2, 9)), QString("March"));
        QCOMPARE(de.monthName(local(3, 2, 9)), QString("März"));
        QCOMPARE(us.weekdayAndDay(local(3, 2, 9)), QString("2 Monday"));
        QCOMPARE(de.weekdayAndDay(local(3, 2, 9)), QString("Montag, 2."));
        CalendarEvent standup = timed("Standup 09:30-09:45");
        standup.joinURL = QUrl("https://meet.google.com/abc");
        QCOMPARE(DayLayout::blockLabel(standup, local(3, 2, 9, 40), [&](const QDateTime &t) { return uk.timeText(t); }),
                 QString("Standup, video call, 09:30 to 09:45, in progress"));
    }

    void joinWindow_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("joinable");
        QTest::newRow("09:44:59") << local(3, 2, 9, 44).addSecs(59) << false;
        QTest::newRow("09:45:00, 900 s before") << local(3, 2, 9, 45) << true;
        QTest::newRow("running") << local(3, 2, 10, 29) << true;
        QTest::newRow("at the end") << local(3, 2, 10, 30) << false;
    }
    void joinWindow()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, joinable);
        CalendarEvent e = timed("a 10:00-10:30");
        QVERIFY(!DayLayout::isJoinable(e, now));
        e.joinURL = QUrl("https://meet.google.com/abc");
        QCOMPARE(DayLayout::isJoinable(e, now), joinable);
    }
};

QObject *makeCalendarLogicTest()
{
    return new CalendarLogicTest;
}

#include "CalendarLogicTest.moc"
