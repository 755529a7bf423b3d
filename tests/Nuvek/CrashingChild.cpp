// A program that installs the crash capture and then dies in the way its second argument names:
//   CrashingChild <data folder> raise|null|overflow|abort|fpe
// Before installing it raises its core size limit as far as it may, and after installing it
// prints the limit, so the test sees that the capture turned core dumps off.
#include "Nuvek/CrashCapture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace {

volatile bool stopRecursing = false;

[[gnu::noinline]] int recurse(volatile char *previous)
{
    volatile char frame[4096];
    frame[0] = previous ? char(previous[0] + 1) : 0;
    if (stopRecursing)
        return frame[0];
    return recurse(frame) + frame[100];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);

    if (!CrashCapture::install(QString::fromLocal8Bit(argv[1]), QStringLiteral("0.1.0")))
        return 3;
    getrlimit(RLIMIT_CORE, &core);
    std::printf("core limit %llu\n", static_cast<unsigned long long>(core.rlim_cur));
    std::fflush(stdout);

    const char *how = argv[2];
    if (std::strcmp(how, "raise") == 0) {
        std::raise(SIGSEGV);
    } else if (std::strcmp(how, "null") == 0) {
        volatile int *volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "overflow") == 0) {
        return recurse(nullptr);
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "fpe") == 0) {
        volatile int numerator = 7;
        volatile int zero = 0;
        return numerator / zero;
    }
    return 4;
}
