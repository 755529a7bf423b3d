#pragma once

#include "ScratchpadFeature/PadTextSource.h"
#include "ScratchpadFeature/ScratchDocument.h"
#include "ScratchpadFeature/TypingRules.h"

#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>

#include "ScratchpadFeature/LinkField.h"
class QTextBlock;

// The scratchpad's text view: a QTextEdit whose document holds the blocks (PadFormat.h).
//
// Every edit the user makes (typed text, Return, deletions, paste, input-method commits, cut)
// passes one gate, proposeEdit(), which asks the typing rules before anything is applied, so
// the rules see each change exactly once. Edits of the view's own (the rules' transformed edits,
// styles, to-dos, folds, links) go through applyEdit(): one undo step each, restyled in the same
// step, then the change processing (folds, links, onEdited).
//
// Shortcuts use Ctrl where the design says Command, matched on the physical key when the event
// carries one: Ctrl+A/Z/Shift+Z/X/C/V, Ctrl+B/I/U bold/italic/underline, Ctrl+Shift+X
// strike-through, Ctrl+L to-do line, Ctrl+K link field. Tab and Shift+Tab change the level.
// Copy and cut put markdown on the clipboard; paste reads a web address as a link, markdown with
// blocks or links as blocks, anything else as plain text. Nothing can be dragged in or out.
class PadTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit PadTextView(QWidget *parent = nullptr);
    ~PadTextView() override;

    // Hooks set by the host.
    std::function<void(bool)> onFocus;            // true on focus in, false on focus out
    std::function<void(bool)> onLinkField;        // the link field opened (true) or closed (false)
    std::function<bool()> isStale;                // the text no longer matches the model
    std::function<void()> reload;                 // load the model's blocks again
    std::function<void(bool isEmpty)> onEdited;   // after every change of the text
    std::function<void(const QUrl &)> openUrl;    // opens a link (none: a click opens nothing)

    // Replaces the whole text by the blocks, outside the undo history.
    void setBlocks(const QList<ScratchBlock> &blocks);
    QList<ScratchBlock> blocks() const;

    // The plain text with '\n' between paragraphs.
    QString plainText() const;
    const PadTextSource &source() const;

    // The gate: the user proposes replacing (location, length) with `replacement`.
    void proposeEdit(int location, int length, const QString &replacement);
    bool isApplying() const { return m_applying; }

    // Editing operations.
    ParagraphInfo paragraphInfo(int location) const;
    // Runs `change` as one undoable edit of the view's own, restyles what it touched and runs the
    // change processing. The caret goes to `caret` when given.
    void applyEdit(const std::function<void(QTextCursor &)> &change, std::optional<int> caret);
    void shiftLevel(int step, int location);
    void setTypingStyle(int bits);
    void insertBlock(int location, ScratchBlock::Kind kind, int level);
    void toggleStyle(int bit);
    void toggleTodoLine();
    void toggleTodo(int location);
    void cutSelection();
    void copySelection();
    void pasteText(const QString &text);
    void undoEdit();
    void redoEdit();

    const QTextCharFormat &typingFormat() const { return m_typing; }

    // Folding.
    const QList<TextRange> &folded() const { return m_folded; }
    void refreshFolds();
    std::optional<TextRange> foldedRange(int location) const;
    void toggleFold(int location, bool siblings);

    // Links.
    bool hasLinks() const { return m_hasLinks; }
    std::optional<TextRange> linkTarget() const;
    void setLink(const std::optional<QUrl> &url, const TextRange &range);
    void showLinkField();
    LinkField *linkField() const { return m_linkField; }
    struct LinkHit
    {
        TextRange range;
        QUrl url;
    };
    std::optional<LinkHit> linkAt(const QPoint &viewportPoint) const;
    std::optional<TextRange> hovered() const { return m_hovered; }
    void clearHover();

    // The viewport rectangle of the marker box of the paragraph that holds `location`.
    QRect markerRect(int location) const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    class Source;
    static QTextDocument *prepareDocument(QObject *parent);
    void adoptDocument(QTextDocument *document);
    bool handleShortcut(QKeyEvent *event);
    void carryOut(const TypingRules::Decision &decision, int location, int length, const QString &replacement);
    void carryOut(const TypingRules::Action &action);
    void applyStandard(int location, int length, const QString &replacement);
    void runEdit(const std::function<void(QTextCursor &)> &change, bool mergeable);
    TextRange takeEditedParagraphs();
    struct Restyle
    {
        int position;
        ScratchBlock::Kind kind;
        bool done;
        int level;
    };
    QList<Restyle> restyleWork(const TextRange &paragraphs, int editedLength) const;
    void afterChange(const TextRange &paragraphs);
    void setCaret(int position);
    void onSelectionMoved();
    void refreshTypingFormat();
    void setHover(const std::optional<TextRange> &range);
    bool pasteLink(const QString &text);
    bool pasteMarkdown(const QString &text);
    void revealCaret();
    QRectF characterRect(int location) const;

    Source *m_source;
    QTextCharFormat m_typing;
    bool m_applying = false;
    bool m_inEdit = false;
    bool m_placing = false;
    bool m_hasLinks = false;
    bool m_caretWasInLink = false;
    bool m_doubleClick = false;
    std::optional<LinkHit> m_pressedLink;
    std::optional<TextRange> m_edited;
    std::optional<TextRange> m_hovered;
    TextRange m_lastSelection;
    QList<TextRange> m_folded;
    QPointer<LinkField> m_linkField;
};
