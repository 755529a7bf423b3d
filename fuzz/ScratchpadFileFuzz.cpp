// The scratchpad's sealed file as the store finds it at launch: any bytes at all (a damaged disk,
// a file sealed under another key, a foreign file under our name), beside a readable previous
// copy and one more file of any name in the folder.
//
// Input: a file name, a line feed, then the bytes of "scratchpad.nuvek". Checked: the file gives
// a document only when it is sealed under the key (else the previous copy is used and saving
// stays on); loading changes neither file; and of the other file only a save's stale temporary
// file (".scratchpad-saving-" and 16 lowercase hexadecimal digits) is removed, never a name a
// person could give a copy.
#include "FuzzSupport.h"

#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeSecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString service = QStringLiteral("app.nuvek.Nuvek.scratchpad");

// The key the seeds in fuzz/corpus/ScratchpadFile were sealed with: the bytes 0, 1, ..., 31.
QByteArray fuzzKey()
{
    QByteArray key(ScratchSeal::keySize, Qt::Uninitialized);
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i);
    return key;
}

const QList<ScratchBlock> &previousDocument()
{
    static const QList<ScratchBlock> blocks{ScratchBlock{ScratchBlock::Kind::todo, "the previous copy", true, {}, 2, {}}};
    return blocks;
}

// Removed again when the process ends normally.
QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// A name that can stand for one more file of the folder, other than the store's three.
bool plantable(const QString &name)
{
    static const QStringList own{"scratchpad.nuvek", "scratchpad.prev.nuvek", "scratchpad.lost.nuvek"};
    return !name.isEmpty() && name.size() <= 200 && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !own.contains(name);
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceQtMessages();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const qsizetype lineFeed = input.indexOf('\n');
    const QString name = lineFeed < 0 ? QString() : QString::fromUtf8(input.left(lineFeed));
    const QByteArray mainBytes = lineFeed < 0 ? input : input.mid(lineFeed + 1);

    const QString folder = home().filePath(QStringLiteral("Nuvek"));
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder));
    const QByteArray key = fuzzKey();
    const QByteArray prevBytes = *ScratchSeal::seal(key, ScratchSeal::encodePayload(previousDocument()));
    write(QDir(folder).filePath(QStringLiteral("scratchpad.prev.nuvek")), prevBytes);
    write(QDir(folder).filePath(QStringLiteral("scratchpad.nuvek")), mainBytes);
    const bool planted = plantable(name) && QFile(QDir(folder).filePath(name)).open(QIODevice::WriteOnly);

    FakeSecretStore secrets;
    secrets.items.insert({service, QStringLiteral("key")}, key);
    ScratchpadStore store(folder, service, secrets);
    const auto loaded = awaitTask(store.load());
    FUZZ_CHECK(loaded);

    // Only a file sealed under the key, of a payload that reads, gives a document.
    const auto plain = ScratchSeal::open(key, mainBytes);
    const auto own = plain ? ScratchSeal::decodePayload(*plain) : std::nullopt;
    FUZZ_CHECK(*loaded == (own ? own : std::optional(previousDocument())));
    FUZZ_CHECK(store.canSave());
    FUZZ_CHECK(FuzzSupport::contents(store.mainPath()) == mainBytes);
    FUZZ_CHECK(FuzzSupport::contents(store.prevPath()) == prevBytes);

    if (planted) {
        static const QRegularExpression stale(
            QRegularExpression::anchoredPattern(QStringLiteral(R"(\.scratchpad-saving-[0-9a-f]{16})")));
        FUZZ_CHECK(QFile::exists(QDir(folder).filePath(name)) == !stale.match(name).hasMatch());
    }
    return 0;
}
