#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;
class QUrl;

// Every program the application starts goes through here, so that it gets nothing of ours:
// - it holds only its standard input, output and error (descriptors 0, 1 and 2). Every other
//   descriptor of the process (the sound server's shared memory, sockets and files that
//   libraries open without close-on-exec) is marked close-on-exec in the child before the
//   program runs;
// - it starts with every signal's default action and no signal blocked (we ignore SIGPIPE, as
//   Qt does, and handle the quit signals ourselves);
// - it gets the user's environment: what the application set in its own environment for Qt
//   alone (setOwnVariable below) is put back as the user had it once Qt has read it, in the
//   process environment itself, so programs that libraries start get the user's values too.
namespace ChildProcess {

// Sets `name` to `value` in the process environment, or with `removeOwnVariable` removes it,
// for Qt alone, keeping the user's value (or its absence) at the first change. Called before
// the application object exists: Qt reads these as it makes its platform.
void setOwnVariable(const char *name, const QByteArray &value);
void removeOwnVariable(const char *name);

// Puts the user's values of the variables changed above back in the process environment (unset
// where the user had none), once Qt has read them: right after the application object is made,
// before other threads that read the environment start. From then on every program started from
// inside the process gets them: ours, and those libraries start on their own (the session bus
// libdbus autolaunches where no bus address is set, the sound server libpulse autospawns).
void restoreUserVariables();

enum class Streams {
    kept,      // a QProcess's own channels; for a detached program, the application's own streams
    discarded, // /dev/null for input, output and error: a program started only to open something
};

// Makes `process` start its program with descriptors 0, 1 and 2 only, default signal actions
// and no signal blocked, and with `discarded` streams its input, output and error on /dev/null.
// Replaces the process's child modifier.
void prepare(QProcess &process, Streams streams);

// Starts `program` (a path, or a name looked up on PATH) with `arguments` in a session of its
// own and not as our child: nobody waits for its end, and it runs on after we quit. Waits only
// until the program has been executed; false when it could not be (not found, not runnable).
// QProcess::startDetached is not used: it leaves the program every descriptor of ours.
bool startDetached(const QString &program, const QStringList &arguments, Streams streams);

// Hands `url` to the desktop's handler (xdg-open), started detached with discarded streams.
// False for an invalid or relative URL and when xdg-open cannot be started; whether the
// handler then opens it is not known. Callers check the schemes they allow.
bool openUrl(const QUrl &url);

// Marks every descriptor from `first` on close-on-exec by listing /proc/self/fd, or, without
// /proc, by trying every number below the descriptor limit: what the child does where the kernel
// lacks close_range(CLOSE_RANGE_CLOEXEC). Only system calls, so it runs between fork and exec.
void markCloseOnExecByListing(int first);

} // namespace ChildProcess
