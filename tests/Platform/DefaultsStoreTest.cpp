#include "Platform/DefaultsStore.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The child-process half of the two-writers test: writes `count` keys "<prefix>.<i>" and
// appends "<prefix>.<i>" to the list "shared" as many times.
int runWriter(const QString &path, const QString &prefix, int count)
{
    DefaultsStore store(path);
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QLatin1Char('.') + QString::number(i);
        if (!store.setValue(name, qint64(i)))
            return 1;
        const bool appended = store.update(QStringLiteral("shared"), [&](const QVariant &current) {
            return QVariant(current.toList() << name);
        });
        if (!appended)
            return 1;
    }
    return 0;
}
}

class DefaultsStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedValuesSurviveTheFile_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("storedType");
        QTest::newRow("text") << QVariant(QStringLiteral("ünïcode ✓")) << int(QMetaType::QString);
        QTest::newRow("empty text") << QVariant(QString()) << int(QMetaType::QString);
        QTest::newRow("bool") << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("int widens") << QVariant(int(-7)) << int(QMetaType::LongLong);
        QTest::newRow("integer beyond 2^53 stays exact") << QVariant(qint64(9007199254740993LL)) << int(QMetaType::LongLong);
        QTest::newRow("largest integer") << QVariant(std::numeric_limits<qint64>::max()) << int(QMetaType::LongLong);
        QTest::newRow("integral real stays real") << QVariant(2.0) << int(QMetaType::Double);
        QTest::newRow("real") << QVariant(0.1) << int(QMetaType::Double);
        QTest::newRow("data") << QVariant(QByteArray("\x00\xff{\"k\":1}", 9)) << int(QMetaType::QByteArray);
        QTest::newRow("array") << QVariant(QVariantList{1LL, QStringLiteral("a"), QVariantList{true}}) << int(QMetaType::QVariantList);
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"a", 1.5}, {"b", QByteArray("x")}}) << int(QMetaType::QVariantMap);
    }
    void typedValuesSurviveTheFile()
    {
        QFETCH(QVariant, value);
        QFETCH(int, storedType);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
        {
            DefaultsStore store(path);
            QVERIFY(store.setValue(QStringLiteral("k"), value));
            QCOMPARE(store.objectForKey(QStringLiteral("k")).typeId(), storedType);
        }
        DefaultsStore reread(path);
        const QVariant got = reread.objectForKey(QStringLiteral("k"));
        QCOMPARE(got.typeId(), storedType);
        QCOMPARE(got, storedType == int(QMetaType::LongLong) ? QVariant(value.toLongLong()) : value);
    }

    void typedReadsRefuseOtherTypes()
    {
        DefaultsStore store{QString()};
        store.setValue(QStringLiteral("text"), QStringLiteral("YES"));
        store.setValue(QStringLiteral("data"), QByteArray("abc"));
        QCOMPARE(store.stringForKey(QStringLiteral("text")), std::optional<QString>(QStringLiteral("YES")));
        QCOMPARE(store.stringForKey(QStringLiteral("data")), std::nullopt);
        QCOMPARE(store.dataForKey(QStringLiteral("text")), std::nullopt);
        QCOMPARE(store.dataForKey(QStringLiteral("missing")), std::nullopt);
        QVERIFY(!store.objectForKey(QStringLiteral("missing")).isValid());
    }

    void lenientBoolAndNumberReads_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::newRow("missing") << QVariant() << false << qint64(0);
        QTest::newRow("true") << QVariant(true) << true << qint64(1);
        QTest::newRow("zero") << QVariant(0) << false << qint64(0);
        QTest::newRow("real 2.7") << QVariant(2.7) << true << qint64(2);
        QTest::newRow("text YES") << QVariant(QStringLiteral("YES")) << true << qint64(0);
        QTest::newRow("text true") << QVariant(QStringLiteral(" true")) << true << qint64(0);
        QTest::newRow("text 42") << QVariant(QStringLiteral("42")) << true << qint64(42);
        QTest::newRow("text no") << QVariant(QStringLiteral("no")) << false << qint64(0);
        QTest::newRow("data") << QVariant(QByteArray("1")) << false << qint64(0);
    }
    void lenientBoolAndNumberReads()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        DefaultsStore store{QString()};
        store.setValue(QStringLiteral("k"), value);
        QCOMPARE(store.boolForKey(QStringLiteral("k")), asBool);
        QCOMPARE(store.integerForKey(QStringLiteral("k")), asInteger);
    }

    void removeAndReload()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore a(path), b(path);
        a.setValue(QStringLiteral("x"), true);
        QVERIFY(!b.objectForKey(QStringLiteral("x")).isValid()); // b reads only on reload
        b.reload();
        QCOMPARE(b.objectForKey(QStringLiteral("x")), QVariant(true));
        b.remove(QStringLiteral("x"));
        a.reload();
        QVERIFY(!a.objectForKey(QStringLiteral("x")).isValid());
    }

    void writerKeepsKeysWrittenByOthers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore a(path), b(path);
        a.setValue(QStringLiteral("a"), 1);
        b.setValue(QStringLiteral("b"), 2); // b never reloaded, yet must not drop "a"
        DefaultsStore c(path);
        QCOMPARE(c.integerForKey(QStringLiteral("a")), 1);
        QCOMPARE(c.integerForKey(QStringLiteral("b")), 2);
    }

    // An update starts from the value in the file, not from what this store read earlier.
    void updateChangesTheValueInTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore a(path), b(path);
        const auto append = [](const QString &item) {
            return [item](const QVariant &current) { return QVariant(current.toList() << item); };
        };
        QVERIFY(a.update(QStringLiteral("list"), append(QStringLiteral("x"))));
        QVERIFY(b.update(QStringLiteral("list"), append(QStringLiteral("y")))); // b never reloaded
        QCOMPARE(b.arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"x", "y"}));
        QCOMPARE(DefaultsStore(path).arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"x", "y"}));

        // An invalid result removes the key; a value that cannot be stored changes nothing.
        QVERIFY(a.update(QStringLiteral("list"), [](const QVariant &) { return QVariant(); }));
        QVERIFY(!DefaultsStore(path).objectForKey(QStringLiteral("list")).isValid());
        QVERIFY(a.setValue(QStringLiteral("kept"), 1));
        QVERIFY(!a.update(QStringLiteral("kept"), [](const QVariant &) { return QVariant::fromValue(QPoint(1, 2)); }));
        QCOMPARE(DefaultsStore(path).integerForKey(QStringLiteral("kept")), 1);
    }

    // An update that could not be written is applied again, to the file's value of the time,
    // by the next write that succeeds; it never writes back the value it saw first.
    void failedUpdateIsReappliedToTheCurrentValue()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore a(path), b(path);
        QVERIFY(a.setValue(QStringLiteral("list"), QVariantList{"x"}));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path)); // something in the way: the file cannot be replaced
        QVERIFY(!a.update(QStringLiteral("list"), [](const QVariant &current) { return QVariant(current.toList() << "mine"); }));
        QCOMPARE(a.arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"x", "mine"}));
        QVERIFY(QDir().rmdir(path));
        QVERIFY(b.setValue(QStringLiteral("list"), QVariantList{"theirs"}));
        QVERIFY(a.setValue(QStringLiteral("other"), 1));
        QCOMPARE(DefaultsStore(path).arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"theirs", "mine"}));
        QCOMPARE(a.arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"theirs", "mine"}));
    }

    // A file that is there but cannot be read, or is read but holds no JSON object (damaged, or
    // edited by hand), holds keys this process cannot see: no write replaces, moves or removes
    // it, and nothing is put beside it. The changes stay in memory and reach the file, beside its
    // keys, once it is mended.
    void unreadOrDamagedFileIsNeverReplaced_data()
    {
        QTest::addColumn<UnreadableFile::Way>("way");
        QTest::addColumn<QByteArray>("content"); // when not null: a file of these bytes instead
        for (const auto &[name, way] : UnreadableFile::all())
            QTest::newRow(name) << way << QByteArray();
        QTest::newRow("not JSON") << UnreadableFile::Way{} << QByteArray(R"({"k": {"integer": 1}, )");
        QTest::newRow("a JSON array") << UnreadableFile::Way{} << QByteArray("[1, 2]");
    }
    void unreadOrDamagedFileIsNeverReplaced()
    {
        QFETCH(UnreadableFile::Way, way);
        QFETCH(QByteArray, content);
        if (content.isNull())
            SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        if (content.isNull()) {
            QVERIFY(UnreadableFile::make(path, way));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const QStringList before = UnreadableFile::snapshot(dir.path());
        const PipeWatchdog pipeWatch(path);
        {
            UnreadableFile::PermissionsHold hold;
            QVERIFY(hold.ok());
            DefaultsStore store(path);
            QVERIFY2(!pipeWatch.released(), pipeWatch.message());
            QVERIFY(!store.setValue(QStringLiteral("k"), 2));
            QVERIFY(!store.update(QStringLiteral("list"), [](const QVariant &current) { return QVariant(current.toList() << "mine"); }));
            QCOMPARE(store.integerForKey(QStringLiteral("k")), 2);
            QCOMPARE(UnreadableFile::snapshot(dir.path()), before);

            // Mended: the file's own keys stay, and the changes join them.
            QVERIFY(UnreadableFile::remove(path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"theirs": {"bool": true}, "list": {"array": [{"string": "theirs"}]}})");
            f.close();
            QVERIFY(store.setValue(QStringLiteral("other"), 3));
        }
        DefaultsStore reread(path);
        QVERIFY(reread.boolForKey(QStringLiteral("theirs")));
        QCOMPARE(reread.integerForKey(QStringLiteral("k")), 2);
        QCOMPARE(reread.integerForKey(QStringLiteral("other")), 3);
        QCOMPARE(reread.arrayForKey(QStringLiteral("list")), std::optional<QVariantList>(QVariantList{"theirs", "mine"}));
    }

    // An empty file holds nothing to keep: it is written like a missing one, and nothing else
    // appears beside it.
    void emptyFileIsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(DefaultsStore(path).setValue(QStringLiteral("k"), 1));
        QCOMPARE(DefaultsStore(path).integerForKey(QStringLiteral("k")), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("defaults.json")});
    }

    void membersOfUnknownFormSurviveAWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"later": {"date": 5}, "plain": true, "x": {"integer": 1}})");
        f.close();
        DefaultsStore store(path);
        QVERIFY(!store.objectForKey(QStringLiteral("later")).isValid());
        QVERIFY(store.setValue(QStringLiteral("k"), 2));
        QVERIFY(store.remove(QStringLiteral("x")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject onDisk = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(onDisk.keys(), (QStringList{"k", "later", "plain"}));
        QCOMPARE(onDisk.value(QStringLiteral("later")), QJsonValue(QJsonObject{{QStringLiteral("date"), 5}}));
        QCOMPARE(onDisk.value(QStringLiteral("plain")), QJsonValue(true));
    }

    void failedWriteGoesOutWithTheNextWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore store(path);
        QVERIFY(store.setValue(QStringLiteral("gone"), 1));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path)); // something in the way: the file cannot be replaced
        QVERIFY(!store.setValue(QStringLiteral("first"), 1));
        QVERIFY(!store.remove(QStringLiteral("gone")));
        QCOMPARE(store.integerForKey(QStringLiteral("first")), 1);
        QVERIFY(QDir().rmdir(path));
        QVERIFY(store.setValue(QStringLiteral("second"), 2));
        QCOMPARE(store.integerForKey(QStringLiteral("first")), 1);
        DefaultsStore reread(path);
        QCOMPARE(reread.integerForKey(QStringLiteral("first")), 1);
        QCOMPARE(reread.integerForKey(QStringLiteral("second")), 2);
        QVERIFY(!reread.objectForKey(QStringLiteral("gone")).isValid());
    }

    // The settings window announces its changes to the notch instance from this signal.
    void writtenTellsOfEachChangeThatReachedTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        DefaultsStore store(path), other(path);
        QSignalSpy written(&store, &DefaultsStore::written);
        QVERIFY(store.setValue(QStringLiteral("a"), 1));
        QVERIFY(store.remove(QStringLiteral("a")));
        QVERIFY(!store.setValue(QStringLiteral("point"), QVariant::fromValue(QPoint(1, 2))));
        QVERIFY(other.setValue(QStringLiteral("b"), 2));
        store.reload();
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.at(0).at(0).toString(), QStringLiteral("a"));
        QCOMPARE(written.at(1).at(0).toString(), QStringLiteral("a"));

        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path)); // the file cannot be replaced
        QVERIFY(!store.setValue(QStringLiteral("c"), 3));
        QCOMPARE(written.size(), 2);
    }

    void unsupportedAndNonFiniteValuesAreNotStored()
    {
        DefaultsStore store{QString()};
        QVERIFY(!store.setValue(QStringLiteral("nan"), std::nan("")));
        QVERIFY(!store.setValue(QStringLiteral("point"), QVariant::fromValue(QPoint(1, 2))));
        QVERIFY(!store.objectForKey(QStringLiteral("nan")).isValid());
    }

    void twoProcessesWritingAtOnceKeepEveryKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        const int count = 60;
        QProcess one, two;
        const QString self = QCoreApplication::applicationFilePath();
        one.start(self, {QStringLiteral("--writer"), path, QStringLiteral("one"), QString::number(count)});
        two.start(self, {QStringLiteral("--writer"), path, QStringLiteral("two"), QString::number(count)});
        QVERIFY(one.waitForFinished(60000));
        QVERIFY(two.waitForFinished(60000));
        QCOMPARE(one.exitCode(), 0);
        QCOMPARE(two.exitCode(), 0);
        DefaultsStore result(path);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(result.integerForKey(QStringLiteral("one.%1").arg(i)), qint64(i));
            QCOMPARE(result.integerForKey(QStringLiteral("two.%1").arg(i)), qint64(i));
        }
        // Every read-modify-write saw the other process's appends.
        const QVariantList shared = result.arrayForKey(QStringLiteral("shared")).value_or(QVariantList());
        QCOMPARE(shared.size(), 2 * count);
        for (int i = 0; i < count; ++i) {
            QVERIFY(shared.contains(QStringLiteral("one.%1").arg(i)));
            QVERIFY(shared.contains(QStringLiteral("two.%1").arg(i)));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    DefaultsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DefaultsStoreTest.moc"
