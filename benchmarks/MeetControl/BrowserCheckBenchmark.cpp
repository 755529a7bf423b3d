// The call service's browser check (which browsers are installed and run, and whether each may
// be scripted) on a machine with 100 and with 1,000 processes, one of them a browser. Run as
// root, it counts processes in a process namespace of its own, so the counts are exact;
// otherwise it adds sleeping processes to the machine's own and names the count it reached.
// Run: build/benchmarks/MeetControl/BrowserCheckBenchmark
#include "Support/ManualClock.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "MeetControl/MeetTypes.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/DBusBrowserBridge.h"
#include "Platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sleeping child processes that bring the count of processes up to a number; the first runs a
// program named as a browser's (a copy of sleep called "chromium").
class Sleepers
{
public:
    explicit Sleepers(int total)
    {
        const QString browser = m_folder.filePath(QStringLiteral("chromium"));
        if (!QFile::copy(QStringLiteral("/bin/sleep"), browser))
            std::fprintf(stderr, "cannot copy /bin/sleep: no browser runs\n");
        const QByteArray program = QFile::encodeName(browser);
        for (int n = processCount(); n < total; ++n) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (m_pids.empty())
                    ::execl(program.constData(), "chromium", "3600", static_cast<char *>(nullptr));
                ::pause();
                ::_exit(0);
            }
            if (pid < 0)
                break;
            m_pids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    static int processCount()
    {
        int n = 0;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool ok = false;
            entry.toLongLong(&ok);
            n += ok ? 1 : 0;
        }
        return n;
    }

    // Starts `count` processes that end at once, and waits for them. (vfork: a fork would leave
    // this process's pages to be copied on its next writes, in the timed part.)
    static void churn(int count)
    {
        for (int i = 0; i < count; ++i)
            startAndWait();
    }
    static void startAndWait()
    {
        const pid_t pid = ::vfork();
        if (pid == 0)
            ::_exit(0);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }

private:
    QTemporaryDir m_folder;
    std::vector<pid_t> m_pids;
};

// What one poll of the call service asks: for each browser, its program, whether it runs and,
// when it does, whether it may be scripted. Each iteration is a poll 2 s after the last one.
// The second argument is the number of processes started (and ended) between two polls.
void pollBrowserCheck(benchmark::State &state)
{
    Sleepers sleepers(int(state.range(0)));
    ManualClock clock;
    DefaultsStore defaults{QString()};
    DBusBrowserBridge bridge(QDBusConnection(QString()), clock, DBusBrowserBridge::Options{});
    BrowserAccess access(&bridge, defaults, clock);
    int running = 0;
    for (auto _ : state) {
        if (state.range(1) > 0) {
            state.PauseTiming();
            Sleepers::churn(int(state.range(1)));
            state.ResumeTiming();
        }
        clock.advance(2.0);
        running = 0;
        for (MeetBrowser browser : MeetBrowsers::all()) {
            const auto kind = MeetBrowsers::bridgeKind(browser, bridge);
            if (kind && bridge.isRunning(*kind)) {
                ++running;
                benchmark::DoNotOptimize(access.permission(MeetBrowsers::bundleId(browser)));
            }
        }
    }
    state.counters["processes"] = Sleepers::processCount();
    state.counters["browsers running"] = running;
}
BENCHMARK(pollBrowserCheck)->Args({100, 0})->Args({1000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(pollBrowserCheck)->Args({100, 20})->Args({1000, 20})->Iterations(300)->Unit(benchmark::kMicrosecond);

// One pass over every process, for comparison.
void fullProcessPass(benchmark::State &state)
{
    Sleepers sleepers(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserProcesses::runningKinds());
    state.counters["processes"] = Sleepers::processCount();
}
BENCHMARK(fullProcessPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A process namespace with a /proc of its own: this process becomes its first process.
bool enterProcessNamespace()
{
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

}

int main(int argc, char **argv)
{
    if (!enterProcessNamespace())
        std::fprintf(stderr, "no process namespace of our own: counting the machine's processes\n");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
