#pragma once

#include <QString>
#include <QStringList>

// Crash capture: when the process dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, a small
// JSON record is left in the data folder for the next launch to send:
//
//   <data folder>/crash-<unix time>-<pid>.json
//   {"signal":11,"time":1767225600,"version":"0.1.0","backtrace":["0x55d0c1a2b3c4",...]}
//
// The handler runs on an alternate stack (so a stack overflow is caught too; the alternate stack
// is the installing thread's, which should be the main thread) and uses only async-signal-safe
// calls: the path prefix and the version are prepared at install, the backtrace's unwinder is
// loaded at install, and the record is formatted by hand into a buffer on that stack and written
// with open/write/close. Then the signal's default action is restored and the signal raised
// again, so the process still ends by that signal. The process never leaves a core dump: the
// core size limit is set to 0 at install (children started later inherit it).
namespace CrashCapture {

// Installs the handler for this process. Only the first call acts; it returns whether the
// handler is in place, and later calls return the same.
bool install(const QString &dataFolder, const QString &version);

// The record files that crashes of earlier runs left in `dataFolder`, oldest first.
QStringList pendingRecords(const QString &dataFolder);

// The most frames a record lists.
inline constexpr int maxFrames = 64;

} // namespace CrashCapture
