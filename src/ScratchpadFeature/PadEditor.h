#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PadTextView;
class ScratchpadModel;

// Hosts the scratchpad's text view on the shared model: loads the model's blocks, reloads when
// the model's revision moved on behind it (at focus, when its page is shown expanded, and at the
// next edit, which is dropped), tells the model after every change and hands it a pull closure
// that turns the text into blocks only when the model needs them. When its page is hidden or the
// panel collapses it gives up the keyboard focus. Draws no background.
class PadEditor : public QWidget
{
    Q_OBJECT

public:
    PadEditor(ScratchpadModel &model, std::function<void(bool linkOpen)> setLinkOpen,
              std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);
    // Puts the last edits into the model before the view goes.
    ~PadEditor() override;

    PadTextView *textView() const { return m_view; }
    int seen() const { return m_seen; }

    // Replaces the text with the model's current blocks and resets the editor's state.
    void loadBlocks();

private:
    void environmentChanged();
    std::optional<QList<ScratchBlock>> pull() const;

    QPointer<ScratchpadModel> m_model;
    PadTextView *m_view;
    int m_seen = 0;
    std::function<std::optional<QList<ScratchBlock>>()> m_pull;
};
