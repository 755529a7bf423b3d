// The defaults file, which both instances and the user's own editing may have left in any
// state. Every typed read must cope with whatever is there, and a write of one key must leave
// every other member as it was read; a file that holds no JSON object is never written over.
#include "FuzzSupport.h"

#include "Platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Removed again when the process ends normally.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvek-fuzz-XXXXXX"));
    return dir;
}

struct Reading
{
    QVariant object;
    std::optional<QString> string;
    std::optional<QByteArray> data;
    std::optional<QVariantList> array;
    std::optional<QVariantMap> dictionary;
    bool boolean;
    qint64 integer;
    double real;

    // A text such as "nan" reads as a NaN real, which must count as the same reading again.
    bool operator==(const Reading &o) const
    {
        const bool sameReal = real == o.real || (std::isnan(real) && std::isnan(o.real));
        return object == o.object && string == o.string && data == o.data && array == o.array
            && dictionary == o.dictionary && boolean == o.boolean && integer == o.integer && sameReal;
    }
};

Reading read(const DefaultsStore &store, const QString &key)
{
    return Reading{store.objectForKey(key),     store.stringForKey(key),     store.dataForKey(key),
                   store.arrayForKey(key),      store.dictionaryForKey(key), store.boolForKey(key),
                   store.integerForKey(key),    store.doubleForKey(key)};
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString path = folder().filePath(QStringLiteral("defaults.json"));
    for (const QString &name : QDir(folder().path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder().filePath(name));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(input);
    }

    // The keys as the file holds them (the store has no list of its keys).
    const QStringList keys = QJsonDocument::fromJson(input).object().keys();
    const QString ownKey = QStringLiteral("fuzz.written");

    DefaultsStore store(path);
    QList<Reading> before;
    for (const QString &key : keys)
        before.append(read(store, key));

    // Nothing to keep in an empty file; the keys of one that does not parse cannot be kept.
    const bool writable = input.trimmed().isEmpty() || QJsonDocument::fromJson(input).isObject();
    FUZZ_CHECK(store.setValue(ownKey, qint64(size)) == writable);
    FUZZ_CHECK(store.integerForKey(ownKey) == qint64(size));
    if (!writable) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == input);
        return 0;
    }
    DefaultsStore reread(path);
    FUZZ_CHECK(reread.integerForKey(ownKey) == qint64(size));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != ownKey)
            FUZZ_CHECK(read(reread, keys[i]) == before[i]);
    }
    return 0;
}
