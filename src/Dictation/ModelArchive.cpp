#include "Dictation/ModelArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace ModelArchive {

namespace {

QString readError(const QFile &file)
{
    return QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
}

// Hands `use` the file's blocks in order; stops early when `use` answers an error.
Result<void, QString> forEachBlock(const QString &path, const std::function<Result<void, QString>(const QByteArray &)> &use)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{readError(file)};
    for (;;) {
        const QByteArray block = file.read(blockSize);
        if (block.isEmpty())
            return file.error() == QFileDevice::NoError ? Result<void, QString>() : Failure{readError(file)};
        if (auto used = use(block); !used)
            return used;
    }
}

}

Result<void, QString> append(const QString &partPath, const QString &archivePath)
{
    QFile archive(archivePath);
    if (!archive.open(QIODevice::WriteOnly | QIODevice::Append))
        return Failure{QStringLiteral("Cannot write %1: %2").arg(archivePath, archive.errorString())};
    const auto writeError = [&] {
        return Failure{QStringLiteral("Cannot write %1: %2").arg(archivePath, archive.errorString())};
    };
    auto copied = forEachBlock(partPath, [&](const QByteArray &block) -> Result<void, QString> {
        if (archive.write(block) != block.size())
            return writeError();
        return {};
    });
    if (!copied)
        return copied;
    if (!archive.flush())
        return writeError();
    return {};
}

Result<QString, QString> sha256(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto read = forEachBlock(path, [&](const QByteArray &block) -> Result<void, QString> {
        hash.addData(block);
        return {};
    });
    if (!read)
        return Failure{read.error()};
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

// A relative path in its plain form, which names something below its root and nothing else: no
// leading "/", no empty, "." or ".." component (a folder's entry may end with one "/").
// Backslashes count as separators too (zip files made on Windows). The disk writer would read
// "." or "a/.." as the root itself and put a file in the folder's place.
bool isPlainRelativePath(const QString &path)
{
    QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    return std::none_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

struct ArchiveDeleter
{
    void operator()(archive *a) const
    {
        archive_read_free(a);
    }
};
struct DiskDeleter
{
    void operator()(archive *a) const
    {
        archive_write_free(a); // also closes, writing pending folder attributes
    }
};

QString archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

QString entryName(archive_entry *entry)
{
    const char *name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return name ? QString::fromUtf8(name) : QString();
}

// Why an entry may not be unpacked; nothing when it may. The model is files and folders only, so
// every link is refused: a link's target cannot be judged by its text alone once other links
// exist ("x" → "." and "y" → "x/../.." read as inside, yet "y" names the folder's parent).
std::optional<QString> refusal(archive_entry *entry, const QString &name)
{
    if (!isPlainRelativePath(name))
        return QStringLiteral("The model archive holds an entry outside its folder: %1").arg(name);
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_hardlink(entry))
        return QStringLiteral("The model archive holds a link: %1").arg(name);
    if (type != AE_IFREG && type != AE_IFDIR)
        return QStringLiteral("The model archive holds an entry of an unexpected kind: %1").arg(name);
    return std::nullopt;
}

Result<void, QString> copyData(archive *in, archive *out, const QString &name)
{
    const void *buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int read = archive_read_data_block(in, &buffer, &size, &offset);
        if (read == ARCHIVE_EOF)
            return {};
        if (read < ARCHIVE_WARN)
            return Failure{QStringLiteral("The model archive is damaged: %1").arg(archiveError(in))};
        if (archive_write_data_block(out, buffer, size, offset) < ARCHIVE_WARN)
            return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out))};
    }
}

Result<void, QString> unpack(const QString &archivePath, const QString &root)
{
    std::unique_ptr<archive, ArchiveDeleter> in(archive_read_new());
    archive_read_support_format_zip(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return Failure{QStringLiteral("Cannot open the model archive: %1").arg(archiveError(in.get()))};

    std::unique_ptr<archive, DiskDeleter> out(archive_write_disk_new());
    // Our own checks come first (entries are given absolute paths under the destination, so the
    // absolute-path flag cannot apply); these refuse ".." and writing through links once more.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return Failure{QStringLiteral("The model archive is damaged: %1").arg(archiveError(in.get()))};

        const QString name = entryName(entry);
        if (const auto refused = refusal(entry, name))
            return Failure{*refused};
        // Plain permissions: nothing unreadable, nothing the folder's removal could not delete.
        archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0755 : 0644);
        archive_entry_copy_pathname(entry, QFile::encodeName(root + name).constData());

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out.get()))};
        if (archive_entry_size(entry) > 0) {
            if (auto copied = copyData(in.get(), out.get(), name); !copied)
                return copied;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out.get()))};
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return Failure{QStringLiteral("Cannot unpack the model: %1").arg(archiveError(out.get()))};
    return {};
}

}

Result<void, QString> extractZip(const QString &archivePath, const QString &destination)
{
    if (!QDir().mkdir(destination))
        return Failure{QStringLiteral("Cannot create the folder %1.").arg(destination)};
    const QString root = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
    // The disk writer is gone (its pending folder attributes written) before anything is removed.
    auto unpacked = unpack(archivePath, root);
    if (!unpacked)
        QDir(destination).removeRecursively();
    return unpacked;
}

}
