#include "Support/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <linux/capability.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace UnreadableFile {

QList<std::pair<const char *, Way>> all()
{
    return {{"no permission", Way::noPermission},
            {"an I/O error", Way::ioError},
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
    return info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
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
