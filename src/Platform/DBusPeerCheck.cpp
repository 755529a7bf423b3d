#include "Platform/DBusPeerCheck.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView deletedSuffix(" (deleted)");

QDBusMessage processIDCall(const QString &uniqueName)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("GetConnectionUnixProcessID"));
    call << uniqueName;
    return call;
}

QByteArray linkTarget(const QByteArray &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    return QByteArray(buffer, length);
}

}

bool DBusPeerCheck::runsThisProgram(quint32 pid)
{
    if (pid == 0)
        return false;
    const QByteArray theirs = "/proc/" + QByteArray::number(pid) + "/exe";
    struct stat mine = {}, other = {};
    if (::stat("/proc/self/exe", &mine) == 0 && ::stat(theirs.constData(), &other) == 0
        && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino)
        return true;
    // Our own file may have been replaced since we started (an update, a rebuild): the kernel
    // then names our executable "<path> (deleted)", and a process started since from the new
    // file at that path runs this program too. Only our own name is read that way.
    QByteArray own = linkTarget("/proc/self/exe");
    if (!own.endsWith(deletedSuffix.data()))
        return false;
    own.chop(deletedSuffix.size());
    const QByteArray target = linkTarget(theirs);
    return !target.isEmpty() && target == own;
}

// The watch's thread: it hears of connections as the bus announces them and answers each from
// the bus's reply, on this thread, before anything else can delay it.
class DBusPeerWatch::Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(const QDBusConnection &connection)
        : m_connection(connection)
    {
    }

    void check(const QString &uniqueName)
    {
        // Settled already: told again (the asker may have forgotten); under way: told soon.
        if (const auto known = m_settled.constFind(uniqueName); known != m_settled.cend()) {
            Q_EMIT settled(uniqueName, *known);
            return;
        }
        if (m_checking.contains(uniqueName))
            return;
        m_checking.insert(uniqueName);
        auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(processIDCall(uniqueName)), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, uniqueName] {
            watcher->deleteLater();
            const QDBusPendingReply<quint32> reply = *watcher;
            const bool gone = reply.isError();
            const bool thisProgram = !gone && DBusPeerCheck::runsThisProgram(reply.value());
            m_checking.remove(uniqueName);
            Q_EMIT settled(uniqueName, thisProgram);
            if (gone || m_leftWhileChecking.remove(uniqueName))
                Q_EMIT left(uniqueName);
            else
                m_settled.insert(uniqueName, thisProgram);
            passMarks();
        });
    }

    // Reached once the checks under way now have ended.
    void mark(quint64 mark)
    {
        m_marks.append({mark, m_checking});
        passMarks();
    }

public Q_SLOTS:
    void ownerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        // Unique names (":1.42") stand for connections; each appears once and leaves once.
        if (!name.startsWith(QLatin1Char(':')))
            return;
        if (oldOwner.isEmpty() && !newOwner.isEmpty())
            check(name);
        else if (newOwner.isEmpty() && m_checking.contains(name))
            m_leftWhileChecking.insert(name);
        else if (newOwner.isEmpty() && m_settled.remove(name))
            Q_EMIT left(name);
    }

Q_SIGNALS:
    void settled(const QString &uniqueName, bool thisProgram);
    void left(const QString &uniqueName);
    void reachedMark(quint64 mark);

private:
    void passMarks()
    {
        while (!m_marks.isEmpty() && !m_marks.first().second.intersects(m_checking))
            Q_EMIT reachedMark(m_marks.takeFirst().first);
    }

    QDBusConnection m_connection;
    QHash<QString, bool> m_settled; // the connections settled and still there
    QSet<QString> m_checking;
    QSet<QString> m_leftWhileChecking;
    QList<QPair<quint64, QSet<QString>>> m_marks; // each with the checks it waits for
};

DBusPeerWatch::DBusPeerWatch(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_worker(new Worker(connection))
{
    m_thread->setObjectName(QStringLiteral("DBusPeerWatch"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &Worker::settled, this, &DBusPeerWatch::settled);
    connect(m_worker, &Worker::left, this, &DBusPeerWatch::left);
    connect(m_worker, &Worker::reachedMark, this, &DBusPeerWatch::markReached);
    m_thread->start();
    // Subscribed from here, so that whatever this thread sends to the bus next goes after it;
    // the announcements are delivered on the worker's thread.
    QDBusConnection(connection).connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                        m_worker, SLOT(ownerChanged(QString, QString, QString)));
}

DBusPeerWatch::~DBusPeerWatch()
{
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: the worker (and any check it left) goes from here, which also ends
    // its subscription.
    delete m_worker;
}

std::shared_ptr<DBusPeerWatch> DBusPeerWatch::shared(const QDBusConnection &connection)
{
    // Per thread, as the watch announces on the thread that made it.
    thread_local QHash<QString, std::weak_ptr<DBusPeerWatch>> watches;
    std::weak_ptr<DBusPeerWatch> &slot = watches[connection.name()];
    std::shared_ptr<DBusPeerWatch> watch = slot.lock();
    if (!watch) {
        watch = std::make_shared<DBusPeerWatch>(connection);
        slot = watch;
    }
    return watch;
}

void DBusPeerWatch::ask(const QString &uniqueName)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, uniqueName] { worker->check(uniqueName); },
                              Qt::QueuedConnection);
}

// Resumed directly by markReached(), once. (A queued signal awaiter would not do: every mark
// passed while it waits posts it a wake-up, and one that came after the first would resume a
// coroutine that has ended since.)
class DBusPeerWatch::MarkReached
{
public:
    MarkReached(DBusPeerWatch &watch, quint64 mark)
        : m_watch(watch)
        , m_mark(mark)
    {
    }
    bool await_ready() const noexcept { return m_watch.m_reachedMark >= m_mark; }
    void await_suspend(std::coroutine_handle<> coroutine) { m_watch.m_waiters.append({m_mark, coroutine}); }
    void await_resume() const noexcept {}

private:
    DBusPeerWatch &m_watch;
    quint64 m_mark;
};

QCoro::Task<> DBusPeerWatch::caughtUp()
{
    // Queued behind what the bus has handed the worker so far; the worker answers once the
    // checks those started have ended.
    const quint64 mark = ++m_lastMark;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, mark] { worker->mark(mark); }, Qt::QueuedConnection);
    co_await MarkReached(*this, mark);
}

void DBusPeerWatch::markReached(quint64 mark)
{
    m_reachedMark = std::max(m_reachedMark, mark);
    // Taken out before any is resumed: a resumed caller may wait again, or let the watch go.
    QList<std::coroutine_handle<>> ready;
    m_waiters.removeIf([&](const Waiter &waiter) {
        if (waiter.mark > m_reachedMark)
            return false;
        ready.append(waiter.coroutine);
        return true;
    });
    for (const std::coroutine_handle<> coroutine : std::as_const(ready))
        coroutine.resume();
}

#include "DBusPeerCheck.moc"
