#include "Nuvek/SettingsActions.h"

#include "Nuvek/ExportDialog.h"
#include "Platform/AppPaths.h"
#include "Platform/ChildProcess.h"
#include "Platform/Clock.h"
#include "Platform/FileRead.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcActions, "app.nuvek.actions", QtInfoMsg)

namespace {

const QString notesFile = QStringLiteral("notes.md");
// Small, so telling an export costs one short read.
constexpr qint64 markerReadLimit = 256;
// Far beyond what an export holds: a larger file in one is not known readable, and stays.
constexpr qint64 exportFileBound = 256 * 1024 * 1024;

// Writes `content` to `path` atomically; an error text when that fails.
std::optional<QString> writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return std::nullopt;
    return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
}

void showAlert(const QString &message)
{
    QMessageBox::warning(nullptr, QLatin1String(AppPaths::bundleName), message);
}

// Where the file manager could not be shown, the user still learns where the export went. Not
// modal: it comes after the export, from the event loop.
void showExportPlace(const QString &folder)
{
    auto *box = new QMessageBox(QMessageBox::Information, QLatin1String(AppPaths::bundleName),
                                QStringLiteral("The export was saved in the folder “%1”. No file manager could "
                                               "be opened to show it.")
                                    .arg(QDir::toNativeSeparators(folder)));
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// Opens `folder` with xdg-open, which gets nothing of ours and writes nowhere. Started as our
// child rather than detached (ChildProcess::openUrl) so that its exit tells whether it worked.
// The process is not owned: it may run on (some desktops' xdg-open waits for the program it
// starts) and is left running when we quit.
void openWithXdgOpen(const QString &folder, const std::function<void(const QString &)> &unshown)
{
    auto *opener = new QProcess;
    ChildProcess::prepare(*opener, ChildProcess::Streams::discarded);
    const auto done = [opener, folder, unshown](bool shown) {
        opener->deleteLater();
        if (!shown && unshown)
            unshown(folder);
    };
    QObject::connect(opener, &QProcess::finished, opener, [done](int code, QProcess::ExitStatus status) {
        done(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(false);
    });
    opener->start(QStringLiteral("xdg-open"), {folder});
}

// `folder` (absolute) and the folders above it, nearest first.
QStringList foldersUpFrom(QString folder)
{
    QStringList result;
    while (!folder.isEmpty() && result.value(result.size() - 1) != folder) {
        result << folder;
        folder = QFileInfo(folder).absolutePath();
    }
    return result;
}

// Whether `folder` holds the marker of an export of ours, whatever else it holds now.
bool holdsExportMarker(const QString &folder)
{
    const QFileInfo info(QDir(folder).filePath(SettingsActions::exportMarkerName()));
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile marker(info.filePath());
    return marker.open(QIODevice::ReadOnly) && marker.read(markerReadLimit) == SettingsActions::exportMarkerContent();
}

// Where `path` (absolute, clean) leads: its nearest part that exists with every link resolved,
// and the rest as written. What is then made there is made where this says.
QString resolvedPath(const QString &path)
{
    for (const QString &above : foldersUpFrom(path)) {
        const QString canonical = QFileInfo(above).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(QDir(canonical).filePath(QDir(above).relativeFilePath(path)));
    }
    return path;
}

// The export that `folder` (absolute, clean) is or lies inside, once links are resolved.
std::optional<QString> exportAround(const QString &folder)
{
    for (const QString &above : foldersUpFrom(resolvedPath(folder))) {
        if (holdsExportMarker(above))
            return above;
    }
    return std::nullopt;
}

// What the entry `info` at a chosen path is, when it is not an earlier export to replace: said
// as what it is where the user would otherwise think it one (a link to an export, an export
// something else was put in).
QString refusalOfExisting(const QFileInfo &info)
{
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty() && QFileInfo(target).isDir() && holdsExportMarker(target)) {
            // By its name beside the link, else by where it is.
            const QFileInfo earlier(target);
            const bool beside = earlier.absolutePath() == QFileInfo(info.absolutePath()).canonicalFilePath();
            return QStringLiteral("“%1” is a link to the earlier export “%2”")
                .arg(info.fileName(), beside ? earlier.fileName() : QDir::toNativeSeparators(target));
        }
    } else if (info.isDir() && holdsExportMarker(info.filePath())) {
        return QStringLiteral("“%1” is an earlier export that now holds files %2 did not write")
            .arg(info.fileName(), QLatin1String(AppPaths::bundleName));
    }
    return QStringLiteral("“%1” already exists and is not an earlier export").arg(info.fileName());
}

}

SettingsActions::SettingsActions(SettingsActionsInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.clock);
    if (!m_inputs.chooseExportFolder)
        m_inputs.chooseExportFolder = chooseExportFolderWithDialog;
    if (!m_inputs.showError)
        m_inputs.showError = showAlert;
    if (!m_inputs.reveal)
        m_inputs.reveal = [](const QString &folder) { revealFolder(folder, showExportPlace); };
}

void SettingsActions::handleSettingsAction(SettingsMessageKind kind, const std::optional<QString> &argument)
{
    qCDebug(lcActions, "settings action %s", qUtf8Printable(rawValue(kind)));
    const auto call = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    const auto callWithEntry = [&argument](const std::function<void(const QUuid &)> &f) {
        const auto entry = entryIdentifier(argument);
        if (f && entry)
            f(*entry);
    };
    switch (kind) {
    case SettingsMessageKind::tour:
        call(m_inputs.startTour);
        break;
    case SettingsMessageKind::exportData:
        exportData();
        break;
    case SettingsMessageKind::deleteScreenTime:
        if (m_inputs.clearActivity) {
            if (const auto error = m_inputs.clearActivity())
                qCWarning(lcActions) << "deleting the screen-time history failed:" << error->message;
        }
        break;
    case SettingsMessageKind::checkForUpdates:
        call(m_inputs.checkForUpdates);
        break;
    case SettingsMessageKind::feedback:
        call(m_inputs.showFeedback);
        break;
    case SettingsMessageKind::dictationRemove:
        call(m_inputs.dictation.removeModel);
        break;
    case SettingsMessageKind::dictationDelete:
        callWithEntry(m_inputs.dictation.deleteEntry);
        break;
    case SettingsMessageKind::dictationClear:
        call(m_inputs.dictation.clearHistory);
        break;
    case SettingsMessageKind::dictationPaste:
        callWithEntry(m_inputs.dictation.pasteAgain);
        break;
    case SettingsMessageKind::closeSignInTab:
        call(m_inputs.closeSignInTab);
        break;
    case SettingsMessageKind::callControls:
        if (argument && m_inputs.setUpCallControls)
            m_inputs.setUpCallControls(*argument);
        break;
    case SettingsMessageKind::show:
    case SettingsMessageKind::ready:
    case SettingsMessageKind::action:
    case SettingsMessageKind::changed:
    case SettingsMessageKind::dictation:
        break;
    }
}

void SettingsActions::exportData()
{
    // The dialogs run nested event loops, in which another "export" can arrive: one export at a
    // time.
    if (m_exporting)
        return;
    const QScopedValueRollback<bool> exporting(m_exporting, true);
    if (m_inputs.notesPending && m_inputs.notesPending()) {
        m_inputs.showError(QStringLiteral("Nothing was exported: the scratchpad is still waiting for your keyring, so its notes "
                                          "are not known yet. Unlock the keyring (answer its window), then export again."));
        return;
    }
    const QString name = exportFolderName(m_inputs.clock->now());
    if (m_inputs.activate)
        m_inputs.activate();
    const auto choice = m_inputs.chooseExportFolder(exportStartFolder(), name);
    if (!choice || choice->path.isEmpty())
        return;
    // Clean: a way into a folder ("Fresh Export/") names the folder itself. Every check and
    // every write below goes by this one path.
    const QString folder = QDir::cleanPath(QFileInfo(choice->path).absoluteFilePath());
    // The next dialog opens where this one ended: where the user was, until the export is
    // written (then beside it).
    m_lastFolder = choice->shownFolder.isEmpty() ? QFileInfo(folder).absolutePath()
                                                 : QDir::cleanPath(QFileInfo(choice->shownFolder).absoluteFilePath());
    if (const auto outer = exportAround(QFileInfo(folder).absolutePath())) {
        m_inputs.showError(QStringLiteral("“%1” is an earlier export, so nothing was written inside it. Choose "
                                          "another folder for the export.")
                               .arg(QFileInfo(*outer).fileName()));
        return;
    }
    if (const auto refusal = clearEarlierExport(folder)) {
        m_inputs.showError(*refusal);
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_inputs.showError(QStringLiteral("Could not create the folder %1.").arg(folder));
        return;
    }
    m_lastFolder = QFileInfo(folder).absolutePath();
    // The marker first: an export that fails half-way is still ours to replace.
    if (const auto error = writeWhole(QDir(folder).filePath(exportMarkerName()), exportMarkerContent())) {
        m_inputs.showError(*error);
        return;
    }
    if (m_inputs.exportCSV) {
        if (const auto error = m_inputs.exportCSV(folder)) {
            m_inputs.showError(error->message);
            return;
        }
    }
    const QByteArray text = m_inputs.notesText ? m_inputs.notesText().toUtf8() : QByteArray();
    if (const auto error = writeWhole(QDir(folder).filePath(notesFile), text)) {
        m_inputs.showError(*error);
        return;
    }
    m_inputs.reveal(folder);
}

std::optional<QString> SettingsActions::clearEarlierExport(const QString &folder) const
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    // Replacing deletes what is there, so only what an export of ours wrote may be replaced.
    if (!isEarlierExport(folder))
        return refusalOfExisting(info) + QStringLiteral(", so it was left as it is. Choose another name for the export.");
    // A file that cannot be read through is left, with all of the export: nothing is removed.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (const FileRead file = probeFile(QDir(folder).filePath(entry), exportFileBound); file.isUnread())
            return QStringLiteral("“%1” in the earlier export “%2” cannot be read (%3), so the export was left as it is. "
                                  "Choose another name for the export.")
                .arg(entry, info.fileName(), file.error);
    }
    // A file that cannot be removed is written over next.
    for (const QString &entry : entries)
        QFile::remove(QDir(folder).filePath(entry));
    return std::nullopt;
}

bool SettingsActions::isEarlierExport(const QString &folder)
{
    const QFileInfo info(folder);
    // The marker first: most folders are told apart without listing them.
    if (info.isSymLink() || !info.isDir() || !holdsExportMarker(folder))
        return false;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot);
    const QStringList allowed = exportFileNames();
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            return false;
        if (entry.fileName() != exportMarkerName() && !allowed.contains(entry.fileName()))
            return false;
    }
    return true;
}

void SettingsActions::revealFolder(const QString &folder, std::function<void(const QString &)> unshown)
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(folder).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, unshown = std::move(unshown)] {
                         watcher->deleteLater();
                         if (watcher->isError())
                             openWithXdgOpen(folder, unshown);
                     });
}

QString SettingsActions::exportStartFolder() const
{
    // Never in or inside an export: the dialog would propose to write the next one in there.
    for (const QString &folder : foldersUpFrom(m_lastFolder)) {
        if (QFileInfo(folder).isDir() && !exportAround(folder))
            return folder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString SettingsActions::exportFolderName(const QDateTime &now)
{
    return QStringLiteral("%1 Export %2").arg(QLatin1String(AppPaths::bundleName),
                                             now.toUTC().date().toString(Qt::ISODate));
}

std::optional<QUuid> SettingsActions::entryIdentifier(const std::optional<QString> &argument)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!argument || !form.match(*argument).hasMatch())
        return std::nullopt;
    return QUuid::fromString(*argument);
}

QStringList SettingsActions::exportFileNames()
{
    return {QStringLiteral("sessions.csv"), QStringLiteral("todos.csv"), QStringLiteral("screen-time.csv"),
            notesFile};
}

QString SettingsActions::exportMarkerName()
{
    return QStringLiteral(".nuvek-export");
}

QByteArray SettingsActions::exportMarkerContent()
{
    return QByteArrayLiteral("Written by the data export of Nuvek, which replaces this folder when you export again "
                             "under its name.\n");
}
