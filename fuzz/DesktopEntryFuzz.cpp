// Desktop entries, as the activity monitor reads them to name the application in front: any
// program can install one, so each is outside input. The first line of the input is what a
// window claims to be (application id, WM_CLASS, program); the rest is the entry's file.
// Beyond not crashing: what is read stays within the file, an identifier is never a path (no
// "/", no leading "."), a program is a bare file name, and the lookups agree with each other.
#include "FuzzSupport.h"

#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kId = QStringLiteral("org.fuzz.App");

// Removed again when the process ends normally.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

QString applications()
{
    return folder().filePath(QStringLiteral("share/applications"));
}

bool isPathLike(const QString &name)
{
    return name.contains(u'/') || name.startsWith(u'.');
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    QDir().mkpath(applications());
    QDir().mkpath(folder().filePath(QStringLiteral("home")));
    qputenv("XDG_DATA_HOME", folder().filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_DIRS", folder().filePath(QStringLiteral("share")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const qsizetype firstLine = input.indexOf('\n');
    const QString claim = QString::fromUtf8(firstLine < 0 ? input : input.left(firstLine));
    const QByteArray body = firstLine < 0 ? QByteArray() : input.mid(firstLine + 1);
    {
        QFile file(QDir(applications()).filePath(kId + QStringLiteral(".desktop")));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }

    DesktopEntries entries(QStringLiteral("de_AT"));
    const std::optional<DesktopEntry> entry = entries.find(kId);
    if (entry) {
        FUZZ_CHECK(entry->id == kId);
        // Unescaping only shortens: nothing read is longer than the file.
        const qsizetype limit = QString::fromUtf8(body).size();
        for (const QString *field : {&entry->name, &entry->icon, &entry->startupWMClass, &entry->program})
            FUZZ_CHECK(field->size() <= limit);
        FUZZ_CHECK(!entry->program.contains(u'/'));
    }

    // The only entry is the one written, whatever the window claims.
    WindowIdentity window{claim, claim, claim, claim};
    const std::optional<DesktopEntry> matched = entries.match(window);
    FUZZ_CHECK(!matched || (entry && matched->id == kId));
    if (isPathLike(claim))
        FUZZ_CHECK(!entries.find(claim));
    // Named by its identifier, the entry is found by both lookups alike.
    const std::optional<DesktopEntry> byId = entries.match(WindowIdentity{kId, {}, {}, {}});
    FUZZ_CHECK(byId.has_value() == entry.has_value());
    if (byId)
        FUZZ_CHECK(byId->name == entry->name && byId->program == entry->program);
    return 0;
}
