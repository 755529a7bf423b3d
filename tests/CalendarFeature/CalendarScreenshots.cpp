// Renders the calendar card, its parts and the meeting card offscreen into PNGs for review:
//   CalendarScreenshots <folder>
#include "CalendarFeature/CalendarView.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/SyncStatus.h"
#include "MeetingFeature/MeetingAlert.h"
#include "MeetingFeature/MeetingCard.h"
#include "Platform/DefaultsStore.h"
#include "Support/CalendarEvents.h"
#include "Support/FakeCalendarService.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QTimeZone zone("Europe/Berlin");

QDateTime local(int day, int h, int m = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m), zone);
}

CalendarEvent ev(const QString &title, const QDateTime &start, int minutes, bool link = false,
                 std::optional<qint64> color = {})
{
    CalendarEvent e = makeEvent(title, start, minutes,
                                link ? std::optional<QString>(QStringLiteral("https://meet.google.com/abc-defg-hij")) : std::nullopt);
    e.color = color;
    return e;
}

void save(QWidget &w, const QString &folder, const QString &name)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QImage image(w.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter p(&image);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    image.save(QDir(folder).filePath(name + ".png"));
}

QWidget *onBlack(QWidget *content, QSize size)
{
    auto *frame = new QWidget;
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::black);
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(content);
    frame->resize(size);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    ManualClock clock(local(2, 11, 20));
    FakeCalendarService calendar;
    calendar.list = {{QStringLiteral("me@example.com"), false}};
    calendar.last = clock.now().addSecs(-40);
    CalendarEvent holiday = ev("Company holiday", local(2, 0), 24 * 60);
    holiday.isAllDay = true;
    CalendarEvent planning = ev("Sprint planning", local(2, 10), 90, true);
    planning.location = "Room 4.12 <b>north</b>";
    planning.notes = "Agenda: https://docs.example.com/sprint-42\nQuestions to bob@example.com. javascript:alert(1)";
    calendar.month = {holiday,
                      ev("Standup", local(2, 9, 30), 15, true),
                      ev("Inbox zero", local(2, 9, 30), 60, false, 0x7CB342),
                      planning,
                      ev("Design review", local(2, 10, 30), 60, true, 0xF4511E),
                      ev("Coffee with Ana", local(2, 11), 30, false, 0xF6BF26),
                      ev("Interview", local(2, 12), 45, true),
                      ev("Late train", local(2, 23), 120)};

    CalendarViewInputs inputs{calendar, clock, [] {}, [] { return false; }, [](const QUrl &) { return true; },
                              CalendarSystem(zone, QLocale("en_US"))};
    {
        auto *view = new CalendarView(inputs);
        std::unique_ptr<QWidget> frame(onBlack(view, {832, 372}));
        frame->show();
        view->timeline()->scrollTo(8.5 * 40, false);
        save(*frame, folder, "calendar-card-day-timeline");
        view->timeline()->togglePreview(planning);
        view->timeline()->scrollTo(8.5 * 40, false);
        save(*frame, folder, "calendar-card-preview-open");
        view->setPickerOpen(true);
        save(*frame, folder, "calendar-card-month-picker");
        view->setPickerOpen(false);
        view->stepMonth(1);
        save(*frame, folder, "calendar-card-next-month");
    }
    {
        FakeCalendarService empty;
        CalendarViewInputs none{empty, clock, [] {}, [] { return false; }, [](const QUrl &) { return true; },
                                CalendarSystem(zone, QLocale("de_DE"))};
        auto *view = new CalendarView(none);
        std::unique_ptr<QWidget> frame(onBlack(view, {832, 372}));
        frame->show();
        save(*frame, folder, "calendar-card-no-account-de");
    }
    {
        // A build without a Google client identifier.
        FakeCalendarService empty;
        CalendarViewInputs none{empty, clock, [] {}, [] { return false; }, [](const QUrl &) { return true; },
                                CalendarSystem(zone, QLocale("en_US")), false, false};
        auto *view = new CalendarView(none);
        std::unique_ptr<QWidget> frame(onBlack(view, {832, 372}));
        frame->show();
        save(*frame, folder, "calendar-card-no-sign-in");
    }
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        struct Case
        {
            bool syncing;
            bool failed;
            std::optional<int> age;
        };
        std::vector<std::unique_ptr<FakeCalendarService>> fakes;
        for (const Case &c : {Case{true, false, 30}, Case{false, false, 20}, Case{false, false, 7 * 60},
                              Case{false, false, 2 * 3600}, Case{false, true, 600}, Case{false, false, std::nullopt}}) {
            auto fake = std::make_unique<FakeCalendarService>();
            fake->list = {{QStringLiteral("me@example.com"), false}};
            fake->isSyncing = c.syncing;
            fake->failed = c.failed;
            if (c.age)
                fake->last = clock.now().addSecs(-*c.age);
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addStretch(1);
            h->addWidget(new SyncStatus(*fake, clock, CalendarSystem(zone, QLocale("en_US")), [] {}, true));
            row->setFixedHeight(28);
            layout->addWidget(row);
            fakes.push_back(std::move(fake));
        }
        std::unique_ptr<QWidget> frame(onBlack(column, {320, 240}));
        frame->show();
        save(*frame, folder, "sync-status-states");
    }
    {
        ManualClock cardClock(local(2, 9, 59).addSecs(30));
        DefaultsStore defaults{QString()};
        MeetingAlert alert({cardClock, defaults, [](const QUrl &) { return true; }});
        Meeting m{"m", "Quarterly planning with the design and platform teams", local(2, 10), local(2, 11),
                  QUrl("https://meet.google.com/abc-defg-hij"), {"Google Meet", "video.fill", "#00AC47"}, "me@example.com"};
        Meeting other = m;
        other.id = "n";
        alert.update({m, other});
        auto *card = new MeetingCard(alert, cardClock);
        card->setFixedSize(MeetingAlert::cardSize().toSize());
        std::unique_ptr<QWidget> frame(onBlack(card, {531 + 32, 98 + 28}));
        frame->show();
        save(*frame, folder, "meeting-card");
        cardClock.advance(7 * 60);
        save(*frame, folder, "meeting-card-started");
    }
    return 0;
}
