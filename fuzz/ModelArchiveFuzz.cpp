// The speech model's archive as the installation unpacks it. An input that starts like a zip
// file is the archive itself; any other input is a list of entries that is written as a zip
// first, so that entry names, kinds and link targets are explored directly. Whatever the archive
// holds: nothing is written outside the destination folder, no link of any kind is made, what
// was unpacked can be deleted again, and a refused archive leaves nothing behind.
#include "FuzzSupport.h"

#include "Dictation/ModelArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

namespace {

// Removed again when the process ends normally.
QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

QString inHome(const char *name)
{
    return home().filePath(QString::fromLatin1(name));
}

const QByteArray sentinel = "written before the archive";

// One entry per line: a kind letter, the path, a tab, then the content of a file or the target
// of a link. Kinds: 'd' folder, 'l' symbolic link, 'p' pipe, anything else a file. (A zip file
// cannot hold a hard link.)
void writeEntries(const QByteArray &script, const QString &path)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(zip);
        return;
    }
    for (const QByteArray &line : script.split('\n')) {
        if (line.isEmpty())
            continue;
        const char kind = line.front();
        const qsizetype tab = line.indexOf('\t');
        const QByteArray name = line.mid(1, tab < 0 ? -1 : tab - 1);
        const QByteArray rest = tab < 0 ? QByteArray() : line.mid(tab + 1);
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_perm(entry, kind == 'd' ? 0755 : 0644);
        switch (kind) {
        case 'd':
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, rest.constData());
            break;
        case 'p':
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        default:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, rest.size());
            break;
        }
        const bool file = kind != 'd' && kind != 'l' && kind != 'p';
        if (archive_write_header(zip, entry) == ARCHIVE_OK && file && !rest.isEmpty())
            archive_write_data(zip, rest.constData(), size_t(rest.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry below `folder`, never following a link: only plain files with a single name and
// folders.
void checkNoLinks(const QString &folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat info;
        FUZZ_CHECK(lstat(QFile::encodeName(it.next()).constData(), &info) == 0);
        FUZZ_CHECK(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
        FUZZ_CHECK(!S_ISREG(info.st_mode) || info.st_nlink == 1);
    }
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The destination sits next to a folder of ours that must stay as it is; the archive file
    // next to both.
    const QString archive = inHome("model.zip");
    const QString box = inHome("box");
    const QString neighbour = inHome("box/neighbour");
    const QString destination = inHome("box/unpacked");
    QFile::remove(archive);
    QDir(box).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(neighbour));
    {
        QFile kept(neighbour + QStringLiteral("/kept"));
        FUZZ_CHECK(kept.open(QIODevice::WriteOnly) && kept.write(sentinel) == sentinel.size());
    }

    const QByteArray input = FuzzSupport::bytes(data, size);
    if (input.startsWith("PK")) {
        QFile file(archive);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
    } else {
        writeEntries(input, archive);
    }

    const auto unpacked = ModelArchive::extractZip(archive, destination);

    const QStringList outside = names(home().path());
    FUZZ_CHECK(outside == (QStringList{QStringLiteral("box"), QStringLiteral("model.zip")})
               || outside == QStringList{QStringLiteral("box")});
    FUZZ_CHECK(names(neighbour) == QStringList{QStringLiteral("kept")});
    {
        QFile kept(neighbour + QStringLiteral("/kept"));
        FUZZ_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == sentinel);
    }
    if (!unpacked) {
        FUZZ_CHECK(names(box) == QStringList{QStringLiteral("neighbour")});
        return 0;
    }
    FUZZ_CHECK((names(box) == QStringList{QStringLiteral("neighbour"), QStringLiteral("unpacked")}));
    const QFileInfo folder(destination);
    FUZZ_CHECK(folder.isDir() && !folder.isSymLink());
    checkNoLinks(destination);
    FUZZ_CHECK(QDir(destination).removeRecursively());
    return 0;
}
