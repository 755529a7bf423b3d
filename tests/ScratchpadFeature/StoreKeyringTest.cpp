// The scratchpad's file store with its key in KeePassXC, a password manager serving the Secret
// Service, locked when the scratchpad loads: the load waits for the user to unlock the database
// in KeePassXC's own window, then gives the document.
#include "Platform/KeePassXCSession.h"
#include "Platform/SecretServiceStore.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/AwaitTask.h"

#include <QTemporaryDir>
#include <QTest>

class StoreKeyringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadWaitsForTheUnlock()
    {
        const QString missing = KeePassXCSession::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        KeePassXCSession keepass(QStringLiteral("scratchpad"));
        const QString error = keepass.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString made = keepass.makeDatabase(QStringLiteral("notes"), QString(), QString(), QByteArray());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QVERIFY(keepass.startKeePassXC(QStringLiteral("notes"), false));
        // The store's keyring is the one on this bus: nothing in this process has used a session
        // bus before.
        qputenv("DBUS_SESSION_BUS_ADDRESS", keepass.address().toUtf8());

        QTemporaryDir folder;
        const QString service = QStringLiteral("app.nuvek.test.scratchpad");
        const QList<ScratchBlock> blocks{ScratchBlock{ScratchBlock::Kind::text, QStringLiteral("kept under a key in KeePassXC"), false, {}, {}, {}}};
        SecretServiceStore secrets;
        {
            ScratchpadStore first(folder.path(), service, secrets);
            QCOMPARE(awaitTask(first.load()), std::optional<QList<ScratchBlock>>(QList<ScratchBlock>()));
            bool succeeded = false;
            first.save(blocks, true, [&](bool, bool ok, const QString &) { succeeded = ok; });
            QVERIFY(succeeded);
        }

        QVERIFY(keepass.lock());
        ScratchpadStore store(folder.path(), service, secrets);
        auto loading = store.load();
        QVERIFY(keepass.answer(QStringLiteral("Unlock Database"), QString::fromLatin1(KeePassXCSession::password), QStringLiteral("Return")));
        QCOMPARE(awaitTask(std::move(loading), 30), std::optional<std::optional<QList<ScratchBlock>>>(blocks));
        QVERIFY(store.canSave());
    }
};

QTEST_GUILESS_MAIN(StoreKeyringTest)
#include "StoreKeyringTest.moc"
