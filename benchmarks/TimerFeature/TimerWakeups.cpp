// Event-loop wake-ups per second of a process that shows the timer's views, on the real clock
// (QTimer) and the real session service of an in-memory store, so the store's own session
// clock counts too. Each case runs for a few seconds in the same process and prints the wakes
// per second that the event dispatcher reports.
//
//   QT_QPA_PLATFORM=offscreen build/benchmarks/TimerFeature/TimerWakeups [seconds per case]
#include "SessionStore/LocalStore.h"
#include "TimerFeature/AwayCheck.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerClosedViews.h"
#include "TimerFeature/TimerFormModel.h"
#include "TimerFeature/TimerSection.h"
#include "DesignSystem/SpringAnimator.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
double wakesPerSecond(double seconds)
{
    int wakes = 0;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakes; });
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit); // one wake of its own
    loop.exec();
    QObject::disconnect(connection);
    return (wakes - 1) / seconds;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

    SystemClock clock;
    auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, nullptr, nullptr});
    if (!opened) {
        std::fprintf(stderr, "store failed to open\n");
        return 1;
    }
    LocalStore &store = *opened.value();
    SessionService &sessions = store.sessions();
    SessionTimeline timeline(sessions, clock);
    TimerFormModel form;
    FrameTicker frames;
    AwayCheck check(AwayCheckEnvironment{sessions, clock, [] { return std::optional<double>(1.0); }, nullptr});

    QWidget wings;
    auto *ring = new TimerClosedRing(timeline, &wings);
    auto *time = new TimerClosedTime(timeline, &wings);
    ring->setGeometry(0, 0, 60, 32);
    time->setGeometry(240, 0, 60, 32);
    wings.resize(300, 32);
    wings.show();

    QWidget page;
    page.resize(460, 142);
    new TimerSection(TimerSectionEnvironment{timeline, form, frames}, &page);

    // Let the windows settle before counting.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    std::printf("closed notch, no session:                     %.2f wakes/s\n", wakesPerSecond(seconds));
    sessions.start(form.draft());
    std::printf("closed notch, session running (wings shown):  %.2f wakes/s\n", wakesPerSecond(seconds));
    page.show();
    std::printf("expanded on the timer page, session running:  %.2f wakes/s\n", wakesPerSecond(seconds));
    page.hide();
    sessions.pause();
    std::printf("closed notch, session paused:                 %.2f wakes/s\n", wakesPerSecond(seconds));
    sessions.stop();
    return 0;
}
