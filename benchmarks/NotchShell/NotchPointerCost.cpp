// What a notch costs while the pointer moves somewhere else: the CPU time (user + system, all
// threads) of a process that shows one real notch panel on the X display, while a separate
// process moves the pointer with XTest at a fixed rate far from the notch.
//
// Run on an X display with a window manager, for instance:
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension XTEST" sh -c
//     'openbox & sleep 1; build/benchmarks/NotchShell/NotchPointerCost'
// Without arguments it runs closed and expanded at 100 Hz and 1000 Hz for 20 s each, every case
// in a fresh process; `NotchPointerCost closed|expanded <rate Hz> <seconds>` runs one case.
#include "DesignSystem/SpringAnimator.h"
#include "NotchShell/NotchDisplays.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchTestRig.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/X11/X11NotchSpace.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
constexpr double kWarmUp = 1.0;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The other process: waits for one byte on `go`, then moves the pointer in a circle in the
// lower-left part of the screen, `rate` times a second, until `seconds` have passed.
[[noreturn]] void drive(int go, double rate, double seconds)
{
    char byte = 0;
    if (read(go, &byte, 1) != 1)
        _exit(1);
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        _exit(1);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long step = long(1e9 / rate);
    const long moves = long(rate * seconds);
    for (long i = 0; i < moves; ++i) {
        const double a = double(i) * 0.05;
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(300 + 150 * std::cos(a)),
                            qint16(800 + 150 * std::sin(a)), 0);
        xcb_flush(conn);
        next.tv_nsec += step;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    xcb_disconnect(conn);
    _exit(0);
}

QWidget *page(const QString &id)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    for (int i = 0; i < 6; ++i)
        layout->addWidget(new QLabel(QStringLiteral("%1: a line of text on this page, number %2").arg(id).arg(i)));
    return w;
}

int runCase(int argc, char **argv, bool expanded, double rate, double seconds)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t driver = fork();
    if (driver == 0) {
        close(pipeFds[1]);
        drive(pipeFds[0], rate, kWarmUp + seconds + 1);
    }
    close(pipeFds[0]);

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11NotchSpace space;
    if (!space.isConnected()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    FrameTicker ticker;
    NotchTestRig rig;
    for (const char *id : {"A", "B", "C"})
        rig.state.sections.append({QString::fromLatin1(id), 420});
    ScreenDisplays displays;
    SystemClock clock;
    NotchControllerServices services{space,
                                     rig.defaults,
                                     clock,
                                     rig.motion,
                                     [] { return QCursor::pos(); },
                                     &NotchPanel::applicationWindowAt,
                                     NotchPanel::factory(space, ticker, rig.motion)};
    ScreenManager manager(rig.state.content(page), rig.preferences, displays, services);
    if (manager.controllers().empty()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    NotchController &controller = *manager.controllers().begin()->second;

    auto wait = [&](double s) {
        QTimer::singleShot(int(s * 1000), &app, &QCoreApplication::quit);
        app.exec();
    };
    wait(0.5);
    if (expanded)
        manager.open(QStringLiteral("A"), false);
    wait(1.5); // the panel settles
    if (write(pipeFds[1], "g", 1) != 1)
        return 1;
    wait(kWarmUp);
    const double before = cpuSeconds();
    wait(seconds);
    const double used = cpuSeconds() - before;
    const bool stillExpanded = controller.phase() == NotchPhase::expanded;
    std::printf("%-8s %5.0f Hz: %6.2f %% CPU (%.3f s in %.0f s)%s\n", expanded ? "expanded" : "closed", rate,
                100.0 * used / seconds, used, seconds,
                stillExpanded == expanded ? "" : "  [phase changed during the run]");
    std::fflush(stdout);
    close(pipeFds[1]);
    waitpid(driver, nullptr, 0);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4) {
        const bool expanded = std::strcmp(argv[1], "expanded") == 0;
        return runCase(argc, argv, expanded, std::atof(argv[2]), std::atof(argv[3]));
    }
    const double seconds = argc >= 2 ? std::atof(argv[1]) : 20;
    const std::string secondsText = std::to_string(seconds);
    for (const char *phase : {"closed", "expanded"}) {
        for (const char *rate : {"100", "1000"}) {
            const pid_t child = fork();
            if (child == 0) {
                execl("/proc/self/exe", argv[0], phase, rate, secondsText.c_str(), static_cast<char *>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
    }
    return 0;
}
