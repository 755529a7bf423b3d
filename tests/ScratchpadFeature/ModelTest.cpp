#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(ScratchBlock)

namespace {

QCoro::Task<> loadInto(ScratchpadStore &store, std::optional<std::optional<QList<ScratchBlock>>> &out)
{
    out = co_await store.load();
}

ScratchBlock text(const QString &t)
{
    return ScratchBlock{ScratchBlock::Kind::text, t, false, {}, {}, {}};
}

}

// The model's debounced save on virtual time, its flush and its plain-text export. The store
// underneath is real (files in a temporary folder); its key lives in the in-memory secret store.
class ModelTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeSecretStore> m_secrets;
    // What the "editor" shows, and how often the model asked for it.
    QList<ScratchBlock> m_shown;
    int m_pulls = 0;

    QString folder() const { return m_dir->filePath("Nuvek"); }
    std::unique_ptr<ScratchpadModel> makeModel(const QString &in = {})
    {
        auto model = std::make_unique<ScratchpadModel>(
            ScratchpadModel::Dependencies{*m_clock, *m_secrets, in.isEmpty() ? folder() : in, "test.scratchpad"});
        if (!QTest::qWaitFor([&] { return model->isLoaded(); }))
            qFatal("the model did not load");
        return model;
    }
    ScratchpadModel::Pull pull()
    {
        return [this] {
            ++m_pulls;
            return std::optional(m_shown);
        };
    }
    void edit(ScratchpadModel &model, const QString &line)
    {
        m_shown = {text(line)};
        model.markEdited(false, pull());
    }
    // The document on disk, as a fresh store reads it.
    std::optional<QList<ScratchBlock>> onDisk()
    {
        ScratchpadStore store(folder(), "test.scratchpad", *m_secrets);
        std::optional<std::optional<QList<ScratchBlock>>> result;
        loadInto(store, result);
        if (!QTest::qWaitFor([&] { return result.has_value(); }))
            return std::nullopt;
        return *result;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>();
        m_secrets = std::make_unique<FakeSecretStore>();
        m_shown.clear();
        m_pulls = 0;
    }

    void loadsAndStartsClean()
    {
        {
            auto model = makeModel();
            QVERIFY(model->isEmpty());
            QVERIFY(model->canSave());
            QCOMPARE(model->revision(), 1); // the load counts, so editors made before it reload
            edit(*model, "kept");
            model->flush();
        }
        auto model = makeModel();
        QVERIFY(!model->isEmpty());
        QCOMPARE(model->blocks(), QList<ScratchBlock>{text("kept")});
        QVERIFY(!model->isDirty());
    }

    void burstOfEditsSavesOnceAfterTheLast()
    {
        auto model = makeModel();
        for (int i = 0; i < 10; ++i) {
            edit(*model, QString("edit %1").arg(i));
            m_clock->advance(0.1);
        }
        QCOMPARE(model->revision(), 11);
        m_clock->advance(0.39); // 0.49 s after the tenth edit
        QCOMPARE(m_pulls, 0);
        QVERIFY(model->isDirty());
        m_clock->advance(0.01);
        QCOMPARE(m_pulls, 1);
        QVERIFY(!model->isDirty());
        m_clock->advance(5);
        QCOMPARE(m_pulls, 1);
        model->store().waitUntilIdle();
        QCOMPARE(onDisk(), std::optional(QList<ScratchBlock>{text("edit 9")}));
    }

    // The section saves when hidden; the autosave it replaced does not save again.
    void saveNowReplacesThePendingAutosave()
    {
        auto model = makeModel();
        edit(*model, "a");
        m_clock->advance(0.2);
        model->saveNow(false);
        QCOMPARE(m_pulls, 1);
        m_clock->advance(1);
        QCOMPARE(m_pulls, 1);
        model->saveNow(false); // nothing dirty: the editor is not asked
        QCOMPARE(m_pulls, 1);
        QCOMPARE(m_clock->pending(), 0);
    }

    // Quitting 0.2 s after an edit writes it before flush returns, and flush also waits for an
    // asynchronous save already on the way.
    void flushWritesBeforeReturning()
    {
        auto model = makeModel();
        edit(*model, "first");
        model->saveNow(false);
        edit(*model, "second");
        m_clock->advance(0.2);
        model->flush();
        QCOMPARE(onDisk(), std::optional(QList<ScratchBlock>{text("second")}));

        edit(*model, "third");
        model->saveNow(false);
        model->flush(); // nothing dirty; waits for the queued save
        QCOMPARE(onDisk(), std::optional(QList<ScratchBlock>{text("third")}));
    }

    // A quit while the load waits for the keyring has nothing to save and waits for nothing; the
    // answer that comes after it reaches nothing.
    void quitWhileTheLoadWaits()
    {
        {
            auto model = makeModel();
            edit(*model, "kept");
            model->flush();
        }
        m_secrets->holdReads();
        auto model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{*m_clock, *m_secrets, folder(), "test.scratchpad"});
        QVERIFY(!model->isLoaded());
        model->flush();
        model.reset();
        m_secrets->releaseReads();
        QCOMPARE(onDisk(), std::optional(QList<ScratchBlock>{text("kept")}));
    }

    // A quit while the first save waits for the keyring waits for its answer, so the edit is
    // written, but not without end.
    void quitWhileTheFirstSaveWaits_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered in time") << true;
        QTest::newRow("never answered") << false;
    }
    void quitWhileTheFirstSaveWaits()
    {
        QFETCH(bool, answered);
        auto model = makeModel();
        m_secrets->holdReads();
        edit(*model, "typed");
        bool stuck = false;
        QTimer watchdog; // real time: the test fails rather than hangs when the quit waits on
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            stuck = true;
            m_secrets->releaseReads();
        });
        watchdog.start(5000);
        QTimer::singleShot(0, this, [&] {
            m_clock->advance(answered ? ScratchpadStore::syncKeyWait - 1 : ScratchpadStore::syncKeyWait);
            if (answered)
                m_secrets->releaseReads();
        });
        model->flush();
        QVERIFY(!stuck);
        model.reset();
        m_secrets->releaseReads();
        QCOMPARE(onDisk(), std::optional(answered ? QList<ScratchBlock>{text("typed")} : QList<ScratchBlock>{}));
    }

    // A failed save leaves the document unsaved, and the next autosave retries with the blocks
    // of that moment.
    void failedSaveIsRetriedByTheNextEdit()
    {
        // A plain file where the folder should be: the folder cannot be made.
        const QString blocked = m_dir->filePath("blocked");
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto model = makeModel(blocked + "/Nuvek");
        edit(*model, "lost?");
        m_clock->advance(0.5);
        QTRY_VERIFY(model->isDirty());
        QVERIFY(model->canSave());
        QCOMPARE(m_pulls, 1);

        QVERIFY(QFile::remove(blocked));
        edit(*model, "retried");
        m_clock->advance(0.5);
        QCOMPARE(m_pulls, 2);
        model->flush();
        QTRY_VERIFY(!model->isDirty());
        ScratchpadStore store(blocked + "/Nuvek", "test.scratchpad", *m_secrets);
        QVERIFY(QFile::exists(store.mainPath()));
    }

    // An editor that has gone (pull gives none) leaves the last known blocks to be saved.
    void goneEditorKeepsLastBlocks()
    {
        auto model = makeModel();
        edit(*model, "seen");
        QCOMPARE(model->currentBlocks(), QList<ScratchBlock>{text("seen")});
        model->markEdited(false, [] { return std::optional<QList<ScratchBlock>>(); });
        model->flush();
        QCOMPARE(onDisk(), std::optional(QList<ScratchBlock>{text("seen")}));
    }

    void isEmptyNotifiesOnlyOnChange()
    {
        auto model = makeModel();
        QList<bool> seen;
        connect(model.get(), &ScratchpadModel::isEmptyChanged, this, [&seen](bool e) { seen.append(e); });
        model->markEdited(false, pull());
        model->markEdited(false, pull());
        model->markEdited(true, pull());
        QCOMPARE(seen, (QList<bool>{false, true}));
    }

    void unreadableFileTurnsSavingOff()
    {
        QVERIFY(QDir().mkpath(folder()));
        for (const char *name : {"scratchpad.nuvek", "scratchpad.prev.nuvek"}) {
            QFile file(QDir(folder()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not sealed");
        }
        m_secrets->items[{"test.scratchpad", "key"}] = ScratchSeal::randomKey();
        auto model = makeModel();
        QVERIFY(!model->canSave());
        QVERIFY(model->isEmpty());
        edit(*model, "kept in memory only");
        model->flush();
        QFile main(QDir(folder()).filePath("scratchpad.nuvek"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        QCOMPARE(main.readAll(), QByteArray("not sealed"));
    }

    void exportLines_data()
    {
        QTest::addColumn<ScratchBlock>("block");
        QTest::addColumn<QString>("line");
        using K = ScratchBlock::Kind;
        QTest::newRow("text") << ScratchBlock{K::text, "a", false, {}, 1, {}} << "  a";
        QTest::newRow("meeting") << ScratchBlock{K::meeting, "m", false, {}, {}, {}} << "m";
        QTest::newRow("bullet level 2") << ScratchBlock{K::bullet, "b", false, {}, 2, {}} << "    - b";
        QTest::newRow("negative level") << ScratchBlock{K::bullet, "b", false, {}, -3, {}} << "- b";
        QTest::newRow("folded toggle") << ScratchBlock{K::toggle, "t", true, {}, {}, {}} << "- t";
        QTest::newRow("open todo") << ScratchBlock{K::todo, "o", false, {}, {}, {}} << "- [ ] o";
        QTest::newRow("done todo") << ScratchBlock{K::todo, "d", true, {}, 1, {}} << "  - [x] d";
        QTest::newRow("divider") << ScratchBlock{K::divider, "ignored", false, {}, 2, {}} << "---";
        QTest::newRow("heading2 level 3") << ScratchBlock{K::heading2, "h", false, {}, 3, {}} << "# h";
        QTest::newRow("marker chars and styles dropped")
            << ScratchBlock{K::heading1, QString(QChar(0xFFFC)) + "x", false, {{0, 1, QUrl("https://a.test")}}, {},
                            QList<ScratchSpan>{{0, 1, ScratchTextStyle::bold}}}
            << "# x";
    }
    void exportLines()
    {
        QFETCH(ScratchBlock, block);
        QFETCH(QString, line);
        QCOMPARE(exportLine(block), line);
    }

    void exportText()
    {
        auto model = makeModel();
        QCOMPARE(model->exportText(), QString("\n"));
        m_shown = {text("a"), ScratchBlock{ScratchBlock::Kind::bullet, "b", false, {}, {}, {}}, text("")};
        model->markEdited(false, pull());
        QCOMPARE(model->exportText(), QString("a\n- b\n\n"));
    }
};

QTEST_GUILESS_MAIN(ModelTest)
#include "ModelTest.moc"
