#pragma once

#include "Nuvek/SettingsMessageKind.h"
#include "SessionStore/StoreError.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Clock;

// What the dictation controller offers the settings actions. All empty while there is no
// dictation controller, which makes the dictation actions do nothing.
struct DictationActions
{
    std::function<void()> removeModel;
    std::function<void(const QUuid &entry)> deleteEntry;
    std::function<void()> clearHistory;
    std::function<void(const QUuid &entry)> pasteAgain;
};

// What the export's folder dialog gives back when the user confirms.
struct ExportChoice
{
    QString path;        // where the export is to go
    QString shownFolder; // the folder the dialog showed then; empty: the one that holds `path`
};

// What the settings actions work with. Empty closures stand for parts the application does not
// have (yet); the action that needs one then does nothing.
struct SettingsActionsInputs
{
    Clock *clock = nullptr; // for the date in the export's name
    // The local store: writes its three CSV files into a folder / deletes the screen-time history.
    std::function<StoreStatus(const QString &folder)> exportCSV;
    std::function<StoreStatus()> clearActivity;
    std::function<void()> startTour;
    std::function<void()> showFeedback;
    std::function<void()> checkForUpdates; // empty: no updater (no update feed in this build)
    std::function<QString()> notesText;    // the scratchpad's export text; empty: "notes.md" stays empty
    // The scratchpad's file is still being read (its key is awaited from the keyring): its text
    // is not known yet, so nothing is exported.
    std::function<bool()> notesPending;
    DictationActions dictation;
    // Closes the browser tabs of a sign-in that the settings instance finished; the tabs are
    // found by this program's own client identifier, never by anything the message carries.
    std::function<void()> closeSignInTab;
    // Runs the call-controls guide for the browser a bundle identifier names (the settings
    // window's browser row asks for it: the guide needs the browser bridge, which only the notch
    // instance holds). Identifiers of other browsers do nothing.
    std::function<void(const QString &bundleId)> setUpCallControls;

    // Brings the application forward before the save dialog (may be empty).
    std::function<void()> activate;
    // The desktop, replaceable so tests need no modal window. Empty ones get the defaults:
    // ask for the export folder with a save dialog (ExportDialog.h) open in `folder` and
    // proposing `name` (none when cancelled),
    std::function<std::optional<ExportChoice>(const QString &folder, const QString &name)> chooseExportFolder;
    // show an error in a modal alert,
    std::function<void(const QString &message)> showError;
    // show the folder in the file manager (SettingsActions::revealFolder(), with a note that
    // names the folder where it cannot).
    std::function<void(const QString &folder)> reveal;
};

// What the notch instance does for the settings window: the actions it asks for in the hand-off
// file, and the data export.
class SettingsActions : public QObject
{
    Q_OBJECT
public:
    explicit SettingsActions(SettingsActionsInputs inputs, QObject *parent = nullptr);

    // Performs one action from the hand-off file. Reports nothing: a failure, a missing part or
    // a bad argument ends silently. Kinds that are not actions do nothing.
    void handleSettingsAction(SettingsMessageKind kind, const std::optional<QString> &argument);

    // Asks for a folder and writes the export into it: "sessions.csv", "todos.csv",
    // "screen-time.csv" and "notes.md", and first the small marker file that tells an export
    // of ours (exportMarkerName()). A folder that is there already is replaced only when it is
    // an earlier export (isEarlierExport()); anything else is refused with an error and nothing
    // is written; nor is an export written inside a folder that holds the marker, wherever the
    // links on the way lead and whatever else that folder now holds. Errors are shown in one
    // alert; what was written stays.
    // The dialog opens where the last one of this run ended: in the folder that holds the
    // export written there, or, when nothing was written, in the folder the dialog showed; the
    // nearest folder above that exists and is no export nor inside one; at first in the
    // documents folder, else the home folder. It proposes exportFolderName(). An export asked
    // for while one runs (its dialog open) is dropped.
    void exportData();

    // "Nuvek Export YYYY-MM-DD", the date of `now` in UTC.
    static QString exportFolderName(const QDateTime &now);
    // The entry identifier of a dictation action: a UUID in its standard 36-character form.
    static std::optional<QUuid> entryIdentifier(const std::optional<QString> &argument);
    // The files of an export.
    static QStringList exportFileNames();
    // The marker file every export writes first, and what it holds.
    static QString exportMarkerName();
    static QByteArray exportMarkerContent();
    // Whether `folder` is a folder (not a link to one) that an export of ours wrote: it holds
    // the marker and nothing else but export files, all plain files. Exports written before
    // the marker existed are not recognised.
    static bool isEarlierExport(const QString &folder);

    // Shows `folder` in the file manager (org.freedesktop.FileManager1 ShowItems), else opens it
    // with `xdg-open`, whose output goes nowhere. When neither shows it (no file manager answers,
    // `xdg-open` fails or is missing), `unshown` is called with the folder. Waits for nothing:
    // both answers come through the event loop.
    static void revealFolder(const QString &folder, std::function<void(const QString &folder)> unshown);

private:
    std::optional<QString> clearEarlierExport(const QString &folder) const;
    QString exportStartFolder() const;

    SettingsActionsInputs m_inputs;
    bool m_exporting = false;
    QString m_lastFolder; // where the last dialog of this run ended (see exportData())
};
