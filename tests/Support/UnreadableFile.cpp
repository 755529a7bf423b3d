#include "Support/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef FIBMAP
#define FIBMAP _IO(0x00, 1) // a file's block to the disk's, as <linux/fs.h> has it (which clashes with <sys/mount.h>)
#endif

namespace UnreadableFile {

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

struct Fd
{
    int fd = -1;
    explicit Fd(int f = -1)
        : fd(f)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A small ext2 disk on a loop device, mounted read-only, whose device was cut short once the
// disk was mounted: its one file reads in its first block and fails with EIO past it. What it
// needs goes away with it (unmounted; the loop device lets go of the image by itself then).
class CutDisk
{
public:
    static constexpr int blockSize = 4096;
    static constexpr int fileBlocks = 3;

    // The disk, or none with `error` saying why it could not be made.
    static std::unique_ptr<CutDisk> make(const QByteArray &firstBytes, QString &error)
    {
        std::unique_ptr<CutDisk> disk(new CutDisk);
        error = disk->setUp(firstBytes);
        if (!error.isEmpty())
            return nullptr;
        return disk;
    }

    ~CutDisk()
    {
        if (m_mounted && ::umount2(m_mountPoint.constData(), 0) != 0)
            ::umount2(m_mountPoint.constData(), MNT_DETACH); // something still holds it open
        if (!m_folder.isEmpty()) {
            ::unlink((m_folder + "/image").constData());
            ::rmdir(m_mountPoint.constData());
            ::rmdir(m_folder.constData());
        }
    }

    QString file() const { return QFile::decodeName(m_mountPoint + "/file"); }

private:
    CutDisk() = default;

    QString setUp(const QByteArray &firstBytes)
    {
        QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/nuvek-cut-disk-XXXXXX"));
        if (!::mkdtemp(folder.data()))
            return systemError("mkdtemp");
        m_folder = folder;
        m_mountPoint = m_folder + "/mount";
        const QByteArray image = m_folder + "/image";
        if (QString error = makeImage(QFile::decodeName(image), firstBytes); !error.isEmpty())
            return error;
        if (::mkdir(m_mountPoint.constData(), 0700) != 0)
            return systemError("mkdir");

        const Fd imageFile(::open(image.constData(), O_RDWR | O_CLOEXEC));
        if (imageFile.fd < 0)
            return systemError("open the image");
        QByteArray device;
        QString error;
        const Fd loop(attach(imageFile.fd, device, error));
        if (loop.fd < 0)
            return error;
        for (const char *type : {"ext2", "ext4"}) {
            m_mounted = ::mount(device.constData(), m_mountPoint.constData(), type,
                                MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
            if (m_mounted || errno != ENODEV)
                break;
        }
        if (!m_mounted)
            return systemError("mount an ext2 disk");

        // The disk is cut where the file's second block starts, once mounted (a disk smaller than
        // its file system would not mount): everything the mount read stays, the file's first
        // block is on what is left, and the rest of it is beyond the disk's end.
        const Fd file(::open((m_mountPoint + "/file").constData(), O_RDONLY | O_CLOEXEC));
        if (file.fd < 0)
            return systemError("open the disk's file");
        int first = 0, second = 1;
        if (::ioctl(file.fd, FIBMAP, &first) != 0 || ::ioctl(file.fd, FIBMAP, &second) != 0)
            return systemError("find the file's blocks");
        if (first <= 0 || second <= first)
            return QStringLiteral("the file's blocks are not in order on the disk (%1, %2)").arg(first).arg(second);
        if (::ftruncate(imageFile.fd, off_t(second) * blockSize) != 0)
            return systemError("cut the image");
        if (::ioctl(loop.fd, LOOP_SET_CAPACITY, 0) != 0)
            return systemError("cut the loop device");

        char byte = 0;
        if (::pread(file.fd, &byte, 1, 0) != 1)
            return systemError("read the file's first byte");
        if (::pread(file.fd, &byte, 1, blockSize) >= 0 || errno != EIO)
            return QStringLiteral("a read past the file's first block did not fail with EIO");
        return {};
    }

    // A disk image with one file, `firstBytes` and filler to fill three blocks.
    static QString makeImage(const QString &image, const QByteArray &firstBytes)
    {
        const QString content = QFileInfo(image).dir().filePath(QStringLiteral("content"));
        QByteArray bytes = firstBytes.left(blockSize);
        bytes.append(QByteArray(fileBlocks * blockSize - bytes.size(), '.'));
        QFile file(content + QStringLiteral("/file"));
        QFile imageFile(image);
        if (!QDir().mkpath(content) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !imageFile.open(QIODevice::WriteOnly) || !imageFile.resize(1024 * 1024))
            return QStringLiteral("cannot write the disk's content");
        file.close();
        imageFile.close();

        QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext2"));
        if (mkfs.isEmpty())
            mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext2"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        QString error;
        if (mkfs.isEmpty()) {
            error = QStringLiteral("mkfs.ext2 (e2fsprogs) is not installed");
        } else {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"), QString::number(blockSize),
                                 QStringLiteral("-m"), QStringLiteral("0"), QStringLiteral("-d"), content, image});
            if (!process.waitForFinished(30000)) {
                process.kill();
                process.waitForFinished(5000);
                error = QStringLiteral("mkfs.ext2 did not finish");
            } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                error = QStringLiteral("mkfs.ext2 failed: ") + QString::fromLocal8Bit(process.readAll());
            }
        }
        QDir(content).removeRecursively();
        return error;
    }

    // A free loop device reading `image` (read-only, let go of when its last user closes it);
    // -1 with `error` set when there is none. Another process may take the free device first:
    // then the next free one is tried.
    static int attach(int image, QByteArray &device, QString &error)
    {
        const Fd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
        if (control.fd < 0) {
            error = systemError("open /dev/loop-control");
            return -1;
        }
        for (int attempt = 0; attempt < 32; ++attempt) {
            const int number = ::ioctl(control.fd, LOOP_CTL_GET_FREE);
            if (number < 0) {
                error = systemError("find a free loop device");
                return -1;
            }
            device = "/dev/loop" + QByteArray::number(number);
            int loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
            if (loop < 0 && errno == ENOENT && ::mknod(device.constData(), S_IFBLK | 0600, makedev(7, unsigned(number))) == 0)
                loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
            if (loop < 0) {
                error = systemError("open a loop device");
                return -1;
            }
            loop_config config{};
            config.fd = unsigned(image);
            config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR;
            if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0)
                return loop;
            const int why = errno;
            ::close(loop);
            if (why != EBUSY) {
                errno = why;
                error = systemError("attach a loop device");
                return -1;
            }
        }
        error = QStringLiteral("every free loop device was taken by another process first");
        return -1;
    }

    QByteArray m_folder;
    QByteArray m_mountPoint;
    bool m_mounted = false;
};

// The disks made for files at these paths, until the paths are removed or the process ends.
std::map<QString, std::unique_ptr<CutDisk>> &cutDisks()
{
    static std::map<QString, std::unique_ptr<CutDisk>> disks;
    return disks;
}

}

QString unavailable(Way way)
{
    if (way != Way::ioErrorPastStart)
        return {};
    static const QString whyNot = [] {
        if (::geteuid() != 0)
            return QStringLiteral("a disk that fails past a file's first block needs root (a loop device and a mount)");
        QString error;
        if (!CutDisk::make("trial", error))
            return QStringLiteral("a disk that fails past a file's first block cannot be made here: ") + error;
        return QString();
    }();
    return whyNot;
}

QList<std::pair<const char *, Way>> all()
{
    return {{"no permission", Way::noPermission},
            {"an I/O error", Way::ioError},
            {"an I/O error past its first block", Way::ioErrorPastStart},
            {"a folder in its place", Way::folder},
            {"a link to nothing", Way::brokenLink},
            {"a named pipe", Way::namedPipe}};
}

void addRows()
{
    QTest::addColumn<Way>("way");
    for (const auto &[name, way] : all())
        QTest::newRow(name) << way;
}

QString reason(Way way)
{
    switch (way) {
    case Way::noPermission:
        return QString::fromLocal8Bit(std::strerror(EACCES));
    case Way::ioError:
    case Way::ioErrorPastStart:
        return QString::fromLocal8Bit(std::strerror(EIO));
    case Way::folder:
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    case Way::brokenLink:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case Way::namedPipe:
        return QStringLiteral("it is not a regular file");
    }
    return {};
}

bool make(const QString &path, Way way, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    switch (way) {
    case Way::noPermission: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size()
            && file.setPermissions({});
    }
    case Way::ioError:
        return ::symlink("/proc/self/mem", name.constData()) == 0;
    case Way::ioErrorPastStart: {
        QString error;
        std::unique_ptr<CutDisk> disk = CutDisk::make(bytes, error);
        if (!disk) {
            qWarning("No disk that fails past a file's first block: %s", qUtf8Printable(error));
            return false;
        }
        if (::symlink(QFile::encodeName(disk->file()).constData(), name.constData()) != 0)
            return false;
        cutDisks()[QFileInfo(path).absoluteFilePath()] = std::move(disk);
        return true;
    }
    case Way::folder:
        return QDir().mkpath(QDir(path).filePath(QStringLiteral("inside")));
    case Way::brokenLink:
        return ::symlink(QFile::encodeName(QFileInfo(path).fileName() + QStringLiteral(".gone")).constData(), name.constData()) == 0;
    case Way::namedPipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    }
    return false;
}

bool remove(const QString &path)
{
    const QFileInfo info(path);
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    cutDisks().erase(info.absoluteFilePath());
    return removed;
}

QString fingerprint(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    return QStringLiteral("mode %1 inode %2 size %3 modified %4.%5 target %6")
        .arg(info.st_mode, 0, 8)
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(QFileInfo(path).symLinkTarget());
}

QStringList snapshot(const QString &folder)
{
    QStringList list;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        list << name + QStringLiteral(": ") + fingerprint(dir.filePath(name));
    list.sort();
    return list;
}

namespace {
constexpr quint32 overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setOverrides(bool raised)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective = raised ? (data[0].effective | overrides) : (data[0].effective & ~overrides);
    return ::syscall(SYS_capset, &header, data) == 0;
}
}

PermissionsHold::PermissionsHold()
{
    if (::geteuid() != 0)
        return;
    m_lowered = setOverrides(false);
    m_ok = m_lowered;
}

PermissionsHold::~PermissionsHold()
{
    if (m_lowered)
        setOverrides(true);
}

}
