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

// Unpacks a zip archive into the folder `destination`, which it creates (its parent must exist,
// the folder itself must not). Only files and folders are taken, each at a plain relative path
// (no empty, "." or ".." component), with plain permissions (folders 0755, files 0644); a link of
// any kind (the model holds none), an absolute path, any other path or any other kind of entry
// fails the whole unpacking. On any failure the folder goes again with everything written into it.
Result<void, QString> extractZip(const QString &archive, const QString &destination);

}
