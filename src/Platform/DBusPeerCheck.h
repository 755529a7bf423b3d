#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>

class QThread;

// Who is on the other end of a bus connection: the D-Bus backends trust some requests only from
// the application's own processes.
namespace DBusPeerCheck {

// Whether the process `pid` runs the same executable file as this process. A process of another
// user, or one that has ended, does not.
bool runsThisProgram(quint32 pid);

}

// Tells, for the connections of a bus, whether the process behind each runs this program, in
// time for a process that posts and quits at once: each connection that appears on the bus from
// now on is settled as it appears, and any other when asked. The work runs on a thread of its
// own, which reads the process as soon as the bus names it, so a busy main thread cannot make it
// late. Everything is announced on the thread of this object: settled() once per connection
// checked, and left() when a checked connection has gone (after its settled()). A connection the
// bus no longer knows is settled as not this program and has left.
class DBusPeerWatch : public QObject
{
    Q_OBJECT
public:
    explicit DBusPeerWatch(const QDBusConnection &connection, QObject *parent = nullptr);
    ~DBusPeerWatch() override;

    // The watch of `connection` that every user on this thread shares (one thread, one
    // subscription), made when none is alive.
    static std::shared_ptr<DBusPeerWatch> shared(const QDBusConnection &connection);

    // Settles `uniqueName` unless it is settled or under way already.
    void ask(const QString &uniqueName);
    // Completes once every connection announced to this process before the call (or asked
    // about) is settled, its settled() emitted. Announcements that the bus sent before an
    // answer it gave this process have been received by then.
    QCoro::Task<> caughtUp();

Q_SIGNALS:
    void settled(const QString &uniqueName, bool thisProgram);
    void left(const QString &uniqueName);

private:
    class Worker;
    class MarkReached;
    struct Waiter
    {
        quint64 mark;
        std::coroutine_handle<> coroutine;
    };

    void markReached(quint64 mark);

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint64 m_lastMark = 0;
    quint64 m_reachedMark = 0;
    QList<Waiter> m_waiters; // the caughtUp() calls waiting, each resumed once from markReached()
};
