#include "Platform/FileRead.h"
#include "Support/UnreadableFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The check before a file is written over, moved over or removed: all of the file is known
// readable, within the caller's bound, or it is not.
class FileReadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void probeKnowsTheWholeFileReadable_data()
    {
        QTest::addColumn<qint64>("size");  // of a file made here; -1 for /proc/self/maps
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<bool>("readable");
        QTest::newRow("as large as the bound") << qint64(300 * 1024) << qint64(300 * 1024) << true;
        QTest::newRow("a byte over the bound") << qint64(300 * 1024 + 1) << qint64(300 * 1024) << false;
        // It says it is empty: the bound holds while it is read, not only before.
        QTest::newRow("over the bound, its size saying none") << qint64(-1) << qint64(16) << false;
    }
    void probeKnowsTheWholeFileReadable()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, bound);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        QString path = QStringLiteral("/proc/self/maps");
        if (size >= 0) {
            path = dir.filePath(QStringLiteral("file"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size);
        }
        const FileRead probe = probeFile(path, bound);
        QCOMPARE(probe.outcome, readable ? FileRead::Outcome::read : FileRead::Outcome::unreadable);
        QVERIFY(probe.bytes.isEmpty());
        if (!readable)
            QCOMPARE(probe.error, QStringLiteral("it is larger than %1 bytes").arg(bound));
    }

    // A file whose first block reads and a later one fails is not readable, to the check as to
    // a whole read.
    void failurePastTheFirstBlockIsSeen()
    {
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(UnreadableFile::Way::ioErrorPastStart);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file"));
        QVERIFY(UnreadableFile::make(path, UnreadableFile::Way::ioErrorPastStart));
        const QString eio = UnreadableFile::reason(UnreadableFile::Way::ioErrorPastStart);
        QCOMPARE(probeFile(path).error, eio);
        QCOMPARE(probeFile(path).outcome, FileRead::Outcome::unreadable);
        QCOMPARE(readWholeFile(path, 1024 * 1024).error, eio);
        QVERIFY(UnreadableFile::remove(path));
    }
};

QTEST_GUILESS_MAIN(FileReadTest)
#include "FileReadTest.moc"
