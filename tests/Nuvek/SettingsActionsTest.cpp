#include "Nuvek/ExportDialog.h"
#include "Nuvek/SettingsActions.h"
#include "SessionStore/LocalStore.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"

#include <QDir>
#include <QDirIterator>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString uuid = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Every entry under `path` (hidden ones too) with its content; folders as "<folder>".
QMap<QString, QByteArray> snapshot(const QString &path)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        result.insert(QDir(path).relativeFilePath(entry),
                      it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(entry));
    }
    return result;
}

}

// Runs in a zone east of UTC (TZ=Asia/Tokyo, see messages.cmake).
class SettingsActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        auto store = LocalStore::open(true, LocalStoreEnvironment{m_clock});
        QVERIFY(store.ok());
        m_store = std::move(store).value();
        m_chosen = m_dir->filePath("Nuvek Export");
        m_proposed.clear();
        m_folders.clear();
        m_errors.clear();
        m_revealed.clear();
        m_calls.clear();
    }

    void performsEachAction_data()
    {
        QTest::addColumn<SettingsMessageKind>("kind");
        QTest::addColumn<std::optional<QString>>("argument");
        QTest::addColumn<QStringList>("calls");
        using K = SettingsMessageKind;
        const std::optional<QString> none;
        QTest::newRow("tour") << K::tour << none << QStringList{"tour"};
        QTest::newRow("deleteScreenTime") << K::deleteScreenTime << none << QStringList{"clearActivity"};
        QTest::newRow("checkForUpdates") << K::checkForUpdates << none << QStringList{"checkForUpdates"};
        QTest::newRow("feedback ignores its argument") << K::feedback << std::optional(uuid) << QStringList{"feedback"};
        QTest::newRow("dictationRemove") << K::dictationRemove << none << QStringList{"removeModel"};
        QTest::newRow("closeSignInTab ignores its argument") << K::closeSignInTab << std::optional<QString>("x")
                                                             << QStringList{"closeSignInTab"};
        QTest::newRow("dictationClear") << K::dictationClear << none << QStringList{"clearHistory"};
        QTest::newRow("dictationDelete") << K::dictationDelete << std::optional(uuid)
                                         << QStringList{"deleteEntry " + uuid};
        QTest::newRow("dictationDelete lower case") << K::dictationDelete << std::optional(uuid.toLower())
                                                    << QStringList{"deleteEntry " + uuid};
        QTest::newRow("dictationPaste") << K::dictationPaste << std::optional(uuid) << QStringList{"pasteAgain " + uuid};
        QTest::newRow("dictationDelete after two spaces") << K::dictationDelete << std::optional(" " + uuid)
                                                          << QStringList{};
        QTest::newRow("dictationDelete in braces") << K::dictationDelete << std::optional("{" + uuid + "}")
                                                   << QStringList{};
        QTest::newRow("dictationPaste with a line end") << K::dictationPaste << std::optional(uuid + "\n")
                                                        << QStringList{};
        QTest::newRow("dictationPaste without argument") << K::dictationPaste << none << QStringList{};
        for (K kind : {K::show, K::ready, K::action, K::changed, K::dictation})
            QTest::newRow(qPrintable(rawValue(kind))) << kind << none << QStringList{};
    }
    void performsEachAction()
    {
        QFETCH(SettingsMessageKind, kind);
        QFETCH(std::optional<QString>, argument);
        QFETCH(QStringList, calls);
        SettingsActionsInputs inputs = recordingInputs();
        SettingsActions(inputs).handleSettingsAction(kind, argument);
        QCOMPARE(m_calls, calls);

        // Without those parts (no tour, updater, feedback window, dictation): nothing happens.
        m_calls.clear();
        SettingsActions(exportInputs()).handleSettingsAction(kind, argument);
        QCOMPARE(m_calls, QStringList());
    }

    void deletingScreenTimeIgnoresAFailure()
    {
        SettingsActionsInputs inputs = exportInputs();
        inputs.clearActivity = [] { return StoreStatus(StoreError{StoreError::Code::database, "disk I/O error"}); };
        SettingsActions(inputs).handleSettingsAction(SettingsMessageKind::deleteScreenTime, std::nullopt);
        QCOMPARE(m_errors, QStringList());
    }

    void proposesTheUTCDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        // 00:30 in Tokyo on 3 March is still 2 March in UTC.
        QTest::newRow("just after local midnight") << QDateTime(QDate(2026, 3, 2), QTime(15, 30), Qt::UTC)
                                                   << "Nuvek Export 2026-03-02";
        QTest::newRow("local morning") << QDateTime(QDate(2026, 3, 3), QTime(0, 30), Qt::UTC)
                                       << "Nuvek Export 2026-03-03";
        QTest::newRow("last second of the UTC day") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC)
                                                    << "Nuvek Export 2026-12-31";
    }
    void proposesTheUTCDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        QCOMPARE(QDateTime(QDate(2026, 3, 2), QTime(15, 30), Qt::UTC).toLocalTime().date(), QDate(2026, 3, 3));
        m_clock.set(now);
        m_chosen.clear(); // cancelled: nothing written, nothing shown
        SettingsActions(exportInputs()).exportData();
        QCOMPARE(m_proposed, QStringList{name});
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(m_revealed, QStringList());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void writesTheExportAndRevealsIt()
    {
        SettingsActionsInputs inputs = exportInputs();
        SettingsActions(inputs).exportData();
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(m_revealed, QStringList{m_chosen});
        QDir folder(m_chosen);
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
                 (QStringList{"notes.md", "screen-time.csv", "sessions.csv", "todos.csv"}));
        QCOMPARE(readFile(folder.filePath("notes.md")), QByteArray()); // no scratchpad yet

        inputs.notesText = [] { return QStringLiteral("# Notizen ✓"); };
        SettingsActions(inputs).exportData();
        QCOMPARE(readFile(folder.filePath("notes.md")), QStringLiteral("# Notizen ✓").toUtf8());
        QCOMPARE(m_errors, QStringList());
    }

    // The save dialog runs a nested event loop, where the next hand-off action can arrive.
    void anExportAskedForDuringTheDialogIsDropped()
    {
        SettingsActionsInputs inputs = exportInputs();
        SettingsActions *running = nullptr;
        inputs.chooseExportFolder = [&](const QString &, const QString &name) -> std::optional<QString> {
            m_proposed << name;
            running->handleSettingsAction(SettingsMessageKind::exportData, std::nullopt);
            return m_chosen;
        };
        SettingsActions actions(inputs);
        running = &actions;
        actions.exportData();
        QCOMPARE(m_proposed.size(), 1);
        QCOMPARE(m_revealed, QStringList{m_chosen});
        // and the next one runs again.
        actions.exportData();
        QCOMPARE(m_proposed.size(), 2);
    }

    // Only a folder that an export of ours wrote is replaced: it carries the marker every export
    // writes. A user's folder that happens to hold only files with the export's names is not.
    void replacesOnlyAnEarlierExport_data()
    {
        QTest::addColumn<QStringList>("present"); // relative paths; a trailing "/" is a folder
        QTest::addColumn<bool>("replaced");
        const QString marker = SettingsActions::exportMarkerName();
        QTest::newRow("earlier export")
            << QStringList{marker, "sessions.csv", "todos.csv", "screen-time.csv", "notes.md"} << true;
        QTest::newRow("part of an earlier export") << QStringList{marker, "sessions.csv"} << true;
        QTest::newRow("notes of the user's") << QStringList{"notes.md"} << false;
        QTest::newRow("export names without the marker")
            << QStringList{"sessions.csv", "todos.csv", "screen-time.csv", "notes.md"} << false;
        QTest::newRow("marker of other content") << QStringList{marker + "=other", "notes.md"} << false;
        QTest::newRow("empty folder") << QStringList{} << false;
        QTest::newRow("folder of the user's") << QStringList{marker, "thesis.odt", "notes.md"} << false;
        QTest::newRow("hidden file") << QStringList{marker, "sessions.csv", ".directory"} << false;
        QTest::newRow("folder under an export name") << QStringList{marker, "todos.csv/", "todos.csv/keep"} << false;
    }
    void replacesOnlyAnEarlierExport()
    {
        QFETCH(QStringList, present);
        QFETCH(bool, replaced);
        QDir().mkpath(m_chosen);
        for (const QString &entry : present)
            makeEntry(m_chosen, entry);
        const auto before = snapshot(m_chosen);
        SettingsActions(exportInputs()).exportData();
        if (replaced) {
            QCOMPARE(m_errors, QStringList());
            QCOMPARE(QDir(m_chosen).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                     (QStringList{SettingsActions::exportMarkerName(), "notes.md", "screen-time.csv", "sessions.csv",
                                  "todos.csv"}));
            QCOMPARE(readFile(m_chosen + "/notes.md"), QByteArray());
            QVERIFY(readFile(m_chosen + "/sessions.csv").startsWith("\"name\""));
        } else {
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors.first().contains("Nuvek Export"), qPrintable(m_errors.first()));
            QCOMPARE(m_revealed, QStringList());
            QCOMPARE(snapshot(m_chosen), before);
        }
    }

    void refusesAFileOrALink_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("file") << false;
        QTest::newRow("link to an earlier export") << true;
    }
    void refusesAFileOrALink()
    {
        QFETCH(bool, link);
        if (link) {
            const QString target = m_dir->filePath("elsewhere");
            writeFile(target + "/sessions.csv", "earlier");
            makeEntry(target, SettingsActions::exportMarkerName());
            QVERIFY(QFile::link(target, m_chosen));
        } else {
            writeFile(m_chosen, "a document");
        }
        SettingsActions(exportInputs()).exportData();
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_revealed, QStringList());
        if (link) {
            QVERIFY(QFileInfo(m_chosen).isSymLink());
            QCOMPARE(readFile(m_dir->filePath("elsewhere/sessions.csv")), QByteArray("earlier"));
            QCOMPARE(QDir(m_dir->filePath("elsewhere")).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{SettingsActions::exportMarkerName(), "sessions.csv"}));
        } else {
            QCOMPARE(readFile(m_chosen), QByteArray("a document"));
        }
    }

    void aFailingStepShowsItsErrorAndStops()
    {
        // The CSV export writes its first file and then fails.
        SettingsActionsInputs inputs = exportInputs();
        inputs.exportCSV = [](const QString &folder) -> StoreStatus {
            writeFile(folder + "/sessions.csv", "x");
            return StoreError{StoreError::Code::fileWrite, QStringLiteral("Could not write todos.csv: No space left")};
        };
        SettingsActions(inputs).exportData();
        QCOMPARE(m_errors, QStringList{"Could not write todos.csv: No space left"});
        QCOMPARE(QDir(m_chosen).entryList(QDir::Files), QStringList{"sessions.csv"}); // no notes.md
        QCOMPARE(m_revealed, QStringList());

        // A folder that cannot be made.
        m_errors.clear();
        writeFile(m_dir->filePath("plain file"), "x");
        m_chosen = m_dir->filePath("plain file/Nuvek Export");
        SettingsActions(exportInputs()).exportData();
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains("Could not create the folder"));
        QCOMPARE(m_revealed, QStringList());
    }

    // The dialog opens in the folder that holds the last export, however the user got there,
    // and proposes the dated name again.
    void theNextExportIsProposedBesideTheLastOne()
    {
        m_clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        SettingsActions actions(exportInputs());
        m_chosen = m_dir->filePath("elsewhere/Nuvek Export 2026-03-02");
        actions.exportData();
        m_chosen = m_dir->filePath("elsewhere/Nuvek Export 2026-03-02"); // again, the same day
        actions.exportData();
        QCOMPARE(m_errors, QStringList());
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir())
            documents = QDir::homePath();
        QCOMPARE(m_folders, (QStringList{documents, m_dir->filePath("elsewhere")}));
        QCOMPARE(m_proposed, (QStringList{"Nuvek Export 2026-03-02", "Nuvek Export 2026-03-02"}));
        QCOMPARE(m_revealed.size(), 2);
    }

    // The save dialog on the second export of a day: the folder that holds the first, the dated
    // name typed in. Return takes what is typed, a folder's name too (the export then refuses
    // it); the dialog asks nothing of its own. Only a way into a folder opens it.
    void exportDialog_data()
    {
        QTest::addColumn<QString>("typed"); // empty: the proposed name as it is
        QTest::addColumn<bool>("taken");
        QTest::newRow("the earlier export's name") << QString() << true;
        QTest::newRow("a new name") << "Export for Ana" << true;
        QTest::newRow("an existing file") << "plain.txt" << true;
        QTest::newRow("a folder of the user's") << "Mine" << true;
        QTest::newRow("a folder of the user's by its path") << "{dir}/Mine" << true;
        QTest::newRow("a way into a folder of the user's opens it") << "Mine/" << false;
    }
    void exportDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        typed.replace(QStringLiteral("{dir}"), m_dir->path());
        const QString name = QStringLiteral("Nuvek Export 2026-03-02");
        m_chosen = m_dir->filePath(name);
        SettingsActions(exportInputs()).exportData();
        QVERIFY(SettingsActions::isEarlierExport(m_chosen));
        writeFile(m_dir->filePath("plain.txt"), "a document");
        writeFile(m_dir->filePath("Mine/thesis.odt"), "a thesis");

        ExportDialog dialog(m_dir->path(), name);
        dialog.resize(760, 460);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        QCOMPARE(edit->text(), name);
        QCOMPARE(dialog.directory().absolutePath(), m_dir->path());
        if (typed.isEmpty()) {
            QTest::qWait(300); // the folder's listing
            // Saving over the earlier export is what the button does.
            QTRY_COMPARE(dialog.acceptButton()->text(), QStringLiteral("&Save"));
            saveScreenshot(&dialog, QStringLiteral("export-dialog-second-export"), 1);
        } else {
            edit->setText(typed);
            QTest::qWait(300);
            // The button says what Return does.
            QTRY_COMPARE(dialog.acceptButton()->text(), taken ? QStringLiteral("&Save") : QStringLiteral("&Open"));
        }

        // A question the dialog might ask would be answered and counted.
        int questions = 0;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&questions] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++questions;
                box->accept();
            }
        });
        answer.start(20);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(questions, 0);
        const QString path = QDir::cleanPath(QDir(m_dir->path()).absoluteFilePath(typed.isEmpty() ? name : typed));
        if (taken) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(QFileInfo(dialog.chosen()).absoluteFilePath(), path);
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.chosen(), QString());
            QCOMPARE(dialog.directory().absolutePath(), path);
        }
    }

    // A folder of the user's under the proposed name, in the folder the dialog opens in: Return
    // on the proposed name ends in the export's refusal, and nothing is written into the folder.
    // (The dialog once opened the folder instead, proposing the same name inside it; the second
    // Return wrote the export there.)
    void theRealDialogLeavesAFolderOfTheUsersAlone()
    {
        m_clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        const QString name = QStringLiteral("Nuvek Export 2026-03-02");
        const QString mine = m_dir->filePath(name);
        writeFile(mine + "/notes.md", "my own notes");
        const auto before = snapshot(m_dir->path());

        SettingsActionsInputs inputs = exportInputs();
        inputs.chooseExportFolder = [this](const QString &, const QString &proposed) {
            return chooseExportFolderWithDialog(m_dir->path(), proposed);
        };
        // Presses Return in the dialog as a user would, again while it stays open; gives up
        // after three presses.
        int returns = 0;
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&returns] {
            auto *dialog = qobject_cast<ExportDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (++returns > 3) {
                dialog->reject();
                return;
            }
            QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        });
        user.start(300);
        SettingsActions(inputs).exportData();
        QCOMPARE(returns, 1);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().startsWith("“" + name + "” already exists"), qPrintable(m_errors.first()));
        QCOMPARE(m_revealed, QStringList());
        QCOMPARE(snapshot(m_dir->path()), before);
    }

private:
    // Makes `entry` in `folder`: a file holding "earlier <entry>", a folder for a trailing "/",
    // the export marker for its name, and for "<marker>=<text>" a marker holding that text.
    static void makeEntry(const QString &folder, const QString &entry)
    {
        const QString marker = SettingsActions::exportMarkerName();
        if (entry.endsWith('/'))
            QDir().mkpath(folder + "/" + entry);
        else if (entry == marker)
            writeFile(folder + "/" + marker, SettingsActions::exportMarkerContent());
        else if (entry.startsWith(marker + "="))
            writeFile(folder + "/" + marker, entry.mid(marker.size() + 1).toUtf8());
        else
            writeFile(folder + "/" + entry, "earlier " + entry.toUtf8());
    }

    // Every part present, each call recorded.
    SettingsActionsInputs recordingInputs()
    {
        SettingsActionsInputs inputs = exportInputs();
        const auto record = [this](const QString &call) { return [this, call] { m_calls << call; }; };
        inputs.startTour = record("tour");
        inputs.clearActivity = [this] {
            m_calls << "clearActivity";
            return m_store->clearActivity();
        };
        inputs.checkForUpdates = record("checkForUpdates");
        inputs.showFeedback = record("feedback");
        inputs.closeSignInTab = record("closeSignInTab");
        inputs.dictation.removeModel = record("removeModel");
        inputs.dictation.clearHistory = record("clearHistory");
        inputs.dictation.deleteEntry = [this](const QUuid &id) {
            m_calls << "deleteEntry " + id.toString(QUuid::WithoutBraces).toUpper();
        };
        inputs.dictation.pasteAgain = [this](const QUuid &id) {
            m_calls << "pasteAgain " + id.toString(QUuid::WithoutBraces).toUpper();
        };
        return inputs;
    }

    // The store and the desktop only.
    SettingsActionsInputs exportInputs()
    {
        SettingsActionsInputs inputs;
        inputs.clock = &m_clock;
        inputs.exportCSV = [this](const QString &folder) { return m_store->exportCSV(folder); };
        inputs.chooseExportFolder = [this](const QString &folder, const QString &name) -> std::optional<QString> {
            m_folders << folder;
            m_proposed << name;
            if (m_chosen.isEmpty())
                return std::nullopt;
            return m_chosen;
        };
        inputs.showError = [this](const QString &message) { m_errors << message; };
        inputs.reveal = [this](const QString &folder) { m_revealed << folder; };
        return inputs;
    }

    ManualClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStore> m_store;
    QString m_chosen;
    QStringList m_proposed, m_folders, m_errors, m_revealed, m_calls;
};

QTEST_MAIN(SettingsActionsTest)
#include "SettingsActionsTest.moc"
