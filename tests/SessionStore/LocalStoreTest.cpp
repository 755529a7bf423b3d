#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class LocalStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensTheFileInTheDataFolderAndKeepsRows()
    {
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        QVERIFY(QFile::exists(home.storeFile()));
        QCOMPARE(LocalStore::storeFilePath(), home.storeFile());
        QCOMPARE(QFileInfo(home.path() + QStringLiteral("/Nuvek")).permissions() & 0x0077, QFileDevice::Permissions());
        f.store->todos().add(QStringLiteral("kept"));
        f.store->activity().record(ActivityInterval{std::nullopt, QStringLiteral("k"), QStringLiteral("K"), false,
                                                    f.at(0), f.at(60)});
        f.store.reset();

        QVERIFY(f.open(false));
        QCOMPARE(f.store->todos().todos().size(), 1);
        QCOMPARE(f.store->activity().intervals(f.start).size(), 1);
    }

    void inMemoryTouchesNoFileAndKeepsNothing()
    {
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(true));
        f.store->todos().add(QStringLiteral("gone"));
        QVERIFY(f.open(true));
        QVERIFY(f.store->todos().todos().isEmpty());
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void refusesAFileThatIsNotAStore()
    {
        TempDataHome home;
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/Nuvek")));
        QFile bad(home.storeFile());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        const QByteArray garbage = QByteArray("not a database, just notes\n").repeated(100);
        bad.write(garbage);
        bad.close();
        ManualClock clock;
        auto store = LocalStore::open(false, LocalStoreEnvironment{clock});
        QVERIFY(!store);
        QCOMPARE(store.error().code, StoreError::Code::notADatabase);
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), garbage);
    }

    void failsWhenTheDataFolderCannotBeMade()
    {
        TempDataHome home;
        QFile blocker(home.path() + QStringLiteral("/Nuvek"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        ManualClock clock;
        auto store = LocalStore::open(false, LocalStoreEnvironment{clock});
        QVERIFY(!store);
        QCOMPARE(store.error().code, StoreError::Code::dataFolderUnavailable);
    }

    void aFailedSaveOfOneAdapterIsWrittenByTheNextSaveOfAnother()
    {
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        f.store->activity().record(ActivityInterval{std::nullopt, QStringLiteral("old"), QStringLiteral("Old"), false,
                                                    f.at(-600), f.at(-60)});
        {
            SaveFailure failure(f.database());
            SaveFailure::expectLog();
            f.store->sessions().start(SessionDraft{});
            SaveFailure::expectLog();
            f.store->todos().add(QStringLiteral("todo"));
            const StoreStatus cleared = f.store->clearActivity();
            QVERIFY(cleared);
            QVERIFY(f.store->activity().intervals(f.start).isEmpty()); // pending deletion already seen
        }
        QCOMPARE(rowCount(f.database(), "ActivityEntity"), 1);
        f.store->activity().record(ActivityInterval{std::nullopt, QStringLiteral("new"), QStringLiteral("New"), false,
                                                    f.at(0), f.at(30)});
        // Everything is on disk now, in the file another process would read.
        auto other = StoreContainer::open(home.storeFile());
        QVERIFY(other);
        QCOMPARE(rowCount(other.value()->database(), "SessionEntity"), 1);
        QCOMPARE(rowCount(other.value()->database(), "TodoEntity"), 1);
        QCOMPARE(rowCount(other.value()->database(), "ActivityEntity"), 1);
    }
};

QTEST_GUILESS_MAIN(LocalStoreTest)
#include "LocalStoreTest.moc"
