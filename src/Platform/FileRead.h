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

// What readWholeFile would find, learnt from opening the file and reading its first byte only
// (for a check before replacing a file, without reading all of it): `read` with no bytes where
// they can be had, never `tooLarge`.
FileRead probeFile(const QString &path);
