#include "Platform/DBusPeerCheck.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QLatin1StringView deletedSuffix(" (deleted)");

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

void DBusPeerCheck::check(const QDBusConnection &connection, const QString &uniqueName, const QObject *context,
                          std::function<void(bool)> done)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("GetConnectionUnixProcessID"));
    call << uniqueName;
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         const QDBusPendingReply<quint32> reply = *watcher;
                         done(!reply.isError() && runsThisProgram(reply.value()));
                     });
    // Without a context to deliver to, the watcher still has to go.
    QObject::connect(context, &QObject::destroyed, watcher, &QObject::deleteLater);
}
