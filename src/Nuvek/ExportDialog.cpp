#include "Nuvek/ExportDialog.h"

#include "Nuvek/SettingsActions.h"

ExportDialog::ExportDialog(const QString &folder, const QString &name, QWidget *parent)
    : QFileDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    setDirectory(folder);
    selectFile(name);
}

void ExportDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() == 1 && SettingsActions::isEarlierExport(files.first())) {
        m_chosen = files.first();
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    if (result() == QDialog::Accepted && !files.isEmpty())
        m_chosen = files.first();
}

std::optional<QString> chooseExportFolderWithDialog(const QString &folder, const QString &name)
{
    ExportDialog dialog(folder, name);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return std::nullopt;
    return dialog.chosen();
}
