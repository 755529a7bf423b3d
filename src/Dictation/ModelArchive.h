#pragma once

#include "Domain/Result.h"

#include <QString>

// File work of the model installation, run off the main thread. Each answers an error message
// on failure.
namespace ModelArchive {

constexpr qint64 blockSize = 4 * 1024 * 1024;

// Appends the whole of `part` to `archive` in blocks.
Result<void, QString> append(const QString &part, const QString &archive);

// SHA-256 of the file as 64 lower-case hex digits.
Result<QString, QString> sha256(const QString &file);

// Unpacks a zip archive into `destination` (which must exist). Entries may only land inside it:
// an absolute path, a ".." component, a link whose target leaves the folder, or any entry that is
// not a file, folder or symbolic link fails the whole unpacking, and libarchive's secure-extract
// flags refuse writing through symbolic links as a second line. What was written before the
// failure stays for the caller to delete with the folder.
Result<void, QString> extractZip(const QString &archive, const QString &destination);

}
