#include "ScratchpadFeature/ScratchpadSection.h"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/Tokens.h"
#include "NotchShell/NotchContent.h"
#include "ScratchpadFeature/PadEditorSeam.h"
#include "ScratchpadFeature/ScratchpadModel.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>

namespace {
constexpr int verticalPadding = 10;
constexpr int editorOverhang = 4;   // the editor reaches this far beyond the content edges
constexpr int placeholderInset = 4; // from the editor's leading edge
constexpr int placeholderHeight = 22;
constexpr int noteGap = 6;

// Why the document cannot be saved and what the user can do; empty when nothing keeps it from
// being saved. `folder` holds the files, `keyItem` names the key's item in the keyring.
QString problemText(const ScratchSaveProblem &problem, const QString &folder, const QString &keyItem)
{
    using Cause = ScratchSaveProblem::Cause;
    using Status = SecretStore::Status;
    const QString lost = QStringLiteral(" Until then, changes here are lost when Nuvek quits.");
    const QString startAfresh = QStringLiteral(" Nuvek leaves it as it is; to start a new scratchpad, move scratchpad.nuvek and "
                                               "scratchpad.prev.nuvek out of that folder, then quit and reopen Nuvek.");
    switch (problem.cause) {
    case Cause::none:
        return {};
    case Cause::noKey:
        switch (problem.keyStatus) {
        case Status::locked:
            return QStringLiteral("Saving is off: your keyring is locked, not set up, or did not answer, so Nuvek has no key "
                                  "for the scratchpad. Unlock it (in a password manager, unlock its database) or set it "
                                  "up, then quit and reopen Nuvek.")
                 + lost;
        case Status::accessDenied:
        case Status::accessDeniedByUser:
            return QStringLiteral("Saving is off: your keyring refused Nuvek the scratchpad's key. Allow Nuvek in the keyring, "
                                  "then quit and reopen Nuvek.")
                 + lost;
        case Status::noBackend:
            return QStringLiteral("Saving is off: no keyring service (such as GNOME Keyring or KWallet) is running, so Nuvek has "
                                  "no key for the scratchpad. Start or install one, then quit and reopen Nuvek.")
                 + lost;
        case Status::ok:
            return QStringLiteral("Saving is off: Nuvek could not make a key for the scratchpad. Quit and reopen Nuvek to try "
                                  "again.")
                 + lost;
        default:
            return QStringLiteral("Saving is off: the keyring failed (%1), so Nuvek has no key for the scratchpad. Quit and "
                                  "reopen Nuvek to try again.")
                       .arg(int(problem.keyStatus))
                 + lost;
        }
    case Cause::keyUnusable:
        return QStringLiteral("Saving is off: the keyring's item “%1” holds no key Nuvek can use, so the saved scratchpad cannot "
                              "be read, and Nuvek leaves it as it is. Put the item's key back, or delete the item to start a new "
                              "scratchpad, then quit and reopen Nuvek.")
                   .arg(keyItem)
             + lost;
    case Cause::fileUnreadable:
        if (problem.olderCopyShown)
            return QStringLiteral("Saving is off: the saved scratchpad “%1” could not be read (%2), so this is its older copy "
                                  "(scratchpad.prev.nuvek), without your latest changes. Nuvek writes over neither file. Make "
                                  "scratchpad.nuvek readable, then quit and reopen Nuvek.")
                       .arg(QDir(folder).filePath(QStringLiteral("scratchpad.nuvek")), problem.detail)
                 + lost;
        return QStringLiteral("Saving is off: the saved scratchpad “%1” could not be read (%2). Nuvek leaves it as it is. Make "
                              "it readable, then quit and reopen Nuvek.")
                   .arg(QDir(folder).filePath(QStringLiteral("scratchpad.nuvek")), problem.detail)
             + lost;
    case Cause::fileDamaged:
        return QStringLiteral("Saving is off: the saved scratchpad in “%1” is damaged.").arg(folder) + startAfresh + lost;
    case Cause::fileNotOpened:
        return QStringLiteral("Saving is off: the saved scratchpad in “%1” could not be read: it is damaged, or was sealed with "
                              "a key your keyring no longer holds.")
                   .arg(folder)
             + startAfresh + lost;
    case Cause::cannotSetAside:
        return QStringLiteral("Saving is off: the scratchpad's key is gone from your keyring, so the saved scratchpad can never "
                              "be read, and it could not be set aside (%2). Move scratchpad.nuvek out of “%1”, then quit and "
                              "reopen Nuvek to start a new scratchpad.")
                   .arg(folder, problem.detail)
             + lost;
    case Cause::writeFailed:
        return QStringLiteral("The scratchpad could not be saved: %1. Nuvek tries again with your next change.").arg(problem.detail);
    }
    return {};
}

}

ScratchpadSection::ScratchpadSection(ScratchpadModel &model, std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedHeight(pageHeight);

    m_editor = makePadEditor(model, [this](bool open) { setLinkOpen(open); }, std::move(openUrl), this);
    m_editor->setEnabled(model.isLoaded());

    m_placeholder = new QLabel(tr("Write…"), this);
    m_placeholder->setFont(PadTheme::bodyFont());
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::WindowText, PadTheme::placeholder);
    m_placeholder->setPalette(palette);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setVisible(model.isEmpty());

    m_savingOff = new QLabel(this);
    m_savingOff->setFont(NotchFont::style(TextStyle::footnote));
    m_savingOff->setWordWrap(true);
    m_savingOff->setTextFormat(Qt::PlainText);
    palette = m_savingOff->palette();
    palette.setColor(QPalette::WindowText, NotchColor::secondary);
    m_savingOff->setPalette(palette);
    showSaveProblem();

    connect(&model, &ScratchpadModel::isEmptyChanged, m_placeholder, &QWidget::setVisible);
    connect(&model, &ScratchpadModel::saveProblemChanged, this, [this] {
        showSaveProblem();
        place();
    });
    connect(&model, &ScratchpadModel::loaded, this, [this] {
        m_editor->setEnabled(true);
        m_placeholder->setVisible(m_model.isEmpty());
    });

    m_onScreen = NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this);
    NotchEnvironment::onChange(this, [this] { environmentChanged(); });
    updatePreferences();
    place();
}

void ScratchpadSection::showSaveProblem()
{
    const ScratchpadStore &store = m_model.store();
    const QString text = problemText(m_model.saveProblem(), QDir::toNativeSeparators(QFileInfo(store.mainPath()).absolutePath()),
                                     store.service());
    m_savingOff->setText(text);
    m_savingOff->setVisible(!text.isEmpty());
}

void ScratchpadSection::setLinkOpen(bool open)
{
    if (m_linkOpen == open)
        return;
    m_linkOpen = open;
    updatePreferences();
}

void ScratchpadSection::updatePreferences()
{
    const bool value = m_linkOpen && NotchEnvironment::pageIsCurrent(this);
    NotchPreferences::setKeepsOpen(this, value);
    NotchPreferences::setOwnsEscape(this, value);
}

void ScratchpadSection::environmentChanged()
{
    updatePreferences();
    place();
    const bool onScreen = NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this);
    const bool hidden = m_onScreen && !onScreen;
    m_onScreen = onScreen;
    // Out of sight: the last edits reach the disk now rather than half a second later.
    if (hidden)
        m_model.saveNow(false);
}

void ScratchpadSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ScratchpadSection::place()
{
    // The content edges follow the page inset (as ContentInsets does); the editor reaches 4 pt
    // beyond them on both sides.
    const int inset = qRound(NotchEnvironment::contentInsetPadding(this)) - editorOverhang;
    QRect area = contentsRect().adjusted(inset, verticalPadding, -inset, -verticalPadding);
    if (!m_savingOff->isHidden()) {
        const int noteWidth = area.width() - 2 * editorOverhang;
        const int noteHeight = m_savingOff->heightForWidth(noteWidth);
        m_savingOff->setGeometry(area.left() + editorOverhang, area.bottom() + 1 - noteHeight, noteWidth, noteHeight);
        area.setBottom(area.bottom() - noteHeight - noteGap);
    }
    m_editor->setGeometry(area);
    m_placeholder->setGeometry(area.left() + placeholderInset, area.top(), area.width() - placeholderInset,
                               placeholderHeight);
    m_placeholder->raise();
}

NotchSectionItem scratchpadSectionItem(ScratchpadModel &model, std::function<void(const QUrl &)> openUrl)
{
    return NotchSectionItem(QStringLiteral("scratchpad"), QStringLiteral("lucide-notes"), QStringLiteral("Scratchpad"),
                            [] { return 648.0; }, [] { return true; }, true,
                            [&model, openUrl]() -> QWidget * { return new ScratchpadSection(model, openUrl); });
}
