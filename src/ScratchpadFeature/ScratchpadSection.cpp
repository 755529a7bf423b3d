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
        case Status::refused:
            return QStringLiteral("Saving is off: your keyring did not allow Nuvek to read the scratchpad's key. Allow Nuvek "
                                  "in the keyring (in a password manager, allow access to its entry), then quit and reopen "
                                  "Nuvek.")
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
        return QStringLiteral("Saving is off: your keyring holds no key for the saved scratchpad, and it could not be set "
                              "aside (%2). If its key is elsewhere (in a password manager, for example in a database that is "
                              "closed), restore it; else move scratchpad.nuvek and scratchpad.prev.nuvek out of “%1”. Then quit "
                              "and reopen Nuvek.")
                   .arg(folder, problem.detail)
             + lost;
    case Cause::setAsideShown:
        return QStringLiteral("Saving is off: the saved scratchpad in “%1” opens with no key your keyring shows: it is damaged, "
                              "or its key is where the keyring does not show it (in a password manager, for example in a "
                              "database that is closed). Shown here are earlier notes, set aside as %2. Nuvek leaves every "
                              "file as it is. Restore the scratchpad's key, for example by opening that database, then quit "
                              "and reopen Nuvek.")
                   .arg(folder, problem.detail)
             + lost;
    case Cause::writeFailed:
        return QStringLiteral("The scratchpad could not be saved: %1. Nuvek tries again with your next change.").arg(problem.detail);
    }
    return {};
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList &names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// What the start found about the keys and the files set aside; empty when there is nothing to tell.
QString noticeText(const ScratchKeyNotice &notice, const QString &folder)
{
    using Kind = ScratchKeyNotice::Kind;
    switch (notice.kind) {
    case Kind::none:
        return {};
    case Kind::setAside:
        return QStringLiteral("Your earlier notes were set aside because your keyring holds no key for them: they are kept in "
                              "“%1” as %2. If their key is elsewhere (in a password manager, for example in another database "
                              "or in a group it does not show), restore it, for example by opening that database, then quit "
                              "and reopen Nuvek. What you write here now is saved as a new scratchpad.")
            .arg(folder, listed(notice.files));
    case Kind::restored:
        return QStringLiteral("The notes set aside earlier are back: your keyring shows their key again, so Nuvek moved %1 "
                              "in “%2” back into place.")
            .arg(listed(notice.files), folder);
    case Kind::otherKeyKept:
        return QStringLiteral("Your keyring holds more than one key for the scratchpad. Shown here is %1, the newer notes. "
                              "The earlier notes in “%2” (%3) open with another key, and Nuvek leaves them as they are. To see "
                              "them here, move scratchpad.nuvek and scratchpad.prev.nuvek out of that folder and rename %4 to "
                              "scratchpad.nuvek, then quit and reopen Nuvek.")
            .arg(notice.shown, folder, listed(notice.files), notice.files.value(0));
    }
    return {};
}

// While a key lookup waits for the keyring: before the document is shown, or before it is saved.
QString waitingText(bool loaded)
{
    const QString waiting = QStringLiteral("Waiting for your keyring to be unlocked. Answer its window (in a password manager, "
                                           "unlock its database, and allow Nuvek if it asks) ");
    return waiting
         + (loaded ? QStringLiteral("to save the scratchpad; what you write here meanwhile is saved then.")
                   : QStringLiteral("to show the scratchpad."));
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
    updatePlaceholder();

    m_savingOff = new QLabel(this);
    m_savingOff->setFont(NotchFont::style(TextStyle::footnote));
    m_savingOff->setWordWrap(true);
    m_savingOff->setTextFormat(Qt::PlainText);
    palette = m_savingOff->palette();
    palette.setColor(QPalette::WindowText, NotchColor::secondary);
    m_savingOff->setPalette(palette);
    showSaveProblem();

    connect(&model, &ScratchpadModel::isEmptyChanged, this, [this] { updatePlaceholder(); });
    for (auto change : {&ScratchpadModel::saveProblemChanged, &ScratchpadModel::loaded})
        connect(&model, change, this, [this] {
            showSaveProblem();
            place();
        });
    connect(&model, &ScratchpadModel::waitingForKeyringChanged, this, [this] {
        showSaveProblem();
        updatePlaceholder();
        place();
    });
    connect(&model, &ScratchpadModel::loaded, this, [this] {
        m_editor->setEnabled(true);
        updatePlaceholder();
    });

    m_onScreen = NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this);
    NotchEnvironment::onChange(this, [this] { environmentChanged(); });
    updatePreferences();
    place();
}

void ScratchpadSection::showSaveProblem()
{
    const ScratchpadStore &store = m_model.store();
    const QString folder = QDir::toNativeSeparators(QFileInfo(store.mainPath()).absolutePath());
    QStringList parts{problemText(m_model.saveProblem(), folder, store.service()), noticeText(m_model.keyNotice(), folder)};
    if (m_model.isWaitingForKeyring())
        parts.prepend(waitingText(m_model.isLoaded()));
    parts.removeAll(QString());
    const QString text = parts.join(QLatin1Char('\n'));
    m_savingOff->setText(text);
    m_savingOff->setVisible(!text.isEmpty());
}

void ScratchpadSection::updatePlaceholder()
{
    // "Write…" is not offered while the page waits for the keyring to show the document.
    m_placeholder->setVisible(m_model.isEmpty() && (m_model.isLoaded() || !m_model.isWaitingForKeyring()));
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
