#include "Platform/ChildProcess.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int firstOwnDescriptor = 3;

// A variable the application changed for Qt, and the user's value (none: it was not set).
using UserValue = std::pair<QByteArray, std::optional<QByteArray>>;

struct OwnVariables
{
    QMutex mutex;
    std::vector<UserValue> userValues;
};

OwnVariables &ownVariables()
{
    static OwnVariables variables;
    return variables;
}

// Keeps the user's value of `name` the first time the application changes it.
void keepUserValue(const char *name)
{
    OwnVariables &own = ownVariables();
    const QMutexLocker lock(&own.mutex);
    if (std::none_of(own.userValues.begin(), own.userValues.end(), [name](const UserValue &kept) { return kept.first == name; }))
        own.userValues.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
}

// In the child between fork and exec: every signal's default action and none blocked. An exec
// keeps what is ignored and the mask; handlers are reset first so that none of ours (the quit
// signals' writes to our socket) runs in the child before its exec.
void resetSignals()
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &standard, nullptr); // the C library's own signals refuse: left as they are
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void markCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// In the child between fork and exec. Marked rather than closed, so the pipe on which QProcess
// learns whether the exec failed (close-on-exec itself) stays open until the exec.
void keepOnlyStandardDescriptors()
{
    if (::close_range(firstOwnDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        ChildProcess::markCloseOnExecByListing(firstOwnDescriptor);
}

} // namespace

void ChildProcess::setOwnVariable(const char *name, const QByteArray &value)
{
    keepUserValue(name);
    qputenv(name, value);
}

void ChildProcess::removeOwnVariable(const char *name)
{
    keepUserValue(name);
    qunsetenv(name);
}

void ChildProcess::restoreUserVariables()
{
    OwnVariables &own = ownVariables();
    const QMutexLocker lock(&own.mutex);
    for (const auto &[name, value] : std::exchange(own.userValues, {})) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void ChildProcess::markCloseOnExecByListing(int first)
{
    const int listing = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        rlimit limit{};
        const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                               ? limit.rlim_cur
                               : rlim_t(1) << 20;
        for (rlim_t fd = rlim_t(first); fd < end; ++fd)
            markCloseOnExec(int(fd));
        return;
    }
    alignas(dirent64) char entries[4096];
    ssize_t size = 0;
    while ((size = ::getdents64(listing, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
            at += entry->d_reclen;
            int fd = 0;
            const char *digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9' && fd < 1 << 24; ++digit)
                fd = fd * 10 + (*digit - '0');
            if (digit != entry->d_name && *digit == '\0' && fd >= first)
                markCloseOnExec(fd);
        }
    }
    ::close(listing);
}

void ChildProcess::prepare(QProcess &process, Streams streams)
{
    if (streams == Streams::discarded) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.setChildProcessModifier([] {
        resetSignals();
        keepOnlyStandardDescriptors();
    });
}

bool ChildProcess::startDetached(const QString &program, const QStringList &arguments, Streams streams)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // Everything the children need is made here: between fork and exec only system calls run.
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int nowhere = -1;
    if (streams == Streams::discarded && (nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC)) < 0)
        return false;
    // The program's exec closes the write end; a failed exec writes its errno there.
    int outcome[2];
    if (::pipe2(outcome, O_CLOEXEC) != 0) {
        if (nowhere >= 0)
            ::close(nowhere);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The middle child leaves at once, so the program is nobody's child of ours to wait for.
        resetSignals();
        ::setsid();
        const pid_t child = ::_Fork();
        if (child < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(outcome[1], &error, sizeof error);
        }
        if (child != 0)
            ::_exit(0);
        if (nowhere >= 0) {
            for (int fd = 0; fd < firstOwnDescriptor; ++fd) {
                ::dup2(nowhere, fd);
                ::fcntl(fd, F_SETFD, 0); // also where /dev/null itself came as one of them
            }
        }
        keepOnlyStandardDescriptors();
        ::execv(argv.front(), argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(outcome[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(outcome[1]);
    if (nowhere >= 0)
        ::close(nowhere);
    bool started = false;
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got = 0;
        while ((got = ::read(outcome[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        started = got == 0;
    }
    ::close(outcome[0]);
    return started;
}

bool ChildProcess::openUrl(const QUrl &url)
{
    return url.isValid() && !url.isRelative()
           && startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}, Streams::discarded);
}
