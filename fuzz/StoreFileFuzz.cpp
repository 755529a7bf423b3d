// The store file as the application finds it at launch: any bytes at all (a damaged disk, an
// old or foreign file, a hand-edited database). Opening must fail cleanly or give a store
// whose days, to-dos and export can be read.
#include "FuzzSupport.h"

#include "SessionStore/LocalStore.h"
#include "Support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Removed again when the process ends normally.
QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    // The store lives in the data folder; this one is the fuzzer's own.
    qputenv("XDG_DATA_HOME", home().filePath(QStringLiteral("data")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Nothing of the previous input is left (the write-ahead log included).
    QDir(home().filePath(QStringLiteral("data"))).removeRecursively();
    QDir(home().filePath(QStringLiteral("export"))).removeRecursively();
    QDir().mkpath(home().filePath(QStringLiteral("export")));
    const QString path = LocalStore::storeFilePath();
    FUZZ_CHECK(!path.isEmpty());
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    ManualClock clock;
    auto opened = LocalStore::open(false, LocalStoreEnvironment{clock});
    if (!opened)
        return 0;
    LocalStore &store = *opened.value();

    QList<QDateTime> days{clock.now(), clock.now().addDays(-1)};
    if (const auto first = store.activity().firstDay())
        days.append(*first);
    for (const QDateTime &day : days) {
        store.sessions().sessions(day);
        store.activity().intervals(day);
    }
    store.todos().todos();
    store.exportCSV(home().filePath(QStringLiteral("export")));
    return 0;
}
