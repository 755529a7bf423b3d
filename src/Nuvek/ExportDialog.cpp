#include "Nuvek/ExportDialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>

#include <utility>

namespace {

// A name that only walks to a folder: ".", "..", or one ending in "/".
bool isWayToAFolder(const QString &typed)
{
    return typed.endsWith(QLatin1Char('/')) || typed == QLatin1String(".") || typed == QLatin1String("..");
}

}

ExportDialog::ExportDialog(const QString &folder, const QString &name, QWidget *parent)
    : QFileDialog(parent)
    , m_name(name)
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
    if (QLineEdit *edit = nameEdit())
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

QLineEdit *ExportDialog::nameEdit() const
{
    return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QString ExportDialog::typedName() const
{
    const QLineEdit *edit = nameEdit();
    return edit ? edit->text() : QString();
}

QString ExportDialog::chosenFolder() const
{
    const QStringList files = selectedFiles();
    if (files.size() != 1)
        return {};
    const QString path = files.first();
    const QString typed = typedName();
    // A typed way into a folder opens it, an earlier export too.
    if (isWayToAFolder(typed))
        return {};
    if (SettingsActions::isEarlierExport(path))
        return path;
    const QFileInfo folder(path);
    if (!folder.isDir() || typed.isEmpty())
        return {};
    // Qt's dialog takes a folder picked in the listing before the typed name, so the folder is
    // the typed one only when the names agree.
    return QFileInfo(typed).fileName() == folder.fileName() ? path : QString();
}

void ExportDialog::labelAccept()
{
    m_labelQueued = false;
    QAbstractButton *button = acceptButton();
    if (button && !chosenFolder().isEmpty())
        button->setText(tr("&Save"));
}

void ExportDialog::accept()
{
    // A folder of the user's comes back like a file would, so that the export refuses it with
    // its message; Qt's dialog would open it and propose the same name inside it.
    if (const QString folder = chosenFolder(); !folder.isEmpty()) {
        m_chosen = folder;
        m_shown = directory().absolutePath();
        QDialog::accept();
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    QLineEdit *edit = nameEdit();
    const QString typed = typedName();
    const QFileInfo path(files.first());
    // Qt's dialog would take a way into a folder that is not there as the export's name, and the
    // next dialog would open in that export.
    if (typed.endsWith(QLatin1Char('/')) && !path.isDir()) {
        QString named = typed;
        while (named.size() > 1 && named.endsWith(QLatin1Char('/')))
            named.chop(1);
        QMessageBox::warning(this, windowTitle(),
                             tr("There is no folder “%1” to open. To give the export this name, type it "
                                "without the “/”.")
                                 .arg(named));
        return;
    }
    // Nor is a name taken in a folder that is not there (also a link that leads nowhere): the
    // export would make that folder on its way.
    if (!path.isDir() && !QFileInfo(path.absolutePath()).isDir()) {
        const QString above = QFileInfo(typed).path();
        QMessageBox::warning(this, windowTitle(),
                             tr("There is no folder “%1” to save the export in. Create the folder first, or "
                                "choose one that exists.")
                                 .arg(above == QLatin1String(".") ? QFileInfo(path.absolutePath()).fileName()
                                                                  : above));
        return;
    }
    // As Qt's dialog reads it: from the folder shown, "~" the home folder.
    const QString typedPath = typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))
                                  ? QDir::homePath() + typed.mid(1)
                                  : directory().absoluteFilePath(typed);
    const bool typedWay = !typed.isEmpty() && QFileInfo(typedPath).isDir();
    const QString shown = directory().absolutePath();
    QFileDialog::accept();
    if (result() == QDialog::Accepted) {
        m_chosen = files.first();
        m_shown = shown;
        return;
    }
    // A typed way opened the folder; what was typed would now name the export inside it.
    if (typedWay && edit && edit->text() == typed) {
        edit->setText(m_name);
        edit->selectAll();
    }
}

std::optional<ExportChoice> chooseExportFolderWithDialog(const QString &folder, const QString &name)
{
    ExportDialog dialog(folder, name);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return std::nullopt;
    return ExportChoice{dialog.chosen(), dialog.shownFolder()};
}
