#pragma once

#include <QByteArray>
#include <QString>

// A whole file, read by a program that may later replace it. Something by that name whose bytes
// cannot be had (no permission, an I/O error, a folder, a link to nothing, a named pipe) is told
// apart from no file at all, so that the caller never writes over what it could not read.
// Opening never waits (a named pipe is refused rather than opened for a writer that may never
// come), and no more than `maxSize` bytes are read.
struct FileRead
{
    enum class Outcome {
        read,       // `bytes` is the whole file
        missing,    // nothing by that name (or a folder on the way is missing)
        unreadable, // something is there, but its bytes cannot be read: `error` says why
        tooLarge,   // a file larger than `maxSize`: none of it was kept
    };

    // Something is there whose bytes the caller does not have.
    bool isUnread() const { return outcome == Outcome::unreadable || outcome == Outcome::tooLarge; }

    Outcome outcome = Outcome::missing;
    QByteArray bytes;
    QString error; // why the bytes are not here: in the system's words, or the bound
};

FileRead readWholeFile(const QString &path, qint64 maxSize);

// Whether the caller may write over, move over or remove what is at `path`: every byte of it read
// through to its end, a chunk at a time, none of it kept. `read` (with no bytes) when all of it
// could be read; `missing` when nothing is there; else `unreadable`, with why in `error`: what
// readWholeFile finds unreadable, a read that fails anywhere in the file (not only at its
// start), and a file larger than `maxSize` too, which is not read beyond the bound and so is not
// known to be readable. Never `tooLarge`. Opening never waits, as for readWholeFile.
FileRead probeFile(const QString &path, qint64 maxSize);

// The bound of probeFile when the caller gives none: above the largest file the program writes
// over (a scratchpad file is at most 25.6 MB).
inline constexpr qint64 probeFileBound = 32 * 1024 * 1024;
FileRead probeFile(const QString &path);
