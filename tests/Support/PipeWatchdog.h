#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// For the tests of code that must never wait on a named pipe: while alive, an open of the pipe
// at `path` for reading that is still waiting for a writer once `bound` has passed is let go. A
// thread of its own opens the pipe for writing and closes it at once, so that the open returns
// and the read finds the pipe empty, and the watchdog records that it had to (released()). The
// test then fails, instead of waiting for the whole suite's time limit. It is armed for anything
// at `path` and does nothing unless a named pipe is there and someone waits on it.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(const QString &path, std::chrono::milliseconds bound = std::chrono::seconds(3));
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;

    // Whether a reader waited on the pipe past the bound (and was let go).
    bool released() const;
    // What happened, for a failing check.
    QByteArray message() const;

private:
    void watch();

    const QByteArray m_path;
    const std::chrono::milliseconds m_bound;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    bool m_released = false;
    std::thread m_thread;
};
