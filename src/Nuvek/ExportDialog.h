#pragma once

#include "Nuvek/SettingsActions.h"

#include <QFileDialog>

class QAbstractButton;
class QLineEdit;

#include <optional>

// The save dialog of the data export. It opens in `folder` with `name` typed in and asks no
// question of its own about a name that exists: the export's own check answers that, in one
// alert. A typed name of an existing folder is the choice, where a save dialog would open that
// folder instead (and a second Save would put the export inside it); so is an earlier export
// picked in the listing. A folder picked in the listing while another name is typed, and a
// typed name that is a way to a folder (".", "..", a name ending in "/", "~"), open it as
// usual, an earlier export too (the export refuses to be saved in there); after a typed way
// `name` is typed in again, ready to be saved in the folder opened. A way to a folder that is
// not there is no name, and a name is taken only in a folder that is there ("Nope/x" would
// make Nope): the dialog says so and stays. Qt's own dialog on every desktop, so that all of
// this holds everywhere.
class ExportDialog : public QFileDialog
{
    Q_OBJECT
public:
    ExportDialog(const QString &folder, const QString &name, QWidget *parent = nullptr);

    // The path chosen and the folder shown then; empty until the dialog was accepted.
    QString chosen() const { return m_chosen; }
    QString shownFolder() const { return m_shown; }

    // The button that accepts: "Save", also for a folder that is the choice (Qt's dialog would
    // offer to open it).
    QAbstractButton *acceptButton() const;

public Q_SLOTS:
    void accept() override;

private:
    void labelAccept();
    QLineEdit *nameEdit() const; // the dialog's name field (Qt's own)
    QString typedName() const;
    // The one path chosen when it is a folder that accepting takes as the choice; else empty.
    QString chosenFolder() const;

    const QString m_name;
    QString m_chosen;
    QString m_shown;
    bool m_labelQueued = false;
};

// Runs the dialog modally: the path chosen and the folder shown then, or none when the user
// cancelled.
std::optional<ExportChoice> chooseExportFolderWithDialog(const QString &folder, const QString &name);
