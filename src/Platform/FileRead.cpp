#include "Platform/FileRead.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace {

FileRead unreadable(int error)
{
    return {FileRead::Outcome::unreadable, {}, QString::fromLocal8Bit(std::strerror(error))};
}

FileRead tooLarge(qint64 maxSize)
{
    return {FileRead::Outcome::tooLarge, {}, QStringLiteral("it is larger than %1 bytes").arg(maxSize)};
}

struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens what is at `name` for reading, never waiting: none once it is open, else what stands
// in the way (nothing there, or something whose bytes cannot be had).
std::optional<FileRead> openForReading(const QByteArray &name, Descriptor &file, struct stat &info)
{
    // lstat, so that a link whose target is gone counts as there (and unreadable), not missing.
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead{};
        return unreadable(errno);
    }
    file.fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0)
        return unreadable(errno);
    if (::fstat(file.fd, &info) != 0)
        return unreadable(errno);
    if (S_ISDIR(info.st_mode))
        return unreadable(EISDIR);
    if (!S_ISREG(info.st_mode))
        return FileRead{FileRead::Outcome::unreadable, {}, QStringLiteral("it is not a regular file")};
    return std::nullopt;
}

}

FileRead probeFile(const QString &path, qint64 maxSize)
{
    Descriptor file{-1};
    struct stat info {};
    if (std::optional<FileRead> failed = openForReading(QFile::encodeName(path), file, info))
        return std::move(*failed);
    // Whether the file is larger than the bound is known before any of it is read; the size is
    // only a hint, so the reading below holds to the bound too.
    const auto overTheBound = [maxSize] {
        return FileRead{FileRead::Outcome::unreadable, {}, tooLarge(maxSize).error};
    };
    if (info.st_size > maxSize)
        return overTheBound();
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Through to the end, a chunk at a time, keeping none of it: a fault anywhere in the file
    // (a bad block, a network file system failing mid-file) shows, not only one at its start.
    constexpr qint64 chunkSize = 256 * 1024;
    const std::unique_ptr<char[]> chunk(new char[chunkSize]);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk.get(), size_t(std::min(chunkSize, maxSize + 1 - total)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(errno);
        if (n == 0)
            return {FileRead::Outcome::read, {}, {}};
        total += n;
        if (total > maxSize)
            return overTheBound();
    }
}

FileRead probeFile(const QString &path)
{
    return probeFile(path, probeFileBound);
}

FileRead readWholeFile(const QString &path, qint64 maxSize)
{
    Descriptor file{-1};
    struct stat info {};
    if (std::optional<FileRead> failed = openForReading(QFile::encodeName(path), file, info))
        return std::move(*failed);
    if (info.st_size > maxSize)
        return tooLarge(maxSize);

    // The size is only a hint (the file may grow, and some report none): read to the end, or to
    // one byte beyond the bound.
    QByteArray bytes(qsizetype(std::min<qint64>(std::max<qint64>(info.st_size, 0), maxSize) + 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > maxSize)
                return tooLarge(maxSize);
            bytes.resize(qsizetype(std::min<qint64>(total * 2, maxSize + 1)));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(errno);
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxSize)
        return tooLarge(maxSize);
    bytes.truncate(qsizetype(total));
    return {FileRead::Outcome::read, std::move(bytes), {}};
}
