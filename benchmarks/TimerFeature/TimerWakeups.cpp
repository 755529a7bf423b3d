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
struct Rate
{
    double wakes;      // wake-ups from a sleep of 1 ms or more, per second
    double iterations; // event-loop iterations, per second (a timer's deferred clean-up or a
                       // repaint right after a wake adds iterations without a new sleep)
};

Rate measure(double seconds)
{
    int wakes = 0;
    int iterations = 0;
    QElapsedTimer blocked;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    const auto sleeping = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { blocked.start(); });
    const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        ++iterations;
        if (blocked.isValid() && blocked.nsecsElapsed() >= 1'000'000)
            ++wakes;
        blocked.invalidate();
    });
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit); // one wake of its own
    loop.exec();
    QObject::disconnect(sleeping);
    QObject::disconnect(awake);
    return {(wakes - 1) / seconds, (iterations - 1) / seconds};
}

void report(const char *label, double seconds)
{
    const Rate r = measure(seconds);
    std::printf("%-46s %5.2f wakes/s  (%5.2f loop iterations/s)\n", label, r.wakes, r.iterations);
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
    StoredSessionService &sessions = store.sessions();
    // As the application makes it: the views tick on the session clock's checks.
    SessionTimeline timeline(sessions, clock, [&sessions](QObject *context, std::function<void()> onTick) {
        QObject::connect(&sessions, &StoredSessionService::ticked, context, std::move(onTick));
    });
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

    report("closed notch, no session:", seconds);
    sessions.start(form.draft());
    report("closed notch, session running (wings shown):", seconds);
    page.show();
    report("expanded on the timer page, session running:", seconds);
    page.hide();
    sessions.pause();
    report("closed notch, session paused:", seconds);
    sessions.stop();
    return 0;
}
