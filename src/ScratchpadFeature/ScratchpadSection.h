#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QUrl;
class ScratchpadModel;
struct NotchSectionItem;

// The scratchpad's page in the expanded notch: the editor in a page of fixed height, the
// placeholder "Write…" while the document is empty, and a note under the editor while the
// document cannot be saved (saving is off, or the last save failed) that says why and what the
// user can do, while a key lookup waits long for the keyring, and for the rest of the run when
// the start set files aside or left files sealed with another key. It keeps
// the notch open and takes Escape while the editor's link field is up on the current page, and
// saves the document when the page goes out of sight (the panel collapses or the user pages
// away). Every panel shows its own section for the one model. Links clicked in the document go
// to `openUrl`.
class ScratchpadSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageHeight = 336;

    ScratchpadSection(ScratchpadModel &model, std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);

    // The editor widget (from makePadEditor).
    QWidget *editor() const { return m_editor; }
    QLabel *placeholder() const { return m_placeholder; }
    QLabel *savingOffNote() const { return m_savingOff; }
    bool linkOpen() const { return m_linkOpen; }

    // Set by the editor (through the callback given to makePadEditor) while its link field is up.
    void setLinkOpen(bool open);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void environmentChanged();
    void showSaveProblem();
    void updatePlaceholder();
    void updatePreferences();
    void place();

    ScratchpadModel &m_model;
    QWidget *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_savingOff = nullptr;
    bool m_linkOpen = false;
    bool m_onScreen = false; // expanded and current, as last seen
};

// The section as the notch lists it: "scratchpad", "lucide-notes", "Scratchpad", 648 wide, on the
// trailing side, with a ScratchpadSection for `model` as its page.
NotchSectionItem scratchpadSectionItem(ScratchpadModel &model, std::function<void(const QUrl &)> openUrl);
