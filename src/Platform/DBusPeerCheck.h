#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

// Who is on the other end of a bus connection: the D-Bus backends trust some requests only from
// the application's own processes.
namespace DBusPeerCheck {

// Whether the process `pid` runs the same executable file as this process. A process of another
// user, or one that has ended, does not.
bool runsThisProgram(quint32 pid);

// Asks the bus for the process behind the connection `uniqueName` and calls `done` (in the
// thread of `context`, unless `context` is gone by then) with runsThisProgram() of it; with
// false when the bus does not know the connection (any more).
void check(const QDBusConnection &connection, const QString &uniqueName, const QObject *context,
           std::function<void(bool)> done);

}
