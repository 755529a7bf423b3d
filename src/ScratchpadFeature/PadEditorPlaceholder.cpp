// A plain-text stand-in for the block editor: one text paragraph per line. Lines that are
// unchanged keep their block as it was, so a document written by the block editor keeps its
// kinds, levels, links and styles wherever the text was not touched here.
#include "ScratchpadFeature/PadEditorSeam.h"

#include "ScratchpadFeature/ScratchpadModel.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace {

class PlainPadEditor : public QPlainTextEdit
{
public:
    PlainPadEditor(ScratchpadModel &model, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_model(model)
    {
        setFrameShape(QFrame::NoFrame);
        setBackgroundVisible(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setFont(PadTheme::bodyFont());
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(PadTheme::ink.name()));
        reload();
        connect(&model, &ScratchpadModel::loaded, this, &PlainPadEditor::reload);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (m_loading)
                return;
            QPointer<PlainPadEditor> self(this);
            m_model.markEdited(document()->isEmpty(), [self]() -> std::optional<QList<ScratchBlock>> {
                if (!self)
                    return std::nullopt;
                return self->blocksFromText();
            });
            m_seen = m_model.revision();
        });
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        if (m_seen != m_model.revision())
            reload();
        QPlainTextEdit::focusInEvent(event);
    }

private:
    void reload()
    {
        m_shown = m_model.currentBlocks();
        QStringList lines;
        for (const ScratchBlock &block : m_shown)
            lines.append(QString(block.text).remove(QChar(0xFFFC)));
        m_loading = true;
        setPlainText(lines.join(QLatin1Char('\n')));
        m_loading = false;
        m_seen = m_model.revision();
    }

    QList<ScratchBlock> blocksFromText() const
    {
        if (document()->isEmpty())
            return {};
        const QStringList lines = toPlainText().split(QLatin1Char('\n'));
        QList<ScratchBlock> blocks;
        for (int i = 0; i < lines.size(); ++i) {
            if (i < m_shown.size() && m_shown[i].text == lines[i])
                blocks.append(m_shown[i]);
            else
                blocks.append(ScratchBlock{ScratchBlock::Kind::text, lines[i], false, {}, {}, {}});
        }
        return blocks;
    }

    ScratchpadModel &m_model;
    QList<ScratchBlock> m_shown;
    int m_seen = 0;
    bool m_loading = false;
};

}

QWidget *makePadEditor(ScratchpadModel &model, std::function<void(bool linkOpen)> setLinkOpen, QWidget *parent)
{
    Q_UNUSED(setLinkOpen); // the plain editor has no link field
    return new PlainPadEditor(model, parent);
}
