// Reports what it was started with: a line "arg <argument>" for each argument, then a line
// "fd <n> <target>" for each open descriptor (the target as /proc/self/fd/<n> leads), leaving
// out the one it lists them with, a line "signal <NAME> ignored" for each signal it starts
// with ignored (the one action other than the default that survives the exec) and "blocked <NAME>" for each
// blocked one, and "env <NAME>=<value>" or "env <NAME> unset" for each variable the application
// may change for itself. The report goes to the file that DESCRIPTOR_REPORT names,
// whole (written beside it, then renamed), after a line on standard output and one on standard
// error; without DESCRIPTOR_REPORT it goes to standard output alone.
#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    std::string report;
    for (int i = 1; i < argc; ++i)
        report += std::string("arg ") + argv[i] + "\n";
    DIR *listing = opendir("/proc/self/fd");
    if (!listing)
        return 2;
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::stoi(name) == dirfd(listing))
            continue;
        char target[4096] = {};
        const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        report += "fd " + name + " " + std::string(target, length > 0 ? size_t(length) : 0) + "\n";
    }
    closedir(listing);

    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (int signal = 1; signal < NSIG; ++signal) {
        const char *name = sigabbrev_np(signal);
        const std::string named = name ? name : std::to_string(signal);
        struct sigaction action = {};
        // Only "ignore" outlives the exec; a handler here is this program's own (a sanitizer's).
        if (sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
            report += "signal " + named + " ignored\n";
        if (sigismember(&blocked, signal) == 1)
            report += "blocked " + named + "\n";
    }
    for (const char *name : {"QT_QPA_PLATFORM", "QT_XCB_NO_MITSHM", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(name);
        report += std::string("env ") + name + (value ? std::string("=") + value : std::string(" unset")) + "\n";
    }

    const char *path = std::getenv("DESCRIPTOR_REPORT");
    if (!path) {
        std::fputs(report.c_str(), stdout);
        return 0;
    }
    std::fputs("descriptor report on standard output\n", stdout);
    std::fputs("descriptor report on standard error\n", stderr);
    const std::string part = std::string(path) + ".part";
    FILE *file = std::fopen(part.c_str(), "we");
    if (!file || std::fputs(report.c_str(), file) < 0 || std::fclose(file) != 0)
        return 3;
    return std::rename(part.c_str(), path) == 0 ? 0 : 4;
}
