#include "Nuvek/ExportDialog.h"
#include "Nuvek/SettingsActions.h"
#include "SessionStore/LocalStore.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"
#include "Support/UnreadableFile.h"

#include <QDir>
#include <QDirIterator>
#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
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

// A file manager on the session bus that shows what it is asked to.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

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
        m_made.clear();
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
        QTest::newRow("callControls") << K::callControls << std::optional<QString>("com.brave.Browser")
                                      << QStringList{"callControls com.brave.Browser"};
        QTest::newRow("callControls without a browser") << K::callControls << none << QStringList{};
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

    // Each action is a debug line: a normal run prints none.
    void logsActionsForDebuggingOnly()
    {
        static QList<QPair<QtMsgType, QString>> logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) { logged << qMakePair(type, text); });
        SettingsActions(exportInputs()).handleSettingsAction(SettingsMessageKind::tour, std::nullopt);
        QLoggingCategory::setFilterRules(QStringLiteral("app.nuvek.actions.debug=true"));
        SettingsActions(exportInputs()).handleSettingsAction(SettingsMessageKind::tour, std::nullopt);
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QCOMPARE(logged, (QList<QPair<QtMsgType, QString>>{{QtDebugMsg, "settings action tour"}}));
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

    // While the scratchpad waits for its key its notes are not known: nothing is asked or
    // written, and the alert says why; once read, the export goes ahead.
    void waitsForTheScratchpadsNotes()
    {
        SettingsActionsInputs inputs = exportInputs();
        bool pending = true;
        inputs.notesPending = [&pending] { return pending; };
        inputs.notesText = [] { return QStringLiteral("Plans"); };
        SettingsActions actions(inputs);
        actions.exportData();
        QCOMPARE(m_proposed, QStringList());
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors.first().contains(QStringLiteral("waiting for your keyring")));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        pending = false;
        actions.exportData();
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(readFile(QDir(m_chosen).filePath("notes.md")), QByteArray("Plans"));
    }

    // The save dialog runs a nested event loop, where the next hand-off action can arrive.
    void anExportAskedForDuringTheDialogIsDropped()
    {
        SettingsActionsInputs inputs = exportInputs();
        SettingsActions *running = nullptr;
        inputs.chooseExportFolder = [&](const QString &, const QString &name) -> std::optional<ExportChoice> {
            m_proposed << name;
            running->handleSettingsAction(SettingsMessageKind::exportData, std::nullopt);
            return ExportChoice{m_chosen, {}};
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
    // writes. A user's folder that happens to hold only files with the export's names is not. A
    // refusal says what is there.
    void replacesOnlyAnEarlierExport_data()
    {
        QTest::addColumn<QStringList>("present"); // relative paths; a trailing "/" is a folder
        QTest::addColumn<QString>("refusal");     // the alert's text up to its comma, "" for replaced
        const QString marker = SettingsActions::exportMarkerName();
        const QString notOurs = QStringLiteral("“Nuvek Export” already exists and is not an earlier export");
        const QString changed = QStringLiteral("“Nuvek Export” is an earlier export that now holds files Nuvek did "
                                               "not write");
        QTest::newRow("earlier export")
            << QStringList{marker, "sessions.csv", "todos.csv", "screen-time.csv", "notes.md"} << QString();
        QTest::newRow("part of an earlier export") << QStringList{marker, "sessions.csv"} << QString();
        QTest::newRow("notes of the user's") << QStringList{"notes.md"} << notOurs;
        QTest::newRow("export names without the marker")
            << QStringList{"sessions.csv", "todos.csv", "screen-time.csv", "notes.md"} << notOurs;
        QTest::newRow("marker of other content") << QStringList{marker + "=other", "notes.md"} << notOurs;
        QTest::newRow("empty folder") << QStringList{} << notOurs;
        QTest::newRow("earlier export holding a file of the user's")
            << QStringList{marker, "thesis.odt", "notes.md"} << changed;
        QTest::newRow("hidden file") << QStringList{marker, "sessions.csv", ".directory"} << changed;
        QTest::newRow("folder under an export name") << QStringList{marker, "todos.csv/", "todos.csv/keep"} << changed;
        QTest::newRow("folder made in an earlier export") << QStringList{marker, "notes.md", "New Folder/"} << changed;
    }
    void replacesOnlyAnEarlierExport()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, refusal);
        QDir().mkpath(m_chosen);
        for (const QString &entry : present)
            makeEntry(m_chosen, entry);
        const auto before = snapshot(m_chosen);
        SettingsActions(exportInputs()).exportData();
        if (refusal.isEmpty()) {
            QCOMPARE(m_errors, QStringList());
            QCOMPARE(QDir(m_chosen).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                     (QStringList{SettingsActions::exportMarkerName(), "notes.md", "screen-time.csv", "sessions.csv",
                                  "todos.csv"}));
            QCOMPARE(readFile(m_chosen + "/notes.md"), QByteArray());
            QVERIFY(readFile(m_chosen + "/sessions.csv").startsWith("\"name\""));
        } else {
            QCOMPARE(m_errors, QStringList{refusal + ", so it was left as it is. Choose another name for the export."});
            QCOMPARE(m_revealed, QStringList());
            QCOMPARE(snapshot(m_chosen), before);
        }
    }

    // An earlier export with a file that cannot be read through is left whole, and says which.
    void anEarlierExportThatCannotBeReadStays()
    {
        for (const QString &entry : {SettingsActions::exportMarkerName(), QStringLiteral("sessions.csv")})
            makeEntry(m_chosen, entry);
        QVERIFY(UnreadableFile::make(m_chosen + "/notes.md", UnreadableFile::Way::noPermission));
        const QStringList before = UnreadableFile::snapshot(m_chosen);
        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        SettingsActions(exportInputs()).exportData();
        QCOMPARE(m_errors, QStringList{"“notes.md” in the earlier export “Nuvek Export” cannot be read ("
                                       + UnreadableFile::reason(UnreadableFile::Way::noPermission)
                                       + "), so the export was left as it is. Choose another name for the export."});
        QCOMPARE(m_revealed, QStringList());
        QCOMPARE(UnreadableFile::snapshot(m_chosen), before);
    }

    // A file or a link at the chosen path is never replaced, also not a link to an earlier export.
    void refusesAFileOrALink_data()
    {
        QTest::addColumn<QString>("target");  // where the link leads, relative to the folder; "" for a file
        QTest::addColumn<QString>("refusal"); // the alert's text up to its comma; {dir} is the folder
        QTest::newRow("file") << QString() << "“Nuvek Export” already exists and is not an earlier export";
        QTest::newRow("link to an earlier export beside it")
            << "Exp1" << "“Nuvek Export” is a link to the earlier export “Exp1”";
        QTest::newRow("link to an earlier export elsewhere")
            << "Old/Exp1" << "“Nuvek Export” is a link to the earlier export “{dir}/Old/Exp1”";
        QTest::newRow("link to a link to an earlier export")
            << "Via" << "“Nuvek Export” is a link to the earlier export “Exp1”";
        QTest::newRow("link to a folder of the user's")
            << "Work" << "“Nuvek Export” already exists and is not an earlier export";
        QTest::newRow("link that leads nowhere")
            << "Gone" << "“Nuvek Export” already exists and is not an earlier export";
    }
    void refusesAFileOrALink()
    {
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        const QString marker = SettingsActions::exportMarkerName();
        for (const QString &entry : QStringList{"Exp1/sessions.csv", "Exp1/" + marker, "Old/Exp1/sessions.csv",
                                                "Old/Exp1/" + marker, "Via -> Exp1", "Work/thesis.odt"})
            makeEntry(m_dir->path(), entry);
        if (target.isEmpty())
            writeFile(m_chosen, "a document");
        else
            QVERIFY(QFile::link(m_dir->filePath(target), m_chosen));
        const auto before = snapshot(m_dir->path());
        SettingsActions(exportInputs()).exportData();
        QCOMPARE(m_errors, QStringList{refusal.replace("{dir}", QFileInfo(m_dir->path()).canonicalFilePath()) +
                                       ", so it was left as it is. Choose another name for the export."});
        QCOMPARE(m_revealed, QStringList());
        QCOMPARE(snapshot(m_dir->path()), before);
        QCOMPARE(QFileInfo(m_chosen).isSymLink(), !target.isEmpty());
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

    // Where the export goes and where the next dialog opens, whatever the dialog returned: the
    // folder that holds the choice, also after a refusal, but never an export.
    void theNextDialogOpensWhereTheLastEnded_data()
    {
        QTest::addColumn<QStringList>("present"); // as for makeEntry(), relative to the folder
        QTest::addColumn<QString>("chosen");      // relative to the folder
        QTest::addColumn<QString>("written");     // the export written, "" for none
        QTest::addColumn<QString>("error");       // the start of the error shown, "" for none
        QTest::addColumn<QString>("next");        // where the next dialog opens
        const QString marker = "/" + SettingsActions::exportMarkerName();
        QTest::newRow("a way into a new folder") << QStringList{} << "Fresh Export/" << "Fresh Export" << ""
                                                 << ".";
        QTest::newRow("a folder of the user's, refused")
            << QStringList{"Work/Mine/thesis.odt"} << "Work/Mine" << "" << "“Mine” already exists" << "Work";
        QTest::newRow("inside an earlier export")
            << QStringList{"Old" + marker, "Old/notes.md"} << "Old/Nuvek Export" << "" << "“Old” is an earlier export"
            << ".";
        QTest::newRow("below a new folder inside an earlier export")
            << QStringList{"Old" + marker} << "Old/New/Nuvek Export" << "" << "“Old” is an earlier export" << ".";
        QTest::newRow("in a folder that is not there yet") << QStringList{} << "New/Nuvek Export"
                                                           << "New/Nuvek Export" << "" << "New";
        // Ways into an earlier export that its own path does not show.
        QTest::newRow("through a link to a folder inside an earlier export")
            << QStringList{"Old" + marker, "Old/Sub/", "Inner -> Old/Sub"} << "Inner/Nuvek Export" << ""
            << "“Old” is an earlier export" << ".";
        QTest::newRow("through a link to a link to an earlier export, walked up and down")
            << QStringList{"Old" + marker, "Link -> Old", "Via -> Link"} << "Via/Work/../Nuvek Export" << ""
            << "“Old” is an earlier export" << ".";
        QTest::newRow("below folders made inside an earlier export")
            << QStringList{"Old" + marker, "Old/notes.md", "Old/a/b/"} << "Old/a/b/Nuvek Export" << ""
            << "“Old” is an earlier export" << ".";
    }
    void theNextDialogOpensWhereTheLastEnded()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, error);
        QFETCH(QString, next);
        for (const QString &entry : present)
            makeEntry(m_dir->path(), entry);
        const auto before = snapshot(m_dir->path());
        SettingsActions actions(exportInputs());
        m_chosen = m_dir->filePath(chosen);
        actions.exportData();
        if (error.isEmpty()) {
            QCOMPARE(m_errors, QStringList());
        } else {
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors.first().startsWith(error), qPrintable(m_errors.first()));
        }
        if (written.isEmpty()) {
            QCOMPARE(snapshot(m_dir->path()), before);
        } else {
            QVERIFY(SettingsActions::isEarlierExport(m_dir->filePath(written)));
            QCOMPARE(m_revealed, QStringList{m_dir->filePath(written)});
        }
        m_chosen.clear();
        actions.exportData();
        QCOMPARE(m_folders.size(), 2);
        QCOMPARE(m_folders.last(), QDir::cleanPath(m_dir->filePath(next)));
    }

    // The real dialog, driven as a user would (see runDialog()): what it shows before each step,
    // what it says, and where the export goes.
    void theDialogOpensFoldersButNeverAnExportInAnother_data()
    {
        QTest::addColumn<QStringList>("present"); // as for makeEntry(), relative to the folder
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shown");   // "<folder> | <name typed>" before each step
        QTest::addColumn<QString>("warning");     // the dialog's own, "" for none
        QTest::addColumn<QString>("error");       // the export's, "" for none
        QTest::addColumn<QString>("written");     // "" for none
        QTest::addColumn<QString>("next");        // where the next dialog opens
        const QString name = QStringLiteral("Nuvek Export 2026-03-02");
        const QString marker = "/" + SettingsActions::exportMarkerName();
        // A name for a folder to open that is not there: said so, the dialog stays.
        QTest::newRow("a way into a new folder")
            << QStringList{} << QStringList{"Fresh Export/", "cancel"}
            << QStringList{". | " + name, ". | Fresh Export/"} << "There is no folder “Fresh Export” to open" << ""
            << "" << "default";
        // The folder opens with the proposed name typed in again; Save writes the export there.
        QTest::newRow("a way into a folder, then Save")
            << QStringList{"Work/report.odt"} << QStringList{"Work/", ""}
            << QStringList{". | " + name, "Work | " + name} << "" << "" << "Work/" + name << "Work";
        QTest::newRow("a way into an earlier export, then Save")
            << QStringList{"Old" + marker, "Old/notes.md"} << QStringList{"Old/", ""}
            << QStringList{". | " + name, "Old | " + name} << "" << "“Old” is an earlier export" << "" << ".";
        QTest::newRow("a folder of the user's where the user went")
            << QStringList{"Work/Mine/thesis.odt"} << QStringList{"Work/", "Mine"}
            << QStringList{". | " + name, "Work | " + name} << "" << "“Mine” already exists" << "" << "Work";
        // Refused: the next dialog opens where the user was, not above the folder refused.
        QTest::newRow("the folder shown, by its full path")
            << QStringList{"Work/report.odt"} << QStringList{"Work/", "{dir}/Work"}
            << QStringList{". | " + name, "Work | " + name} << "" << "“Work” already exists" << "" << "Work";
        // Never into an earlier export, however the way leads there.
        QTest::newRow("through a link to an earlier export")
            << QStringList{"Old" + marker, "Old/notes.md", "Link -> Old"} << QStringList{"Link/Fresh"}
            << QStringList{". | " + name} << "" << "“Old” is an earlier export" << "" << ".";
        QTest::newRow("into a new folder made in an earlier export")
            << QStringList{"Old" + marker, "Old/notes.md"} << QStringList{"Old/", "+folder", "New Folder/", ""}
            << QStringList{". | " + name, "Old | " + name, "Old | " + name, "Old/New Folder | " + name} << ""
            << "“Old” is an earlier export" << "" << ".";
        // A name only in a folder that is there: nothing is made on the way.
        const QString nowhere = "There is no folder “%1” to save the export in";
        QTest::newRow("in a folder that is not there")
            << QStringList{} << QStringList{"Nope/x", "cancel"} << QStringList{". | " + name, ". | Nope/x"}
            << nowhere.arg("Nope") << "" << "" << "default";
        QTest::newRow("below folders that are not there")
            << QStringList{"a/"} << QStringList{"a/b/c", "cancel"} << QStringList{". | " + name, ". | a/b/c"}
            << nowhere.arg("a/b") << "" << "" << "default";
        QTest::newRow("through a link that leads nowhere, into an earlier export")
            << QStringList{"Old" + marker, "Gone -> Old/Gone"} << QStringList{"Gone/x", "cancel"}
            << QStringList{". | " + name, ". | Gone/x"} << nowhere.arg("Gone") << "" << "" << "default";
        QTest::newRow("through a link to itself")
            << QStringList{"Loop -> Loop"} << QStringList{"Loop/x", "cancel"}
            << QStringList{". | " + name, ". | Loop/x"} << nowhere.arg("Loop") << "" << "" << "default";
    }
    void theDialogOpensFoldersButNeverAnExportInAnother()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shown);
        QFETCH(QString, warning);
        QFETCH(QString, error);
        QFETCH(QString, written);
        QFETCH(QString, next);
        m_clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        for (const QString &entry : present)
            makeEntry(m_dir->path(), entry);
        const auto before = snapshot(m_dir->path());

        SettingsActionsInputs inputs = exportInputs();
        inputs.chooseExportFolder = [this](const QString &folder, const QString &proposed) {
            m_folders << folder;
            // The first dialog of a run opens in the documents folder; here in the test's.
            return chooseExportFolderWithDialog(folder.startsWith(m_dir->path()) ? folder : m_dir->path(),
                                                proposed);
        };
        SettingsActions actions(inputs);
        QStringList warnings;
        const QString shots = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QStringList trace = runDialog([&] { actions.exportData(); }, steps, &warnings, shots);
        QCOMPARE(trace, shown);
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        if (error.isEmpty()) {
            QCOMPARE(m_errors, QStringList());
        } else {
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors.first().startsWith(error), qPrintable(m_errors.first()));
        }
        // Apart from the export and the folders the user made, everything is as it was.
        QStringList expected = m_made;
        if (!written.isEmpty()) {
            QVERIFY(SettingsActions::isEarlierExport(m_dir->filePath(written)));
            QCOMPARE(m_revealed, QStringList{m_dir->filePath(written)});
            expected << written;
        }
        auto after = snapshot(m_dir->path());
        after.removeIf([&expected](QMap<QString, QByteArray>::iterator entry) {
            return std::any_of(expected.cbegin(), expected.cend(), [&entry](const QString &path) {
                return entry.key() == path || entry.key().startsWith(path + "/");
            });
        });
        QCOMPARE(after, before);

        // The next Export….
        runDialog([&] { actions.handleSettingsAction(SettingsMessageKind::exportData, std::nullopt); },
                  {"cancel"}, &warnings, shots + "-next");
        QCOMPARE(m_folders.size(), 2);
        if (next == QLatin1String("default"))
            QVERIFY(!m_folders.last().startsWith(m_dir->path()));
        else
            QCOMPARE(m_folders.last(), QDir::cleanPath(m_dir->filePath(next)));
    }

    // The file manager shows the export; where none answers, xdg-open opens it, its output going
    // nowhere; where that fails too, the user is told where the export is.
    void revealsTheExport_data()
    {
        QTest::addColumn<bool>("fileManager"); // one answers on the session bus
        QTest::addColumn<int>("xdgOpen");      // its exit code; -1: there is none
        QTest::addColumn<bool>("unshown");
        QTest::newRow("a file manager") << true << 0 << false;
        QTest::newRow("xdg-open") << false << 0 << false;
        QTest::newRow("xdg-open failing") << false << 3 << true;
        QTest::newRow("no xdg-open") << false << -1 << true;
    }
    void revealsTheExport()
    {
        QFETCH(bool, fileManager);
        QFETCH(int, xdgOpen);
        QFETCH(bool, unshown);
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("needs a session bus");
        if (bus.interface()->isServiceRegistered(service)
            || bus.interface()->activatableServiceNames().value().contains(service))
            QSKIP("a file manager serves this session bus");
        FakeFileManager manager;
        if (fileManager) {
            QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(service));
        }
        const auto unregister = qScopeGuard([&] {
            bus.unregisterService(service);
            bus.unregisterObject("/org/freedesktop/FileManager1");
        });
        const QString ran = m_dir->filePath("bin/ran");
        const auto restorePath = usePath(xdgOpen, ran);

        const QString folder = m_dir->filePath("Nuvek Export 2026-03-02");
        QDir().mkpath(folder);
        QStringList told;
        SettingsActions::revealFolder(folder, [&told](const QString &f) { told << f; });
        if (fileManager) {
            QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(folder).toString()});
        } else if (xdgOpen >= 0) {
            // It ran with the folder, standard output and error going nowhere.
            QTRY_VERIFY(QFileInfo(ran).size() > 0);
            QCOMPARE(readFile(ran), (folder + "\n/dev/null\n/dev/null\n").toUtf8());
        }
        if (unshown) {
            QTRY_COMPARE(told, QStringList{folder});
        } else {
            QTest::qWait(300); // xdg-open's end
            QCOMPARE(told, QStringList());
        }
        if (fileManager)
            QVERIFY(!QFile::exists(ran)); // xdg-open runs only where no file manager answers
    }

    // Where nothing shows the export, a note in the notch instance names its folder.
    void anUnshownExportIsNamed()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        if (!bus.isConnected() || bus.interface()->activatableServiceNames().value().contains(service))
            QSKIP("needs a session bus without a file manager");
        const auto restorePath = usePath(4, m_dir->filePath("bin/ran"));
        SettingsActionsInputs inputs = exportInputs();
        inputs.reveal = nullptr; // the desktop's
        SettingsActions(inputs).exportData();
        QMessageBox *note = nullptr;
        QTRY_VERIFY((note = findNote()));
        QVERIFY2(note->text().contains("“" + m_chosen + "”"), qPrintable(note->text()));
        QVERIFY(QTest::qWaitForWindowExposed(note));
        saveBoxScreenshot(note, QStringLiteral("export-unshown-note"));
        note->close();
        QTRY_VERIFY(!findNote());
    }

private:
    // saveScreenshot() draws on black, where a message box's text does not show.
    static void saveBoxScreenshot(QMessageBox *box, const QString &name)
    {
        if (const QString dir = qEnvironmentVariable("NUVEK_SHOTS"); !dir.isEmpty())
            box->grab().save(dir + "/" + name + ".png");
    }

    static QMessageBox *findNote()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    // PATH with a stand-in xdg-open that notes its argument and where its output goes in `ran`
    // and exits with `code`; none at all for a negative one. Restores PATH when dropped.
    QScopeGuard<std::function<void()>> usePath(int code, const QString &ran)
    {
        const QString bin = QFileInfo(ran).absolutePath();
        QDir().mkpath(bin);
        const QByteArray path = qgetenv("PATH");
        if (code >= 0) {
            writeFile(bin + "/xdg-open",
                      "#!/bin/sh\necho opening; echo opening >&2\n"
                      "printf '%s\\n%s\\n%s\\n' \"$1\" \"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\" > '"
                          + ran.toUtf8() + "'\nexit " + QByteArray::number(code) + "\n");
            QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", bin.toUtf8() + ":" + path);
        } else {
            qputenv("PATH", bin.toUtf8());
        }
        return QScopeGuard<std::function<void()>>([path] { qputenv("PATH", path); });
    }

    // Runs `exportData` (which opens the real dialog) and acts as a user in the dialog: each
    // step types its text over the name and presses Return ("" presses Return on what is
    // there, "cancel" closes the dialog, "+folder" presses "Create New Folder", noting the
    // folder made in m_made; "{dir}" stands for the test's folder). Before each step notes
    // "<folder> | <name typed>", the folder relative to the test's; answers the dialog's own
    // warnings, noting them. After the steps the dialog is closed.
    QStringList runDialog(const std::function<void()> &exportData, const QStringList &steps, QStringList *warnings,
                          const QString &shots)
    {
        QStringList trace;
        int step = 0;
        bool busy = false;
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (busy || !modal)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                *warnings << box->text().section('.', 0, 0);
                saveBoxScreenshot(box, "export-dialog-" + shots + "-warning");
                box->accept();
                return;
            }
            auto *dialog = qobject_cast<ExportDialog *>(modal);
            if (!dialog)
                return;
            if (step >= steps.size()) {
                dialog->reject();
                return;
            }
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            const QString folder = QDir(m_dir->path()).relativeFilePath(dialog->directory().absolutePath());
            trace << (folder.isEmpty() ? "." : folder) + " | " + edit->text();
            saveScreenshot(dialog, "export-dialog-" + shots + "-" + QString::number(step + 1), 1);
            const QString next = QString(steps.at(step++)).replace("{dir}", m_dir->path());
            if (next == QLatin1String("cancel")) {
                dialog->reject();
                return;
            }
            if (next == QLatin1String("+folder")) {
                const QStringList there = QDir(dialog->directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                dialog->findChild<QAbstractButton *>(QStringLiteral("newFolderButton"))->click();
                for (const QString &entry : QDir(dialog->directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    if (!there.contains(entry))
                        m_made << QDir(m_dir->path()).relativeFilePath(dialog->directory().filePath(entry));
                }
                return;
            }
            if (!next.isEmpty())
                edit->setText(next);
            // Posted: Return may open a warning, which this timer answers from its event loop.
            busy = true;
            QTimer::singleShot(0, edit, [edit, &busy] {
                busy = false;
                QTest::keyClick(edit, Qt::Key_Return);
            });
        });
        user.start(300);
        exportData();
        return trace;
    }

    // Makes `entry` in `folder`: a file holding "earlier <entry>", a folder for a trailing "/",
    // the export marker for its name (or a path ending in it), for "<marker>=<text>" a marker
    // holding that text, and for "<link> -> <target>" a link to `folder`/<target>.
    static void makeEntry(const QString &folder, const QString &entry)
    {
        const QString marker = SettingsActions::exportMarkerName();
        if (const qsizetype arrow = entry.indexOf(" -> "); arrow >= 0)
            QVERIFY(QFile::link(folder + "/" + entry.mid(arrow + 4), folder + "/" + entry.left(arrow)));
        else if (entry.endsWith('/'))
            QDir().mkpath(folder + "/" + entry);
        else if (QFileInfo(entry).fileName() == marker)
            writeFile(folder + "/" + entry, SettingsActions::exportMarkerContent());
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
        inputs.setUpCallControls = [this](const QString &browser) { m_calls << "callControls " + browser; };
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
        // The user went to the folder that holds the choice and typed its name there.
        inputs.chooseExportFolder = [this](const QString &folder, const QString &name) -> std::optional<ExportChoice> {
            m_folders << folder;
            m_proposed << name;
            if (m_chosen.isEmpty())
                return std::nullopt;
            return ExportChoice{m_chosen, {}};
        };
        inputs.showError = [this](const QString &message) { m_errors << message; };
        inputs.reveal = [this](const QString &folder) { m_revealed << folder; };
        return inputs;
    }

    ManualClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStore> m_store;
    QString m_chosen;
    QStringList m_proposed, m_folders, m_errors, m_revealed, m_calls, m_made;
};

QTEST_MAIN(SettingsActionsTest)
#include "SettingsActionsTest.moc"
