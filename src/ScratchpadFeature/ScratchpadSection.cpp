#include "ScratchpadFeature/ScratchpadSection.h"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/Tokens.h"
#include "NotchShell/NotchContent.h"
#include "ScratchpadFeature/PadEditorSeam.h"
#include "ScratchpadFeature/ScratchpadModel.h"

#include <QLabel>
#include <QPalette>

namespace {
constexpr int verticalPadding = 10;
constexpr int editorOverhang = 4;   // the editor reaches this far beyond the content edges
constexpr int placeholderInset = 4; // from the editor's leading edge
constexpr int placeholderHeight = 22;
constexpr int noteGap = 6;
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

    m_savingOff = new QLabel(savingOffText(), this);
    m_savingOff->setFont(NotchFont::style(TextStyle::footnote));
    m_savingOff->setWordWrap(true);
    palette = m_savingOff->palette();
    palette.setColor(QPalette::WindowText, NotchColor::secondary);
    m_savingOff->setPalette(palette);
    m_savingOff->setVisible(!model.canSave());

    connect(&model, &ScratchpadModel::isEmptyChanged, m_placeholder, &QWidget::setVisible);
    connect(&model, &ScratchpadModel::canSaveChanged, this, [this](bool canSave) {
        m_savingOff->setVisible(!canSave);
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

QString ScratchpadSection::savingOffText()
{
    return tr("Saving is off: the saved scratchpad could not be read. Changes here are lost when Nuvek quits.");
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
