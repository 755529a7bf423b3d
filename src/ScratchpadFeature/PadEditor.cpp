#include "ScratchpadFeature/PadEditor.h"

#include "DesignSystem/NotchEnvironment.h"
#include "ScratchpadFeature/PadEditorSeam.h"
#include "ScratchpadFeature/PadTextView.h"
#include "ScratchpadFeature/ScratchpadModel.h"

#include <QTimer>
#include <QVBoxLayout>

PadEditor::PadEditor(ScratchpadModel &model, std::function<void(bool)> setLinkOpen,
                     std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent)
    , m_model(&model)
    , m_view(new PadTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    QPointer<PadEditor> self(this);
    m_pull = [self]() -> std::optional<QList<ScratchBlock>> {
        if (!self || !self->m_view)
            return std::nullopt;
        return self->m_view->blocks();
    };
    m_view->onFocus = [this](bool gained) {
        if (gained && m_model && m_seen != m_model->revision())
            loadBlocks();
    };
    m_view->onLinkField = std::move(setLinkOpen);
    m_view->openUrl = std::move(openUrl);
    m_view->isStale = [this] { return m_model && m_seen != m_model->revision(); };
    m_view->reload = [this] { loadBlocks(); };
    m_view->onEdited = [this](bool isEmpty) {
        if (!m_model)
            return;
        m_model->markEdited(isEmpty, m_pull);
        m_seen = m_model->revision();
    };
    // A document read after the editor was made (the file is read in the background) shows at once.
    connect(&model, &ScratchpadModel::loaded, this, [this] {
        if (m_model && m_seen != m_model->revision())
            loadBlocks();
    });
    NotchEnvironment::onChange(this, [this] { environmentChanged(); });
    loadBlocks();
}

PadEditor::~PadEditor()
{
    // The model pulls from the editor that made the last edit; doing it now, while the view is
    // still here, keeps this editor's last edits.
    if (m_model && m_model->isDirty())
        m_model->currentBlocks();
    m_view->onEdited = nullptr;
    m_view->onFocus = nullptr;
    m_view->onLinkField = nullptr;
}

void PadEditor::loadBlocks()
{
    if (!m_model)
        return;
    const QList<ScratchBlock> blocks = m_model->currentBlocks();
    m_view->setBlocks(blocks);
    m_seen = m_model->revision();
}

void PadEditor::environmentChanged()
{
    if (NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this)) {
        if (m_model && m_seen != m_model->revision())
            loadBlocks();
        return;
    }
    if (!m_view->hasFocus())
        return;
    QPointer<PadTextView> view(m_view);
    QTimer::singleShot(0, this, [view] {
        if (view && view->hasFocus())
            view->clearFocus();
    });
}

QWidget *makePadEditor(ScratchpadModel &model, std::function<void(bool linkOpen)> setLinkOpen,
                       std::function<void(const QUrl &)> openUrl, QWidget *parent)
{
    return new PadEditor(model, std::move(setLinkOpen), std::move(openUrl), parent);
}
