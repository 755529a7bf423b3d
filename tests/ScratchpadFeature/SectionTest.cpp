#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "NotchShell/NotchContent.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadSection.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"
#include "Support/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class SectionTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ManualClock m_clock;
    FakeSecretStore m_secrets;
    std::unique_ptr<ScratchpadModel> m_model;
    int m_pulls = 0;

    void edit(bool empty)
    {
        m_model->markEdited(empty, [this] {
            ++m_pulls;
            return std::optional(QList<ScratchBlock>{});
        });
    }

private Q_SLOTS:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_secrets.releaseReads();
        m_secrets.items.clear();
        m_secrets.moreItems.clear();
        m_secrets.failReads(SecretStore::Status::ok);
        m_secrets.failWrites(SecretStore::Status::ok);
        m_pulls = 0;
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
    }
    void cleanup() { m_model.reset(); }

    void placeholderFollowsTheDocument()
    {
        ScratchpadSection section(*m_model, {});
        section.resize(648, 400);
        QCOMPARE(section.height(), 336);
        QTRY_VERIFY(section.editor()->isEnabled()); // once the file has been read
        QCOMPARE(section.placeholder()->text(), QString("Write…"));
        QVERIFY(!section.placeholder()->isHidden());
        QVERIFY(section.placeholder()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(section.savingOffNote()->isHidden());
        edit(false);
        QVERIFY(section.placeholder()->isHidden());
        edit(true);
        QVERIFY(!section.placeholder()->isHidden());
    }

    // Collapsing the panel or paging away saves at once; showing the page saves nothing.
    void goingOutOfSightSaves_data()
    {
        QTest::addColumn<bool>("collapse");
        QTest::newRow("collapse") << true;
        QTest::newRow("page away") << false;
    }
    void goingOutOfSightSaves()
    {
        QFETCH(bool, collapse);
        QWidget panel;
        auto *section = new ScratchpadSection(*m_model, {}, &panel);
        QTRY_VERIFY(m_model->isLoaded());
        NotchEnvironment::setPageIsCurrent(&panel, true);
        NotchEnvironment::setIsExpanded(&panel, true);
        edit(false);
        QCOMPARE(m_pulls, 0); // opening saved nothing
        if (collapse)
            NotchEnvironment::setIsExpanded(&panel, false);
        else
            NotchEnvironment::setPageIsCurrent(&panel, false);
        QCOMPARE(m_pulls, 1);
        QVERIFY(!m_model->isDirty());
        m_clock.advance(1);
        QCOMPARE(m_pulls, 1); // the autosave it replaced does not run
        Q_UNUSED(section);
    }

    void linkFieldKeepsTheCurrentPageOpen()
    {
        QWidget panel;
        auto *section = new ScratchpadSection(*m_model, {}, &panel);
        NotchEnvironment::setIsExpanded(&panel, true);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, false);
        section->setLinkOpen(true);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, true);
        QCOMPARE(NotchPreferences::gather(&panel).ownsEscape, true);
        NotchEnvironment::setPageIsCurrent(&panel, false);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, false);
        QCOMPARE(NotchPreferences::gather(&panel).ownsEscape, false);
    }

    void savingOffIsShown()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("Nuvek")));
        QFile file(m_dir.filePath("Nuvek/scratchpad.nuvek"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("unreadable");
        file.close();
        m_secrets.items[{"s", "key"}] = ScratchSeal::randomKey();
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
        ScratchpadSection section(*m_model, {});
        section.resize(648, 336);
        QTRY_VERIFY(m_model->isLoaded());
        QVERIFY(!section.savingOffNote()->isHidden());
        QVERIFY(section.savingOffNote()->geometry().bottom() < 336);
        QVERIFY(section.editor()->geometry().bottom() < section.savingOffNote()->geometry().top());
    }

    // Whatever keeps the document from being saved, the note under the editor names it and says
    // what to do: a keyring that gives no key, a saved file that cannot be read, a save that
    // fails. The note shows after the load, or after the first save where `save` is set.
    void noteSaysWhySavingIsOff_data()
    {
        QTest::addColumn<bool>("saved");    // a scratchpad was saved in an earlier run
        QTest::addColumn<QString>("change"); // what happened to it, or to the key, since
        QTest::addColumn<SecretStore::Status>("read");
        QTest::addColumn<SecretStore::Status>("write");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("note"); // %1, where there is one: the folder
        using S = SecretStore::Status;
        const QString lost = " Until then, changes here are lost when Nuvek quits.";
        const QString locked = "Saving is off: your keyring is locked, not set up, or did not answer, so Nuvek has no key for "
                               "the scratchpad. Unlock it (in a password manager, unlock its database) or set it up, "
                               "then quit and reopen Nuvek."
            + lost;
        const QString afresh = " Nuvek leaves it as it is; to start a new scratchpad, move scratchpad.nuvek and "
                               "scratchpad.prev.nuvek out of that folder, then quit and reopen Nuvek."
            + lost;
        QTest::newRow("keyring locked, nothing saved yet") << false << "" << S::locked << S::ok << true << locked;
        QTest::newRow("keyring locked, a saved scratchpad") << true << "" << S::locked << S::ok << false << locked;
        QTest::newRow("the prompt for a new key cancelled") << false << "" << S::ok << S::locked << true << locked;
        QTest::newRow("no Secret Service")
            << false << "" << S::noBackend << S::noBackend << true
            << "Saving is off: no keyring service (such as GNOME Keyring or KWallet) is running, so Nuvek has no key for the "
               "scratchpad. Start or install one, then quit and reopen Nuvek." + lost;
        const QString refused = "Saving is off: your keyring did not allow Nuvek to read the scratchpad's key. Allow Nuvek in "
                                "the keyring (in a password manager, allow access to its entry), then quit and reopen Nuvek."
            + lost;
        QTest::newRow("access refused, a saved scratchpad") << true << "" << S::refused << S::ok << false << refused;
        QTest::newRow("access refused, nothing saved yet") << false << "" << S::refused << S::ok << true << refused;
        QTest::newRow("access denied")
            << true << "" << S::accessDenied << S::ok << false
            << "Saving is off: your keyring refused Nuvek the scratchpad's key. Allow Nuvek in the keyring, then quit and "
               "reopen Nuvek." + lost;
        QTest::newRow("the keyring fails")
            << false << "" << S::otherError << S::ok << true
            << "Saving is off: the keyring failed (7), so Nuvek has no key for the scratchpad. Quit and reopen Nuvek to try "
               "again." + lost;
        QTest::newRow("the key item holds no key")
            << true << "short key" << S::ok << S::ok << false
            << "Saving is off: the keyring's item “s” holds no key Nuvek can use, so the saved scratchpad cannot be read, and "
               "Nuvek leaves it as it is. Put the item's key back, or delete the item to start a new scratchpad, then quit and "
               "reopen Nuvek." + lost;
        QTest::newRow("both files damaged") << true << "damaged" << S::ok << S::ok << false
                                            << "Saving is off: the saved scratchpad in “%1” is damaged." + afresh;
        QTest::newRow("sealed with another key")
            << true << "other key" << S::ok << S::ok << false
            << "Saving is off: the saved scratchpad in “%1” could not be read: it is damaged, or was sealed with a key your "
               "keyring no longer holds." + afresh;
        QTest::newRow("the file cannot be read")
            << true << "folder in its place" << S::ok << S::ok << false
            << "Saving is off: the saved scratchpad “%1/scratchpad.nuvek” could not be read (Is a directory). Nuvek leaves "
               "it as it is. Make it readable, then quit and reopen Nuvek." + lost;
        QTest::newRow("the file cannot be read, its older copy can")
            << true << "folder in its place, older copy" << S::ok << S::ok << false
            << "Saving is off: the saved scratchpad “%1/scratchpad.nuvek” could not be read (Is a directory), so this is its "
               "older copy (scratchpad.prev.nuvek), without your latest changes. Nuvek writes over neither file. Make "
               "scratchpad.nuvek readable, then quit and reopen Nuvek." + lost;
        QTest::newRow("the older copy cannot be read")
            << true << "folder in the older copy's place" << S::ok << S::ok << true
            << "The scratchpad could not be saved: the copy of the last version “%1/scratchpad.prev.nuvek” cannot be read "
               "(Is a directory), and Nuvek does not write over what it cannot read; make it readable or move it out of the "
               "folder. Nuvek tries again with your next change.";
        QTest::newRow("key not shown, the files cannot be set aside")
            << true << "key gone, folder read-only" << S::ok << S::ok << false
            << "Saving is off: your keyring holds no key for the saved scratchpad, and it could not be set aside (Permission "
               "denied). If its key is elsewhere (in a password manager, for example in a database that is closed), restore "
               "it; else move scratchpad.nuvek and scratchpad.prev.nuvek out of “%1”. Then quit and reopen Nuvek." + lost;
        QTest::newRow("key not shown, the files set aside")
            << true << "key gone" << S::ok << S::ok << false
            << "Your earlier notes were set aside because your keyring holds no key for them: they are kept in “%1” as "
               "scratchpad.lost.nuvek and scratchpad.lost.prev.nuvek. If their key is elsewhere (in a password manager, for example in another database or "
               "in a group it does not show), restore it, for example by opening that database, then quit and reopen Nuvek. "
               "What you write here now is saved as a new scratchpad.";
        QTest::newRow("a save that fails")
            << false << "file in the folder's place" << S::ok << S::ok << true
            << "The scratchpad could not be saved: the folder “%1” cannot be made (File exists). Nuvek tries again with your "
               "next change.";
    }
    void noteSaysWhySavingIsOff()
    {
        QFETCH(bool, saved);
        QFETCH(QString, change);
        QFETCH(SecretStore::Status, read);
        QFETCH(SecretStore::Status, write);
        QFETCH(bool, save);
        QFETCH(QString, note);
        m_model.reset();
        const QString folder = m_dir.filePath("Nuvek");
        const QString main = folder + "/scratchpad.nuvek";
        if (saved) {
            m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, folder, "s"});
            QTRY_VERIFY(m_model->isLoaded());
            for (int save = change.contains("older copy") || change == "key gone" ? 2 : 1; save > 0; --save) {
                edit(false);
                m_model->flush();
            }
            m_model.reset();
            QVERIFY(QFile::exists(main));
        }
        const QByteArray bytes = change == "damaged"   ? QByteArray("x")
                               : change == "other key" ? *ScratchSeal::seal(ScratchSeal::randomKey(), ScratchSeal::encodePayload({}))
                                                       : QByteArray();
        for (const QString &file : {main, folder + "/scratchpad.prev.nuvek"}) {
            QFile f(file);
            QVERIFY(bytes.isEmpty() || (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()));
        }
        if (change.startsWith("folder in its place")) {
            QVERIFY(QFile::remove(main));
            QVERIFY(QDir().mkpath(main + "/inside"));
        }
        if (change == "folder in the older copy's place") {
            QVERIFY(QFile::remove(folder + "/scratchpad.prev.nuvek"));
            QVERIFY(QDir().mkpath(folder + "/scratchpad.prev.nuvek/inside"));
        }
        if (change == "short key")
            m_secrets.items[{"s", "key"}] = QByteArray(16, 'k');
        if (change.startsWith("key gone"))
            m_secrets.items.clear();
        std::optional<UnreadableFile::PermissionsHold> hold;
        if (change.endsWith("read-only")) {
            hold.emplace();
            QVERIFY(hold->ok());
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto writable = qScopeGuard(
            [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        QFile blocking(folder);
        QVERIFY(change != "file in the folder's place" || blocking.open(QIODevice::WriteOnly));
        m_secrets.failReads(read);
        m_secrets.failWrites(write);

        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, folder, "s"});
        ScratchpadSection section(*m_model, {});
        section.resize(648, 336);
        QTRY_VERIFY(m_model->isLoaded());
        QCOMPARE(section.savingOffNote()->isHidden(), save);
        if (save) {
            edit(false);
            m_model->saveNow(false);
            QTRY_VERIFY(!section.savingOffNote()->isHidden());
        }
        QCOMPARE(section.savingOffNote()->text(), note.contains("%1") ? note.arg(folder) : note);
        QVERIFY(section.editor()->geometry().bottom() < section.savingOffNote()->geometry().top());
        if (blocking.isOpen()) {
            // A save that works takes the note away.
            QVERIFY(blocking.remove());
            edit(false);
            m_model->saveNow(false);
            QTRY_VERIFY(section.savingOffNote()->isHidden());
        }
    }

    // A keyring that asks the user first: after a moment, and only then, the page says it waits,
    // offers no "Write…" and takes no typing; the answer then shows the notes, or says why not.
    void waitingForTheKeyring_data()
    {
        QTest::addColumn<SecretStore::Status>("answer");
        QTest::addColumn<QString>("note"); // a part of it; empty: no note
        QTest::newRow("unlocked") << SecretStore::Status::ok << "";
        QTest::newRow("prompt dismissed") << SecretStore::Status::locked << "your keyring is locked";
        QTest::newRow("access refused") << SecretStore::Status::refused << "did not allow Nuvek";
    }
    void waitingForTheKeyring()
    {
        QFETCH(SecretStore::Status, answer);
        QFETCH(QString, note);
        const QString folder = m_dir.filePath("Nuvek");
        const QList<ScratchBlock> saved{{ScratchBlock::Kind::text, "kept", false, {}, {}, {}}};
        m_model->markEdited(false, [&saved] { return std::optional(saved); });
        m_model->flush();
        m_model.reset();

        m_secrets.holdReads();
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, folder, "s"});
        ScratchpadSection section(*m_model, {});
        section.resize(648, 336);
        QCOMPARE(m_secrets.heldReads(), 1);
        m_clock.advance(0.9);
        QVERIFY(section.savingOffNote()->isHidden());
        QVERIFY(!section.placeholder()->isHidden());
        m_clock.advance(0.2);
        QVERIFY(!section.savingOffNote()->isHidden());
        QVERIFY2(section.savingOffNote()->text().startsWith("Waiting for your keyring to be unlocked.")
                     && section.savingOffNote()->text().endsWith("to show the scratchpad."),
                 qPrintable(section.savingOffNote()->text()));
        QVERIFY(section.placeholder()->isHidden());
        QVERIFY(!section.editor()->isEnabled());

        m_secrets.failReads(answer);
        m_secrets.releaseReads();
        QTRY_VERIFY(m_model->isLoaded());
        QVERIFY(section.editor()->isEnabled());
        QCOMPARE(section.savingOffNote()->isHidden(), note.isEmpty());
        QVERIFY2(section.savingOffNote()->text().contains(note), qPrintable(section.savingOffNote()->text()));
        QCOMPARE(m_model->blocks(), note.isEmpty() ? saved : QList<ScratchBlock>{});
        QCOMPARE(m_model->canSave(), note.isEmpty());
        // Saving works in the same run once the keyring has answered.
        const QByteArray before = bytesOf(folder + "/scratchpad.nuvek");
        edit(false);
        m_model->flush();
        QCOMPARE(bytesOf(folder + "/scratchpad.nuvek") != before, note.isEmpty());
    }

    // The first save of a run that started without a file waits for the keyring too: the page
    // says so after the moment, keeps taking typing, and every edit reaches the file once the key
    // comes.
    void firstSaveWaitsForTheKeyring()
    {
        ScratchpadSection section(*m_model, {});
        section.resize(648, 336);
        QTRY_VERIFY(m_model->isLoaded());
        m_secrets.holdReads();
        QList<ScratchBlock> typed{{ScratchBlock::Kind::text, "first", false, {}, {}, {}}};
        m_model->markEdited(false, [&typed] { return std::optional(typed); });
        m_clock.advance(0.5); // the autosave asks for the key
        QCOMPARE(m_secrets.heldReads(), 1);
        m_clock.advance(0.9);
        QVERIFY(section.savingOffNote()->isHidden());
        m_clock.advance(0.2);
        QVERIFY2(section.savingOffNote()->text().endsWith("to save the scratchpad; what you write here meanwhile is saved then."),
                 qPrintable(section.savingOffNote()->text()));
        QVERIFY(section.editor()->isEnabled());
        typed.append({ScratchBlock::Kind::text, "second", false, {}, {}, {}});
        m_model->markEdited(false, [&typed] { return std::optional(typed); });
        m_clock.advance(0.5);

        m_secrets.releaseReads();
        QTRY_VERIFY(section.savingOffNote()->isHidden());
        m_model->flush();
        QVERIFY(!m_model->isDirty());
        m_model.reset();
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
        QTRY_VERIFY(m_model->isLoaded());
        QCOMPARE(m_model->blocks(), typed);
    }

    // Files set aside, or kept under another key, are named for the whole run while saving goes on.
    void keyNotesStayForTheRun()
    {
        const QString folder = m_dir.filePath("Nuvek");
        std::unique_ptr<ScratchpadSection> section;
        auto start = [&] {
            section.reset();
            m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, folder, "s"});
            auto page = std::make_unique<ScratchpadSection>(*m_model, std::function<void(const QUrl &)>{});
            page->resize(648, 336);
            return page;
        };
        auto type = [&](const QString &line) {
            m_model->markEdited(false, [line] { return std::optional(QList<ScratchBlock>{{ScratchBlock::Kind::text, line, false, {}, {}, {}}}); });
            m_model->flush();
        };
        QTRY_VERIFY(m_model->isLoaded());
        type("earlier");
        const QByteArray oldKey = m_secrets.items.take({"s", "key"});

        section = start();
        QTRY_VERIFY(m_model->isLoaded());
        QVERIFY(section->savingOffNote()->text().startsWith("Your earlier notes were set aside"));
        type("newer");
        QVERIFY(m_model->canSave());
        QVERIFY(section->savingOffNote()->text().startsWith("Your earlier notes were set aside"));

        m_secrets.moreItems[{"s", "key"}] = {oldKey};
        section = start();
        QTRY_VERIFY(m_model->isLoaded());
        QCOMPARE(m_model->blocks().value(0).text, QString("newer"));
        QCOMPARE(section->savingOffNote()->text(),
                 QString("Your keyring holds more than one key for the scratchpad. Shown here is scratchpad.nuvek, the newer "
                         "notes. The earlier notes in “%1” (scratchpad.lost.nuvek) open with another key, and Nuvek leaves them "
                         "as they are. To see them here, move scratchpad.nuvek and scratchpad.prev.nuvek out of that folder and "
                         "rename scratchpad.lost.nuvek to scratchpad.nuvek, then quit and reopen Nuvek.")
                     .arg(folder));

        m_secrets.items.clear();
        section = start();
        QTRY_VERIFY(m_model->isLoaded());
        QCOMPARE(m_model->blocks().value(0).text, QString("earlier"));
        QVERIFY(!m_model->canSave());
        QCOMPARE(section->savingOffNote()->text(),
                 QString("Saving is off: the saved scratchpad in “%1” opens with no key your keyring shows: it is damaged, or "
                         "its key is where the keyring does not show it (in a password manager, for example in a database "
                         "that is closed). Shown here are earlier notes, set aside as scratchpad.lost.nuvek. Nuvek leaves "
                         "every file as it is. Restore the scratchpad's key, for example by opening that database, then quit "
                         "and reopen Nuvek. Until then, changes here are lost when Nuvek quits.")
                     .arg(folder));
        section.reset();
    }

    void sectionItem()
    {
        const NotchSectionItem item = scratchpadSectionItem(*m_model, {});
        QCOMPARE(item.id, QString("scratchpad"));
        QCOMPARE(item.systemImage, QString("lucide-notes"));
        QCOMPARE(item.title, QString("Scratchpad"));
        QCOMPARE(item.width(), 648.0);
        QVERIFY(item.isTrailing);
        std::unique_ptr<QWidget> page(item.content());
        QVERIFY(qobject_cast<ScratchpadSection *>(page.get()));
    }
};

QTEST_MAIN(SectionTest)
#include "SectionTest.moc"
