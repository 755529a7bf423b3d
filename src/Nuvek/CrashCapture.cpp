#include "Nuvek/CrashCapture.h"

#include "Nuvek/ReportsLog.h"

#include <QDir>
#include <QFile>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepared at install, read by the handler. Sized so that nothing has to be allocated later.
char recordPrefix[4096];   // "<data folder>/crash-"
std::size_t recordPrefixLength = 0;
char versionJSON[256];     // the version, escaped for a JSON string
std::size_t versionJSONLength = 0;

std::atomic_flag writing; // clear
bool installed = false;
bool installResult = false;

// A fixed buffer that formats without allocating; text past its end is dropped.
struct RecordBuffer
{
    char data[8192];
    std::size_t length = 0;

    void put(const char *text, std::size_t count)
    {
        count = std::min(count, sizeof(data) - length);
        std::memcpy(data + length, text, count);
        length += count;
    }
    void put(const char *text) { put(text, std::strlen(text)); }
    void putDecimal(long long value)
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative)
            put("-", 1);
        while (n > 0)
            put(&digits[--n], 1);
    }
    void putHex(std::uintptr_t value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        char digits[2 * sizeof(value)];
        std::size_t n = 0;
        do {
            digits[n++] = hex[value & 0xf];
            value >>= 4;
        } while (value != 0);
        put("0x", 2);
        while (n > 0)
            put(&digits[--n], 1);
    }
};

bool writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= std::size_t(written);
    }
    return true;
}

// Async-signal-safe from here on: no allocation, no locks, no stdio.
void writeRecord(int signal)
{
    const long long now = static_cast<long long>(::time(nullptr));

    void *frames[CrashCapture::maxFrames];
    const int frameCount = ::backtrace(frames, CrashCapture::maxFrames);

    RecordBuffer path;
    path.put(recordPrefix, recordPrefixLength);
    path.putDecimal(now);
    path.put("-", 1);
    path.putDecimal(::getpid());
    path.put(".json");
    if (path.length >= sizeof(path.data))
        return;
    path.data[path.length] = '\0';

    RecordBuffer record;
    record.put("{\"signal\":");
    record.putDecimal(signal);
    record.put(",\"time\":");
    record.putDecimal(now);
    record.put(",\"version\":\"");
    record.put(versionJSON, versionJSONLength);
    record.put("\",\"backtrace\":[");
    for (int i = 0; i < frameCount; ++i) {
        if (i > 0)
            record.put(",", 1);
        record.put("\"", 1);
        record.putHex(reinterpret_cast<std::uintptr_t>(frames[i]));
        record.put("\"", 1);
    }
    record.put("]}\n");

    const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeAll(fd, record.data, record.length);
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t *, void *)
{
    const int savedErrno = errno;
    // One record per process: a second thread that crashes meanwhile goes straight on to the
    // default action.
    if (!writing.test_and_set())
        writeRecord(signal);

    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    errno = savedErrno;
    // Pending until the handler returns, then the default action ends the process. A fault
    // would also recur on return, but a raised or thrown signal would not.
    ::raise(signal);
}

bool prepare(const QString &dataFolder, const QString &version)
{
    const QByteArray prefix = QFile::encodeName(QDir(dataFolder).absoluteFilePath(QStringLiteral("crash-")));
    // Room for "<time>-<pid>.json" and the terminating zero.
    if (dataFolder.isEmpty() || std::size_t(prefix.size()) + 48 > sizeof(recordPrefix)
        || std::size_t(prefix.size()) + 48 > sizeof(RecordBuffer::data))
        return false;
    std::memcpy(recordPrefix, prefix.constData(), std::size_t(prefix.size()));
    recordPrefixLength = std::size_t(prefix.size());

    // The version as the body of a JSON string: only printable ASCII other than quote and
    // backslash is kept, so the record stays valid JSON whatever the build put there.
    versionJSONLength = 0;
    for (const QChar c : version) {
        if (versionJSONLength == sizeof(versionJSON))
            break;
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '"' && u != '\\')
            versionJSON[versionJSONLength++] = char(u);
    }
    return true;
}

bool installHandler()
{
    // glibc loads the unwinder (libgcc_s) on the first backtrace, which allocates: do it now.
    void *warmUp[1];
    ::backtrace(warmUp, 1);

    const std::size_t stackSize = std::max<std::size_t>(64 * 1024, std::size_t(SIGSTKSZ));
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    // The stack lives for the rest of the process (a fault may come during exit), so it is never
    // freed; the static keeps it reachable.
    static char *alternateStack = nullptr;
    if (!alternateStack)
        alternateStack = new char[stackSize];
    stack.ss_sp = alternateStack;
    stack.ss_size = stackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        qCWarning(lcReports, "Crash capture has no alternate stack: %s", std::strerror(errno));
        return false;
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            qCWarning(lcReports, "Crash capture could not handle signal %d: %s", signal, std::strerror(errno));
            return false;
        }
    }
    return true;
}

} // namespace

namespace CrashCapture {

bool install(const QString &dataFolder, const QString &version)
{
    if (installed)
        return installResult;
    installed = true;

    // No core dump, ever: crashes are reported through the record alone.
    struct rlimit noCore;
    if (::getrlimit(RLIMIT_CORE, &noCore) == 0) {
        noCore.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &noCore);
    }

    if (!prepare(dataFolder, version)) {
        qCWarning(lcReports, "Crash capture is off: no data folder to write records into");
        return installResult = false;
    }
    installResult = installHandler();
    return installResult;
}

namespace {

// "crash-<time>-<pid>.json", with 1 to 19 digits of time and 1 to 10 of process id.
std::optional<std::pair<qlonglong, qlonglong>> recordStamp(QStringView name)
{
    const QStringView prefix = u"crash-", suffix = u".json";
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return std::nullopt;
    const QStringView middle = name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    const qsizetype dash = middle.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    const QStringView time = middle.first(dash), pid = middle.sliced(dash + 1);
    const auto digits = [](QStringView s, qsizetype most) {
        return !s.isEmpty() && s.size() <= most
               && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digits(time, 19) || !digits(pid, 10))
        return std::nullopt;
    return std::pair{time.toLongLong(), pid.toLongLong()};
}

} // namespace

QStringList pendingRecords(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    struct Found
    {
        qlonglong time;
        qlonglong pid;
        QString path;
    };
    QList<Found> found;
    const QDir folder(dataFolder);
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (const auto stamp = recordStamp(info.fileName()))
            found.append({stamp->first, stamp->second, info.absoluteFilePath()});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.time != b.time ? a.time < b.time : a.pid < b.pid;
    });
    QStringList paths;
    for (const Found &f : found)
        paths << f.path;
    return paths;
}

} // namespace CrashCapture
