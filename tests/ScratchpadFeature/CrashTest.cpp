#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeSecretStore.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// A process killed with SIGKILL in the middle of a burst of saves leaves a file that loads (the
// main file or its previous copy) with at least the document it last flushed, and nothing else
// once loaded.
class CrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedDuringSavesLeavesTheFlushedDocument()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Nuvek");
        FakeSecretStore secrets;
        const QByteArray key = ScratchSeal::randomKey();
        secrets.items[{"test.scratchpad", "key"}] = key;

        int lastFlushed = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationDirPath() + "/ScratchpadCrashChild");
            child.setArguments({folder, QString::fromLatin1(key.toHex())});
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start();
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

            // Kill after a random number of flushes, while the next burst is being written.
            const int flushes = 2 + QRandomGenerator::global()->bounded(6);
            int seen = 0;
            while (seen < flushes) {
                QVERIFY2(child.waitForReadyRead(20000), "the child stopped reporting");
                while (child.canReadLine()) {
                    const QByteArray line = child.readLine().trimmed();
                    QVERIFY(line.startsWith("flushed "));
                    lastFlushed = line.mid(8).toInt();
                    ++seen;
                }
            }
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished(20000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            ScratchpadStore store(folder, "test.scratchpad", secrets);
            const auto loaded = awaitTask(store.load());
            QVERIFY(loaded.has_value());
            QVERIFY2(loaded->has_value(), "neither file loads");
            QVERIFY(!(*loaded)->isEmpty());
            const int saved = (*loaded)->first().text.section(' ', 1).toInt();
            QVERIFY2(saved >= lastFlushed, qPrintable(QString("saved %1, flushed %2").arg(saved).arg(lastFlushed)));
            QCOMPARE((*loaded)->size(), 401);
            // Whatever the kill left half written was the store's own and is gone.
            for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                QVERIFY2(name == "scratchpad.nuvek" || name == "scratchpad.prev.nuvek", qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(CrashTest)
#include "CrashTest.moc"
