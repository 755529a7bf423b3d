#include "Support/PipeWatchdog.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Once the bound has passed, how often the watchdog looks for a reader again: the code under test
// may open the pipe more than once.
constexpr std::chrono::milliseconds lookAgain(50);
}

PipeWatchdog::PipeWatchdog(const QString &path, std::chrono::milliseconds bound)
    : m_path(QFile::encodeName(path))
    , m_bound(bound)
    , m_thread([this] { watch(); })
{
}

PipeWatchdog::~PipeWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_thread.join();
}

bool PipeWatchdog::released() const
{
    const std::lock_guard lock(m_mutex);
    return m_released;
}

QByteArray PipeWatchdog::message() const
{
    return "a read of the named pipe " + m_path + " waited for a writer for more than "
        + QByteArray::number(qint64(m_bound.count())) + " ms";
}

void PipeWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    if (m_stopped.wait_for(lock, m_bound, [this] { return m_stop; }))
        return;
    do {
        // Nothing but a named pipe is ever opened (the path may hold anything, or change).
        struct stat info {};
        if (::lstat(m_path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
            continue;
        // Opening for writing without waiting succeeds only while someone has the pipe open for
        // reading, a reader still waiting in its open included; that open then returns.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool pipe = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
        ::close(fd);
        if (pipe && !m_released) {
            m_released = true;
            std::fprintf(stderr, "PipeWatchdog: %s; opened it for writing so that the read goes on\n",
                         message().constData());
        }
    } while (!m_stopped.wait_for(lock, lookAgain, [this] { return m_stop; }));
}
