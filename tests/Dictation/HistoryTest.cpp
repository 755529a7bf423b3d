#include "Dictation/History.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QFile>
#include <QUuid>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
// Seconds since 2001-01-01 UTC of `now` minus `ago` seconds.
QByteArray refSeconds(double ago)
{
    const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return QByteArray::number(double(ref.msecsTo(now)) / 1000 - ago, 'f', 3);
}
QByteArray entry(const char *id, double ago, const char *text, const QByteArray &extra = {})
{
    return "{\"id\":\"" + QByteArray(id) + "\",\"date\":" + refSeconds(ago) + ",\"text\":\"" + text
        + "\",\"seconds\":1.5" + extra + "}";
}
const char *idA = "11111111-2222-3333-4444-555555555555";
const char *idB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
}

class HistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no file") << QByteArray() << QStringList{};
        QTest::newRow("empty file") << QByteArray("") << QStringList{};
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
        QTest::newRow("not json") << QByteArray("[{") << QStringList{};
        QTest::newRow("date as text spoils all")
            << "[" + entry(idA, 10, "a") + ",{\"id\":\"" + idB + "\",\"date\":\"yesterday\",\"text\":\"b\",\"seconds\":1}]"
            << QStringList{};
        QTest::newRow("missing key spoils all")
            << "[" + entry(idA, 10, "a") + ",{\"id\":\"" + idB + "\",\"date\":1,\"text\":\"b\"}]" << QStringList{};
        QTest::newRow("file order kept") << "[" + entry(idB, 10, "new") + "," + entry(idA, 20, "old") + "]"
                                         << QStringList{"new", "old"};
        QTest::newRow("extra key ignored") << "[" + entry(idA, 10, "a", ",\"mood\":\"x\"") + "]" << QStringList{"a"};
        QTest::newRow("exactly 30 days dropped, one second later kept")
            << "[" + entry(idA, 2'592'000 - 1, "kept") + "," + entry(idB, 2'592'000, "dropped") + "]"
            << QStringList{"kept"};
        QTest::newRow("future kept") << "[" + entry(idA, -3600, "later") + "]" << QStringList{"later"};
    }
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        History history(dir.path());
        if (!content.isNull()) {
            QFile f(history.file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QStringList loaded;
        for (const DictationEntry &e : history.load(now))
            loaded << e.text;
        QCOMPARE(loaded, texts);
    }

    // Writing what was loaded drops the old entries for good; the file is compact, upper-case
    // ids, and private to the user even when an older file was readable by others.
    void writeRoundTripsPrivately()
    {
        QTemporaryDir dir;
        History history(dir.path());
        {
            QFile f(history.file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[" + entry(idA, 10, "recent") + "," + entry(idB, 40 * 86400, "ancient") + "]");
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        }
        QList<DictationEntry> entries = history.load(now);
        entries.prepend(DictationEntry{QUuid::createUuid(), now, QStringLiteral("fresh \"quoted\""), 2.25});
        QVERIFY(history.write(entries));

        QCOMPARE(history.load(now), entries);
        QFile f(history.file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(bytes.contains(idA));
        QVERIFY(!bytes.contains(idB));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(history.file()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void writeEmptyAndFailure()
    {
        QTemporaryDir dir;
        History history(dir.filePath(QStringLiteral("new-folder")));
        QVERIFY(history.write({}));
        QFile f(history.file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[]"));

        // A folder in the file's place: the write fails and says so.
        QTemporaryDir other;
        QVERIFY(QDir(other.path()).mkdir(QStringLiteral("dictation-history.json")));
        QVERIFY(!History(other.path()).write({}));
    }

    // A history file that is there but cannot be read, or does not decode, holds dictations the
    // user may still want: writes leave it as it is (and nothing is written through it), until the
    // user clears the history, which asks for every entry to go.
    void unreadHistoryIsKeptUntilCleared_data()
    {
        QTest::addColumn<UnreadableFile::Way>("way");
        QTest::addColumn<QByteArray>("content"); // when not null: a file of these bytes instead
        for (const auto &[name, way] : UnreadableFile::all())
            QTest::newRow(name) << way << QByteArray();
        QTest::newRow("not JSON") << UnreadableFile::Way{} << QByteArray("[{");
        QTest::newRow("one bad entry") << UnreadableFile::Way{} << "[" + entry(idA, 10, "a") + ",{\"id\":1}]";
    }
    void unreadHistoryIsKeptUntilCleared()
    {
        QFETCH(UnreadableFile::Way, way);
        QFETCH(QByteArray, content);
        if (content.isNull())
            SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        QTemporaryDir dir;
        History history(dir.path());
        if (content.isNull()) {
            QVERIFY(UnreadableFile::make(history.file(), way));
        } else {
            QFile f(history.file());
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const QStringList before = UnreadableFile::snapshot(dir.path());
        const PipeWatchdog pipeWatch(history.file());
        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        const bool loadedNothing = history.load(now).isEmpty();
        QVERIFY2(!pipeWatch.released(), pipeWatch.message());
        QVERIFY(loadedNothing);
        QVERIFY(!history.keptBecause().isEmpty());
        const QList<DictationEntry> fresh{DictationEntry{QUuid::createUuid(), now, QStringLiteral("fresh"), 1}};
        QVERIFY(!history.write(fresh));
        QCOMPARE(UnreadableFile::snapshot(dir.path()), before);

        // A folder cannot be replaced, and the link's target is in /proc.
        if (content.isNull() && (way == UnreadableFile::Way::folder || way == UnreadableFile::Way::ioError))
            return;
        if (content.isNull() && way == UnreadableFile::Way::ioErrorPastStart)
            return; // the link's target is on a read-only disk
        QVERIFY(history.clear());
        QVERIFY(history.keptBecause().isEmpty());
        QVERIFY(history.write(fresh));
        QCOMPARE(history.load(now), fresh);
    }
};

QTEST_GUILESS_MAIN(HistoryTest)
#include "HistoryTest.moc"
