#pragma once

#include <QFileDialog>

class QAbstractButton;

#include <optional>

// The save dialog of the data export. It opens in `folder` with `name` typed in, asks no
// question of its own about a name that exists (the export's own check answers that, in one
// alert), and takes the name of an earlier export as the choice, where a save dialog would open
// that folder instead. Any other existing folder opens as usual. Qt's own dialog on every
// desktop, so that all of this holds everywhere.
class ExportDialog : public QFileDialog
{
    Q_OBJECT
public:
    ExportDialog(const QString &folder, const QString &name, QWidget *parent = nullptr);

    // The path chosen; empty until the dialog was accepted.
    QString chosen() const { return m_chosen; }

    // The button that accepts: "Save", also for the name of an earlier export (Qt's dialog
    // would offer to open that folder).
    QAbstractButton *acceptButton() const;

public Q_SLOTS:
    void accept() override;

private:
    void labelAccept();

    QString m_chosen;
    bool m_labelQueued = false;
};

// Runs the dialog modally: the path chosen, or none when the user cancelled.
std::optional<QString> chooseExportFolderWithDialog(const QString &folder, const QString &name);
