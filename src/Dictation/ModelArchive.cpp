#include "Dictation/ModelArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <functional>
#include <memory>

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

// A relative path without "." tricks that stays below its root: no leading "/", no ".."
// component. Backslashes count as separators too (zip files made on Windows).
bool isContainedRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Whether a symbolic link at `entry` pointing at `target` resolves inside the root, following
// the ".." components lexically from the link's own folder.
bool linkStaysInside(const QString &entry, const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList stack = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!stack.isEmpty())
        stack.removeLast(); // the link itself
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
        {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else if (part != QLatin1String(".")) {
            stack.append(part);
        }
    }
    return true;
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

}

Result<void, QString> extractZip(const QString &archivePath, const QString &destination)
{
    std::unique_ptr<archive, ArchiveDeleter> in(archive_read_new());
    archive_read_support_format_zip(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return Failure{QStringLiteral("Cannot open the model archive: %1").arg(archiveError(in.get()))};

    std::unique_ptr<archive, DiskDeleter> out(archive_write_disk_new());
    // Our own checks below come first (entries are given absolute paths under the destination,
    // so the absolute-path flag cannot apply); these refuse ".." and writing through links.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    const QString root = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return Failure{QStringLiteral("The model archive is damaged: %1").arg(archiveError(in.get()))};

        const char *rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!isContainedRelativePath(name))
            return Failure{QStringLiteral("The model archive holds an entry outside its folder: %1").arg(name)};
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return Failure{QStringLiteral("The model archive holds an entry of an unexpected kind: %1").arg(name)};
        if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink_utf8(entry);
            if (!target)
                target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(name, QString::fromUtf8(target)))
                return Failure{QStringLiteral("The model archive holds a link outside its folder: %1").arg(name)};
        }
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            const QString link = QString::fromUtf8(hardlink);
            if (!isContainedRelativePath(link))
                return Failure{QStringLiteral("The model archive holds a link outside its folder: %1").arg(name)};
            archive_entry_copy_hardlink(entry, QFile::encodeName(root + link).constData());
        }
        archive_entry_copy_pathname(entry, QFile::encodeName(root + name).constData());

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out.get()))};
        if (archive_entry_size(entry) > 0) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(in.get(), &buffer, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return Failure{QStringLiteral("The model archive is damaged: %1").arg(archiveError(in.get()))};
                if (archive_write_data_block(out.get(), buffer, size, offset) < ARCHIVE_WARN)
                    return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out.get()))};
            }
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return Failure{QStringLiteral("Cannot unpack %1: %2").arg(name, archiveError(out.get()))};
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return Failure{QStringLiteral("Cannot unpack the model: %1").arg(archiveError(out.get()))};
    return {};
}

}
