// Layout and paint of a busy day in the day timeline (50 events) and of the whole calendar card
// over a month of 500 events, on the software raster at 2× scale; links found in event text.
// Run: QT_QPA_PLATFORM=offscreen build/benchmarks/CalendarFeature/CalendarBenchmark
#include "CalendarFeature/CalendarView.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/TextLinks.h"
#include "CalendarFeature/TimelineCanvas.h"
#include "Support/FakeCalendarService.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

const QTimeZone zone("Europe/Berlin");

// `count` events spread over the days of March 2026 (`days` days), with overlaps, colours and
// join links.
QList<CalendarEvent> events(int count, int days)
{
    QRandomGenerator random(42);
    QList<CalendarEvent> list;
    for (int i = 0; i < count; ++i) {
        CalendarEvent e;
        e.id = QStringLiteral("e%1").arg(i);
        e.title = QStringLiteral("Event number %1 with a longer title").arg(i);
        const int day = 2 + (days > 1 ? int(random.bounded(days)) : 0);
        e.start = QDateTime(QDate(2026, 3, std::min(day, 31)), QTime(7, 0), zone).addSecs(random.bounded(12 * 60) * 60);
        e.end = e.start.addSecs((15 + random.bounded(120)) * 60);
        if (i % 3 == 0)
            e.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        if (i % 4 == 1)
            e.color = qint64(random.bounded(0xFFFFFF));
        e.location = QStringLiteral("Room %1").arg(i);
        list << e;
    }
    return list;
}

void paint(QWidget &w)
{
    QImage image(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter p(&image);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Lays out the day and paints what the timeline shows (the visible hours), or the whole
// 24-hour canvas.
void dayWithFiftyEvents(benchmark::State &state)
{
    const bool wholeCanvas = state.range(0) != 0;
    DayTimeline timeline(CalendarSystem(zone, QLocale("en_US")), [](const QUrl &) { return true; });
    timeline.resize(470, 310);
    timeline.show();
    const QList<CalendarEvent> day = events(50, 1);
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(0, 0), zone);
    int i = 0;
    for (auto _ : state) {
        // A new "now" each time, so the layout and the join buttons are rebuilt.
        timeline.setDay(start, start.addSecs(9 * 3600 + (i++ % 60) * 60), day);
        paint(wholeCanvas ? static_cast<QWidget &>(*timeline.canvas()) : static_cast<QWidget &>(timeline));
    }
}
BENCHMARK(dayWithFiftyEvents)->Arg(0)->Arg(1)->ArgName("wholeCanvas")->Unit(benchmark::kMillisecond);

void monthWithFiveHundredEvents(benchmark::State &state)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0), zone));
    FakeCalendarService calendar;
    calendar.list = {{QStringLiteral("me@example.com"), false}};
    calendar.month = events(500, 30);
    CalendarView view({calendar, clock, [] {}, [] { return false; }, [](const QUrl &) { return true; },
                       CalendarSystem(zone, QLocale("en_US"))});
    view.resize(800, 344);
    view.show();
    for (auto _ : state) {
        Q_EMIT calendar.monthEventsChanged(); // the card picks the day's events and lays out again
        paint(view);
    }
}
BENCHMARK(monthWithFiveHundredEvents)->Unit(benchmark::kMillisecond);

// Event notes whose link is followed by n closing brackets, as anyone who sends an invitation
// can write them: the brackets are cut off the link, in time that grows in proportion to n.
void linkFollowedByClosingBrackets(benchmark::State &state)
{
    const QString text = QStringLiteral("https://x.io/") + QString(state.range(0), u')');
    for (auto _ : state) {
        const QList<TextLink> links = TextLinks::detect(text);
        if (links.size() != 1 || links.first().length != 13)
            state.SkipWithError("the brackets were not cut off the link");
        benchmark::DoNotOptimize(links);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(linkFollowedByClosingBrackets)
    ->Arg(8000)
    ->Arg(32000)
    ->Arg(128000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
