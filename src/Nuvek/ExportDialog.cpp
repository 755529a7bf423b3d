#include "Nuvek/ExportDialog.h"

#include "Nuvek/SettingsActions.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>

#include <utility>

ExportDialog::ExportDialog(const QString &folder, const QString &name, QWidget *parent)
    : QFileDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Qt labels the button "Open" whenever the name typed is a folder, also when it updates the
    // listing; the label is put right after each of those, for an earlier export.
    const auto queueLabel = [this] {
        if (std::exchange(m_labelQueued, true))
            return;
        QMetaObject::invokeMethod(this, &ExportDialog::labelAccept, Qt::QueuedConnection);
    };
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, queueLabel);
    if (auto *listing = findChild<QFileSystemModel *>()) {
        connect(listing, &QFileSystemModel::directoryLoaded, this, queueLabel);
        connect(listing, &QAbstractItemModel::rowsInserted, this, queueLabel);
    }
    setDirectory(folder);
    selectFile(name);
}

QAbstractButton *ExportDialog::acceptButton() const
{
    const auto *buttons = findChild<QDialogButtonBox *>();
    if (!buttons)
        return nullptr;
    for (QAbstractButton *button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    }
    return nullptr;
}

void ExportDialog::labelAccept()
{
    m_labelQueued = false;
    const QStringList files = selectedFiles();
    QAbstractButton *button = acceptButton();
    if (button && files.size() == 1 && SettingsActions::isEarlierExport(files.first()))
        button->setText(tr("&Save"));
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
