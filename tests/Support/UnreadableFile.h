#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <utility>

// Something at a path whose bytes cannot be read, for the tests of writers that must never
// replace what they could not read. Every way works when the tests run as root as well.
namespace UnreadableFile {

enum class Way {
    noPermission,     // a file of mode 000 (as root, only while a PermissionsHold is alive)
    ioError,          // a link to /proc/self/mem: a read at its start fails with EIO
    ioErrorPastStart, // a link to a file of three blocks on a disk cut short: its first block
                      // reads, a read past it fails with EIO (root, a loop device and an ext2
                      // mount; see unavailable)
    folder,           // a folder in the file's place
    brokenLink,       // a link to a name beside it that does not exist
    namedPipe,        // a FIFO: opening it for reading the usual way waits for a writer
};

// Every way, with a name for a test row.
QList<std::pair<const char *, Way>> all();
// Adds a column "way" and a row for each way.
void addRows();

// Why this machine cannot make `way` (empty when it can), for a test to skip on.
QString unavailable(Way way);

// Why reading it fails, as the program says it.
QString reason(Way way);

// Puts it at `path`, where nothing may be yet; `bytes` are the file's where the way keeps one.
bool make(const QString &path, Way way, const QByteArray &bytes = "older notes");

// Takes it away again (a disk made for it is unmounted and let go too; any left at the end of
// the process are then).
bool remove(const QString &path);

// What is at `path`, to tell whether it was written over, moved or deleted: its kind, mode,
// inode, size, modification time and link target ("none" when nothing is there).
QString fingerprint(const QString &path);

// Each name in `folder` (hidden ones too) with the fingerprint of what it holds, sorted: what
// is compared before and after to tell that nothing there changed, came or went.
QStringList snapshot(const QString &folder);

// While alive, file permissions hold for the thread that made it even when the tests run as root:
// the capabilities that override them are lowered (threads started meanwhile inherit that) and
// raised again at the end. Without root it does nothing.
class PermissionsHold
{
public:
    PermissionsHold();
    ~PermissionsHold();
    PermissionsHold(const PermissionsHold &) = delete;
    PermissionsHold &operator=(const PermissionsHold &) = delete;

    bool ok() const { return m_ok; }

private:
    bool m_lowered = false;
    bool m_ok = true;
};

}

// Skips the current test row, saying why, where this machine cannot make `way`.
#define SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way)                                                           \
    do {                                                                                                      \
        if (const QString whyNot = UnreadableFile::unavailable(way); !whyNot.isEmpty())                       \
            QSKIP(qPrintable(whyNot));                                                                        \
    } while (false)

Q_DECLARE_METATYPE(UnreadableFile::Way)
