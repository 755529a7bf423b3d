#include "Platform/SecretServiceStore.h"
#include "Platform/CryptoLibrary.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeSecretStore.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <tuple>

namespace {

QList<ScratchBlock> document(const QString &tag)
{
    return {ScratchBlock{ScratchBlock::Kind::heading1, "Plan " + tag, false, {}, {}, {}},
            ScratchBlock{ScratchBlock::Kind::todo, "ship it", true, {{0, 4, QUrl("https://example.com")}}, 1,
                         QList<ScratchSpan>{{0, 4, ScratchTextStyle::bold}}}};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct SaveResult
{
    bool canSave = true;
    bool succeeded = false;
};

SaveResult saveSync(ScratchpadStore &store, const QList<ScratchBlock> &blocks)
{
    SaveResult result;
    store.save(blocks, true, [&result](bool canSave, bool succeeded, const QString &) { result = {canSave, succeeded}; });
    return result;
}

}

// The file store on disk, with its key in the Secret Service of the test session (gnome-keyring
// on the private bus), or in the in-memory fake where a failure of the service is needed.
class StoreTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SecretServiceStore> m_keyring;
    FakeSecretStore m_fake;
    QString m_service; // unique per test, so runs never meet each other's key items

    QString folder() const { return m_dir->filePath("Nuvek"); }
    std::unique_ptr<ScratchpadStore> makeStore(SecretStore &secrets)
    {
        return std::make_unique<ScratchpadStore>(folder(), m_service, secrets);
    }
    std::optional<QList<ScratchBlock>> load(ScratchpadStore &store)
    {
        auto result = awaitTask(store.load());
        if (!result)
            qFatal("load did not finish");
        return *result;
    }
    SecretStore &keyring()
    {
        if (!m_keyring)
            m_keyring = std::make_unique<SecretServiceStore>();
        return *m_keyring;
    }
    // A main file and its previous copy, written by two saves.
    void writeTwoVersions(SecretStore &secrets)
    {
        auto store = makeStore(secrets);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QVERIFY(saveSync(*store, document("A")).succeeded);
        QVERIFY(saveSync(*store, document("B")).succeeded);
    }

    // Two saved versions, then `name` in the folder replaced by something that cannot be read;
    // what the folder then holds (empty when that could not be made).
    QStringList twoVersionsWithUnreadable(const QString &name, UnreadableFile::Way way)
    {
        writeTwoVersions(m_fake);
        const QString path = folder() + "/" + name;
        QFile::remove(path);
        return UnreadableFile::make(path, way) ? UnreadableFile::snapshot(folder()) : QStringList();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_service = "app.nuvek.Nuvek.scratchpad.test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_fake = FakeSecretStore();
        if (QByteArray(QTest::currentTestFunction()).startsWith("keyring")
            && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus; run through scripts/test.sh");
    }
    void cleanup()
    {
        if (m_keyring)
            awaitTask(m_keyring->remove(m_service, "key"));
        m_keyring.reset();
    }

    void payloadVersion()
    {
        const QByteArray blocks = "\"blocks\":[]";
        QCOMPARE(ScratchSeal::decodePayload("{\"v\":7," + blocks + "}"), std::optional(QList<ScratchBlock>{}));
        QCOMPARE(ScratchSeal::decodePayload("{" + blocks + "}"), std::nullopt);
        QCOMPARE(ScratchSeal::decodePayload("{\"v\":\"1\"," + blocks + "}"), std::nullopt);
        QCOMPARE(ScratchSeal::encodePayload({}), QByteArray("{\"blocks\":[],\"v\":1}"));
    }

    void sealedLayout()
    {
        const QByteArray key = ScratchSeal::randomKey();
        const QByteArray plain = "{\"v\":1,\"blocks\":[]}";
        const auto a = ScratchSeal::seal(key, plain);
        const auto b = ScratchSeal::seal(key, plain);
        QVERIFY(a && b);
        QCOMPARE(a->size(), 12 + plain.size() + 16);
        QVERIFY(a->left(12) != b->left(12)); // a fresh nonce every time
        QCOMPARE(ScratchSeal::open(key, *a), std::optional(plain));
        QCOMPARE(ScratchSeal::open(key, a->left(27)), std::nullopt);
        QCOMPARE(ScratchSeal::open(ScratchSeal::randomKey(), *a), std::nullopt);
        for (int at : {0, 12, int(a->size()) - 1}) {
            QByteArray changed = *a;
            changed[at] = char(changed[at] ^ 0x01);
            QCOMPARE(ScratchSeal::open(key, changed), std::nullopt);
        }
        // An empty plaintext still seals to nonce + tag, and opens.
        QCOMPARE(ScratchSeal::open(key, *ScratchSeal::seal(key, {})), std::optional(QByteArray()));
        // Files written before are read as they are: nonce, ciphertext and tag of AES-256-GCM
        // (the published AES-GCM test vector with a zero key and nonce over 16 zero bytes).
        const QByteArray known = QByteArray(12, 0)
            + QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
        QCOMPARE(ScratchSeal::open(QByteArray(32, 0), known), std::optional(QByteArray(16, 0)));
    }

    // libcrypto is looked up when first used: a library that is missing or lacks a function
    // leaves nothing half resolved, and says why.
    void cryptoLibrary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("error"); // a part of it; empty when it loads
        QTest::newRow("libcrypto") << "crypto" << OPENSSL_VERSION_MAJOR << QString();
        QTest::newRow("missing") << "nuvek-no-such-library" << 1 << "nuvek-no-such-library";
        QTest::newRow("another library") << "z" << 1 << "has no RAND_bytes";
    }
    void cryptoLibrary()
    {
        QFETCH(QString, name);
        QFETCH(int, version);
        QFETCH(QString, error);
        const CryptoLibrary crypto = CryptoLibrary::load(name, version);
        QCOMPARE(crypto.isLoaded(), error.isEmpty());
        QVERIFY2(crypto.error.contains(error), qPrintable(crypto.error));
        const bool all = crypto.RAND_bytes && crypto.EVP_aes_256_gcm && crypto.EVP_CIPHER_CTX_new
            && crypto.EVP_CIPHER_CTX_free && crypto.EVP_CIPHER_CTX_ctrl && crypto.EVP_EncryptInit_ex
            && crypto.EVP_EncryptUpdate && crypto.EVP_EncryptFinal_ex && crypto.EVP_DecryptInit_ex
            && crypto.EVP_DecryptUpdate && crypto.EVP_DecryptFinal_ex;
        const bool none = !crypto.RAND_bytes && !crypto.EVP_aes_256_gcm && !crypto.EVP_CIPHER_CTX_new
            && !crypto.EVP_CIPHER_CTX_free && !crypto.EVP_CIPHER_CTX_ctrl && !crypto.EVP_EncryptInit_ex
            && !crypto.EVP_EncryptUpdate && !crypto.EVP_EncryptFinal_ex && !crypto.EVP_DecryptInit_ex
            && !crypto.EVP_DecryptUpdate && !crypto.EVP_DecryptFinal_ex;
        QVERIFY(error.isEmpty() ? all : none);
    }

    void keyringSaveLoadAcrossInstances()
    {
        auto store = makeStore(keyring());
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QVERIFY(!QDir(folder()).exists()); // a fresh start writes nothing
        QCOMPARE(awaitTask(keyring().read(m_service, "key"))->status, SecretStore::Status::notFound);

        QVERIFY(saveSync(*store, document("A")).succeeded);
        QVERIFY(QFile::exists(store->mainPath()));
        QVERIFY(!QFile::exists(store->prevPath())); // nothing to copy yet
        const auto key = awaitTask(keyring().read(m_service, "key"));
        QCOMPARE(key->status, SecretStore::Status::ok);
        QCOMPARE(key->data->size(), 32);
        const QByteArray first = contents(store->mainPath());

        QVERIFY(saveSync(*store, document("A")).succeeded);
        QCOMPARE(contents(store->prevPath()), first);
        QVERIFY(contents(store->mainPath()) != first); // same document, fresh nonce
        QCOMPARE(ScratchSeal::open(*key->data, contents(store->mainPath())),
                 ScratchSeal::open(*key->data, first));
        store.reset();

        // A new run reads the file with the key kept in the keyring.
        auto next = makeStore(keyring());
        QCOMPARE(load(*next), std::optional(document("A")));
        QVERIFY(next->canSave());
    }

    void keyringDamagedMainFallsBackToPrevious_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("27 bytes") << QByteArray("short");
        QTest::newRow("flipped byte") << QByteArray("flip");
        QTest::newRow("empty") << QByteArray("empty");
        QTest::newRow("sealed under another key") << QByteArray("other key");
        QTest::newRow("not a payload") << QByteArray("bad payload");
    }
    void keyringDamagedMainFallsBackToPrevious()
    {
        QFETCH(QByteArray, damage);
        writeTwoVersions(keyring());
        const QString main = QDir(folder()).filePath("scratchpad.nuvek");
        QByteArray bytes = contents(main);
        const QByteArray key = *awaitTask(keyring().read(m_service, "key"))->data;
        if (damage == "short")
            bytes.truncate(27);
        else if (damage == "flip")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x80);
        else if (damage == "empty")
            bytes.clear();
        else if (damage == "other key")
            bytes = *ScratchSeal::seal(ScratchSeal::randomKey(), ScratchSeal::encodePayload(document("X")));
        else
            bytes = *ScratchSeal::seal(key, "{\"blocks\":[]}");
        put(main, bytes);

        auto store = makeStore(keyring());
        QCOMPARE(load(*store), std::optional(document("A")));
        QVERIFY(store->canSave());
    }

    // A keyring that shows no key may be wrong about it: the document and its previous copy are
    // set aside, never removed, and an earlier set-aside is never replaced.
    void keyringMissingKeySetsTheFilesAside()
    {
        writeTwoVersions(keyring());
        const QDir dir(folder());
        const QByteArray main = contents(dir.filePath("scratchpad.nuvek")), prev = contents(dir.filePath("scratchpad.prev.nuvek"));
        put(dir.filePath("scratchpad.lost.nuvek"), "an older lost file");
        QCOMPARE(*awaitTask(keyring().remove(m_service, "key")), SecretStore::Status::ok);

        auto store = makeStore(keyring());
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QVERIFY(store->canSave());
        QCOMPARE(store->keyNotice(), (ScratchKeyNotice{ScratchKeyNotice::Kind::setAside,
                                                       {"scratchpad.lost-2.nuvek", "scratchpad.lost-2.prev.nuvek"}, {}}));
        QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        names.sort();
        QCOMPARE(names, (QStringList{"scratchpad.lost-2.nuvek", "scratchpad.lost-2.prev.nuvek", "scratchpad.lost.nuvek"}));
        QCOMPARE(contents(dir.filePath("scratchpad.lost-2.nuvek")), main);
        QCOMPARE(contents(dir.filePath("scratchpad.lost-2.prev.nuvek")), prev);
        QCOMPARE(contents(dir.filePath("scratchpad.lost.nuvek")), QByteArray("an older lost file"));

        // The first save makes a new key; the new file reads back in the next run.
        QVERIFY(saveSync(*store, document("C")).succeeded);
        store.reset();
        auto next = makeStore(keyring());
        QCOMPARE(load(*next), std::optional(document("C")));
        QCOMPARE(next->keyNotice(), ScratchKeyNotice{});
        QCOMPARE(contents(dir.filePath("scratchpad.lost-2.nuvek")), main);
    }

    // Each time the key is not shown, the files go under the next free names; what earlier
    // set-asides left stays byte for byte.
    void everySetAsideKeepsItsOwnNames()
    {
        const QDir dir(folder());
        QMap<QString, QByteArray> kept;
        for (const QString number : {"", "-2", "-3"}) {
            writeTwoVersions(m_fake);
            const QString main = "scratchpad.lost" + number + ".nuvek", prev = "scratchpad.lost" + number + ".prev.nuvek";
            const QByteArray mainBytes = contents(dir.filePath("scratchpad.nuvek"));
            const QByteArray prevBytes = contents(dir.filePath("scratchpad.prev.nuvek"));
            m_fake.items.clear();
            auto store = makeStore(m_fake);
            QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
            QVERIFY(store->canSave());
            QCOMPARE(store->keyNotice().files, (QStringList{main, prev}));
            kept.insert(main, mainBytes);
            kept.insert(prev, prevBytes);
            QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).size(), kept.size());
            for (auto it = kept.cbegin(); it != kept.cend(); ++it)
                QCOMPARE(contents(dir.filePath(it.key())), it.value());
            m_fake.items.clear(); // the next round's first save makes another key
        }
    }

    // A keyring can answer with two keys (a password manager with both databases open), or with
    // only the one the notes were set aside under. Set-aside files are left as they are whatever
    // is shown; the document opens with the key that opens it, and later saves use that key.
    void twoKeys_data()
    {
        QTest::addColumn<bool>("savedSince"); // a new document was saved, under a new key, after the set-aside
        QTest::addColumn<QStringList>("answering"); // "old", "new", in the keyring's order
        QTest::addColumn<QString>("shown");         // "A" the set-aside notes, "C" the newer ones
        QTest::addColumn<QString>("savesWith");      // the key later saves use; empty when saving is off
        QTest::addColumn<int>("notice");
        QTest::addColumn<int>("cause");
        using K = ScratchKeyNotice::Kind;
        using C = ScratchSaveProblem::Cause;
        QTest::newRow("both, the new key first") << true << QStringList{"new", "old"} << "C" << "new" << int(K::otherKeyKept) << int(C::none);
        QTest::newRow("both, the old key first") << true << QStringList{"old", "new"} << "C" << "new" << int(K::otherKeyKept) << int(C::none);
        QTest::newRow("only the new key") << true << QStringList{"new"} << "C" << "new" << int(K::none) << int(C::none);
        QTest::newRow("only the old key") << true << QStringList{"old"} << "A" << "" << int(K::none) << int(C::setAsideShown);
        QTest::newRow("the old key back before any save") << false << QStringList{"old"} << "A" << "old" << int(K::restored) << int(C::none);
    }
    void twoKeys()
    {
        QFETCH(bool, savedSince);
        QFETCH(QStringList, answering);
        QFETCH(QString, shown);
        QFETCH(QString, savesWith);
        QFETCH(int, notice);
        QFETCH(int, cause);
        const QDir dir(folder());
        {
            auto store = makeStore(m_fake);
            QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
            QVERIFY(saveSync(*store, document("A")).succeeded);
        }
        QMap<QString, QByteArray> keys{{"old", m_fake.items.take({m_service, "key"})}};
        const QByteArray lost = contents(dir.filePath("scratchpad.nuvek"));
        {
            auto store = makeStore(m_fake);
            QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{})); // set aside
            if (savedSince)
                QVERIFY(saveSync(*store, document("C")).succeeded);
        }
        keys.insert("new", m_fake.items.take({m_service, "key"}));
        QMap<QString, QByteArray> before;
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            before.insert(name, contents(dir.filePath(name)));
        for (const QString &which : answering)
            m_fake.moreItems[{m_service, "key"}].append(keys.value(which));

        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(document(shown)));
        QCOMPARE(int(store->keyNotice().kind), notice);
        QCOMPARE(int(store->savingOffCause().cause), cause);
        QCOMPARE(store->canSave(), !savesWith.isEmpty());
        if (notice == int(ScratchKeyNotice::Kind::otherKeyKept))
            QCOMPARE(store->keyNotice().files, QStringList{"scratchpad.lost.nuvek"});
        if (cause == int(ScratchSaveProblem::Cause::setAsideShown))
            QCOMPARE(store->savingOffCause().detail, QString("scratchpad.lost.nuvek"));

        QVERIFY(saveSync(*store, document("D")).succeeded);
        if (!savesWith.isEmpty()) {
            const auto opened = ScratchSeal::open(keys.value(savesWith), contents(dir.filePath("scratchpad.nuvek")));
            QVERIFY(opened);
            QCOMPARE(ScratchSeal::decodePayload(*opened), std::optional(document("D")));
        }
        // Nothing set aside was replaced or removed; put back, it is as it was.
        if (notice == int(ScratchKeyNotice::Kind::restored)) {
            QCOMPARE(contents(dir.filePath("scratchpad.prev.nuvek")), lost);
            QVERIFY(!QFile::exists(dir.filePath("scratchpad.lost.nuvek")));
        } else {
            QCOMPARE(contents(dir.filePath("scratchpad.lost.nuvek")), lost);
        }
        if (savesWith.isEmpty()) {
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QCOMPARE(contents(dir.filePath(it.key())), it.value());
        }
    }

    // Neither file readable: nothing is ever written over them, and every save "succeeds".
    void keyringBothFilesUnreadableTurnSavingOff()
    {
        writeTwoVersions(keyring());
        auto probe = makeStore(keyring());
        put(probe->mainPath(), "x");
        put(probe->prevPath(), QByteArray(40, 'y'));

        auto store = makeStore(keyring());
        QCOMPARE(load(*store), std::nullopt);
        QVERIFY(!store->canSave());
        const SaveResult result = saveSync(*store, document("D"));
        QVERIFY(result.succeeded);
        QVERIFY(!result.canSave);
        QCOMPARE(contents(store->mainPath()), QByteArray("x"));
        QCOMPARE(contents(store->prevPath()), QByteArray(40, 'y'));
    }

    // After a start from the previous copy, the backup step must not replace that copy with the
    // unreadable main file.
    void keyringStartFromPreviousKeepsItUntilMainReadsBack()
    {
        writeTwoVersions(keyring());
        auto probe = makeStore(keyring());
        const QByteArray goodPrev = contents(probe->prevPath());
        put(probe->mainPath(), "damaged");

        auto store = makeStore(keyring());
        QCOMPARE(load(*store), std::optional(document("A")));
        QVERIFY(saveSync(*store, document("E")).succeeded);
        QCOMPARE(contents(store->prevPath()), goodPrev); // kept, not the damaged bytes
        const QByteArray written = contents(store->mainPath());
        QVERIFY(saveSync(*store, document("F")).succeeded);
        QCOMPARE(contents(store->prevPath()), written); // ordinary backups from then on
    }

    // The main file is there but cannot be read from the disk, while its previous copy can: the
    // older copy is shown, saving is off for the run and says why, and nothing in the folder is
    // written over, moved or deleted: the main file may hold the newest notes.
    void unreadableMainIsNeverWrittenOver_data() { UnreadableFile::addRows(); }
    void unreadableMainIsNeverWrittenOver()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        const QStringList before = twoVersionsWithUnreadable("scratchpad.nuvek", way);
        QVERIFY(!before.isEmpty());
        const PipeWatchdog pipeWatch(folder() + "/scratchpad.nuvek");

        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        auto store = makeStore(m_fake);
        const auto loaded = load(*store);
        QVERIFY2(!pipeWatch.released(), pipeWatch.message());
        QCOMPARE(loaded, std::optional(document("A")));
        QVERIFY(!store->canSave());
        QCOMPARE(store->savingOffCause(),
                 (ScratchSaveProblem{ScratchSaveProblem::Cause::fileUnreadable, {}, UnreadableFile::reason(way), true}));
        for (const char *tag : {"L", "M"}) {
            const SaveResult result = saveSync(*store, document(tag));
            QVERIFY(result.succeeded);
            QVERIFY(!result.canSave);
        }
        store.reset();
        QCOMPARE(UnreadableFile::snapshot(folder()), before);
    }

    // A previous copy that cannot be read is not written over by the backup step: the save fails
    // and says why, saving stays on (the next save tries again), and both files stay as they were.
    void unreadablePreviousCopyIsNeverWrittenOver_data() { UnreadableFile::addRows(); }
    void unreadablePreviousCopyIsNeverWrittenOver()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        const QStringList before = twoVersionsWithUnreadable("scratchpad.prev.nuvek", way);
        QVERIFY(!before.isEmpty());
        const PipeWatchdog pipeWatch(folder() + "/scratchpad.prev.nuvek");

        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(document("B")));
        QVERIFY(store->canSave());
        bool succeeded = true, canSave = false;
        QString failure;
        store->save(document("N"), true, [&](bool can, bool ok, const QString &why) {
            std::tie(canSave, succeeded, failure) = std::tuple(can, ok, why);
        });
        QVERIFY2(!pipeWatch.released(), pipeWatch.message());
        QVERIFY(!succeeded);
        QVERIFY(canSave);
        QVERIFY2(failure.contains(store->prevPath()) && failure.contains(UnreadableFile::reason(way)), qPrintable(failure));
        store.reset();
        QCOMPARE(UnreadableFile::snapshot(folder()), before);
    }

    // A main file that stops being readable during the run (a disk failing mid-file) is neither
    // copied over the previous copy nor written over: the save fails and the folder stays.
    void mainUnreadableAtASaveStays_data() { UnreadableFile::addRows(); }
    void mainUnreadableAtASaveStays()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        // Before the store's worker thread starts, which inherits it.
        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>()));
        QVERIFY(saveSync(*store, document("A")).succeeded);
        QVERIFY(saveSync(*store, document("B")).succeeded);
        QVERIFY(QFile::remove(store->mainPath()));
        QVERIFY(UnreadableFile::make(store->mainPath(), way));
        const QStringList before = UnreadableFile::snapshot(folder());
        const PipeWatchdog pipeWatch(store->mainPath());
        const SaveResult saved = saveSync(*store, document("N"));
        QVERIFY2(!pipeWatch.released(), pipeWatch.message());
        QVERIFY(!saved.succeeded);
        QVERIFY(saved.canSave);
        store.reset();
        QCOMPARE(UnreadableFile::snapshot(folder()), before);
    }

    // With the key not shown, a set-aside file that cannot be read stays as it is (the document
    // goes under the next names), and a previous copy that cannot be read is moved aside as it is.
    void keyGoneLeavesWhatCannotBeRead_data()
    {
        QTest::addColumn<UnreadableFile::Way>("way");
        QTest::addColumn<QString>("name");
        for (const char *name : {"scratchpad.lost.nuvek", "scratchpad.prev.nuvek"}) {
            QTest::addRow("%s, no permission", name) << UnreadableFile::Way::noPermission << name;
            QTest::addRow("%s, an I/O error", name) << UnreadableFile::Way::ioError << name;
            QTest::addRow("%s, an I/O error past its first block", name) << UnreadableFile::Way::ioErrorPastStart << name;
            QTest::addRow("%s, a link to nothing", name) << UnreadableFile::Way::brokenLink << name;
        }
    }
    void keyGoneLeavesWhatCannotBeRead()
    {
        QFETCH(UnreadableFile::Way, way);
        QFETCH(QString, name);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        QVERIFY(!twoVersionsWithUnreadable(name, way).isEmpty());
        const QString main = folder() + "/scratchpad.nuvek", unread = folder() + "/" + name;
        const QString mainBefore = UnreadableFile::fingerprint(main), unreadBefore = UnreadableFile::fingerprint(unread);
        m_fake.items.clear();

        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QVERIFY(store->canSave());
        const bool lostUnread = name == "scratchpad.lost.nuvek";
        const QString setAside = folder() + (lostUnread ? "/scratchpad.lost-2" : "/scratchpad.lost");
        QCOMPARE(UnreadableFile::fingerprint(setAside + ".nuvek"), mainBefore); // moved, as it was
        QCOMPARE(UnreadableFile::fingerprint(lostUnread ? unread : setAside + ".prev.nuvek"), unreadBefore);
    }

    void keyFailures_data()
    {
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<QByteArray>("storedKey");
        QTest::newRow("access denied") << int(SecretStore::Status::accessDenied) << QByteArray(32, 'k');
        QTest::newRow("access refused") << int(SecretStore::Status::refused) << QByteArray(32, 'k');
        QTest::newRow("no secret service") << int(SecretStore::Status::noBackend) << QByteArray(32, 'k');
        QTest::newRow("key of 16 bytes") << int(SecretStore::Status::ok) << QByteArray(16, 'k');
    }
    // A key item that exists but cannot be used: saving off, the file untouched.
    void keyFailures()
    {
        QFETCH(int, readStatus);
        QFETCH(QByteArray, storedKey);
        writeTwoVersions(m_fake);
        auto probe = makeStore(m_fake);
        const QByteArray main = contents(probe->mainPath());
        m_fake.items[{m_service, "key"}] = storedKey;
        m_fake.failReads(SecretStore::Status(readStatus));

        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::nullopt);
        QVERIFY(!store->canSave());
        QVERIFY(saveSync(*store, document("H")).succeeded);
        QCOMPARE(contents(store->mainPath()), main);
        QVERIFY(!QFile::exists(store->lostPath()));
    }

    // No key can be made for the first save: it fails and saving turns off; no file is written.
    void keyCannotBeMade()
    {
        m_fake.failWrites(SecretStore::Status::noBackend);
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        const SaveResult first = saveSync(*store, document("I"));
        QVERIFY(!first.succeeded);
        QVERIFY(!first.canSave);
        const SaveResult second = saveSync(*store, document("J"));
        QVERIFY(second.succeeded);
        QVERIFY(!QFile::exists(store->mainPath()));
        QVERIFY(m_fake.items.isEmpty());
    }

    // Nothing larger than the bound is read or written; every document the editor can make fits
    // it with a wide margin.
    void sizeBound()
    {
        QList<ScratchBlock> costliest; // the most JSON per code unit: one character and a line break a block
        for (int i = 0; i < scratchMaxTextLength / 2; ++i)
            costliest.append(ScratchBlock{ScratchBlock::Kind::toggle, QString(QChar(1)), true,
                                          {{0, 1, QUrl("https://example.com/" + QString::number(i))}}, 3,
                                          QList<ScratchSpan>{{0, 1, ScratchTextStyle{15}}}});
        QVERIFY(ScratchSeal::encodePayload(costliest).size() < ScratchSeal::maxPayloadSize / 5);

        writeTwoVersions(m_fake);
        auto probe = makeStore(m_fake);
        const QByteArray key = m_fake.items.value({m_service, "key"});
        const QByteArray main = contents(probe->mainPath());
        const QList<ScratchBlock> oversized{
            ScratchBlock{ScratchBlock::Kind::text, QString(int(ScratchSeal::maxPayloadSize), 'a'), false, {}, {}, {}}};
        put(probe->mainPath(), *ScratchSeal::seal(key, ScratchSeal::encodePayload(oversized)));
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(document("A"))); // a file beyond the bound falls back
        QVERIFY(store->canSave());

        put(store->mainPath(), main);
        auto next = makeStore(m_fake);
        QCOMPARE(load(*next), std::optional(document("B")));
        QVERIFY(!saveSync(*next, oversized).succeeded); // never written, since it would never read back
        QCOMPARE(contents(next->mainPath()), main);
        QVERIFY(next->canSave());
    }

    // A save killed before its rename leaves the store's temporary file; the next load removes
    // exactly those, never a copy a person made beside the document nor a name of another form.
    void staleTemporaryFilesAreRemoved()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QStringList stale{".scratchpad-saving-0123456789abcdef", ".scratchpad-saving-ffffffffffffffff"};
        const QStringList kept{// copies made by hand, among them names of six letters
                               "scratchpad.nuvek.backup", "scratchpad.nuvek.before", "scratchpad.nuvek.Monday",
                               "scratchpad.prev.nuvek.Monday", "scratchpad.nuvek.AbCdEf",
                               // near misses of the store's own form
                               ".scratchpad-saving-0123456789abcde", ".scratchpad-saving-0123456789abcdef0",
                               ".scratchpad-saving-0123456789ABCDEF", ".scratchpad-saving-0123456789abcdeg",
                               "scratchpad-saving-0123456789abcdef"};
        for (const QString &name : stale + kept)
            put(QDir(folder()).filePath(name), "x");
        QVERIFY(QDir(folder()).mkdir(".scratchpad-saving-aaaaaaaaaaaaaaaa"));
        QVERIFY(QFile::link(folder() + "/scratchpad.nuvek.backup", folder() + "/.scratchpad-saving-bbbbbbbbbbbbbbbb"));
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QStringList left = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected =
            kept + QStringList{".scratchpad-saving-aaaaaaaaaaaaaaaa", ".scratchpad-saving-bbbbbbbbbbbbbbbb"};
        expected.sort();
        QCOMPARE(left, expected);
        // Saves leave no temporary file and touch none of the copies.
        QVERIFY(saveSync(*store, document("A")).succeeded);
        QVERIFY(saveSync(*store, document("B")).succeeded);
        left = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        expected += QStringList{"scratchpad.nuvek", "scratchpad.prev.nuvek"};
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(contents(folder() + "/scratchpad.nuvek.backup"), QByteArray("x"));
    }

    // The backup replaces the previous copy in one step: a copy that fails leaves it in place.
    void failedBackupKeepsThePreviousCopy()
    {
        writeTwoVersions(m_fake);
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(document("B")));
        const QByteArray prev = contents(store->prevPath());
        QVERIFY(QFile::remove(store->mainPath()));
        QVERIFY(QDir().mkdir(store->mainPath())); // cannot be read, so cannot be copied
        const SaveResult result = saveSync(*store, document("K"));
        QVERIFY(!result.succeeded);
        QVERIFY(result.canSave);
        QCOMPARE(contents(store->prevPath()), prev);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
    }

    // With the key not shown and files that cannot be moved, nothing moves and saving is off.
    void keyMissingAndFilesStuckMovesNothing()
    {
        writeTwoVersions(m_fake);
        m_fake.items.clear();
        const QStringList before = UnreadableFile::snapshot(folder());
        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::nullopt);
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!store->canSave());
        QCOMPARE(store->savingOffCause().cause, ScratchSaveProblem::Cause::cannotSetAside);
        QCOMPARE(UnreadableFile::snapshot(folder()), before);
    }

    // Saves end in the order they were asked for, the first ones waiting for the key.
    void savesRunInOrder()
    {
        auto store = makeStore(m_fake);
        QCOMPARE(load(*store), std::optional(QList<ScratchBlock>{}));
        QList<int> ended;
        for (int i = 0; i < 20; ++i)
            store->save(document(QString::number(i)), false, [&ended, i](bool, bool ok, const QString &) {
                if (ok)
                    ended.append(i);
            });
        saveSync(*store, document("last"));
        QCOMPARE(ended.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(ended[i], i);
        store.reset();
        auto next = makeStore(m_fake);
        QCOMPARE(load(*next), std::optional(document("last")));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "StoreTest.moc"
