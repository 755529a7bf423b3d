// PadTextView: what reaches the view from the keyboard, the input method and the clipboard.
// Every text change found here is proposed to the gate (proposeEdit) rather than applied.

#include "ScratchpadFeature/PadTextView.h"

#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/PadMarkdown.h"
#include "ScratchpadFeature/PadText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

using Kind = ScratchBlock::Kind;
using namespace PadFormat;

namespace {

enum class Command { selectAll, undo, redo, cut, copy, paste, bold, italic, underline, strike, todoLine, link };

// The physical key of an event, as the letter printed on that key of a US layout: the X11 key
// code when the event has one (so Ctrl+B is the same key on every layout), else Qt's key.
QChar physicalLetter(const QKeyEvent *event)
{
    switch (event->nativeScanCode()) {
    case 38: return QLatin1Char('A');
    case 52: return QLatin1Char('Z');
    case 53: return QLatin1Char('X');
    case 54: return QLatin1Char('C');
    case 55: return QLatin1Char('V');
    case 56: return QLatin1Char('B');
    case 31: return QLatin1Char('I');
    case 30: return QLatin1Char('U');
    case 46: return QLatin1Char('L');
    case 45: return QLatin1Char('K');
    default:
        break;
    }
    if (event->nativeScanCode() != 0)
        return {};
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QLatin1Char(char('A' + (key - Qt::Key_A)));
    return {};
}

std::optional<Command> commandFor(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QChar letter = physicalLetter(event);
    if (letter.isNull())
        return std::nullopt;
    if (mods == Qt::ControlModifier) {
        switch (letter.toLatin1()) {
        case 'A': return Command::selectAll;
        case 'Z': return Command::undo;
        case 'X': return Command::cut;
        case 'C': return Command::copy;
        case 'V': return Command::paste;
        case 'B': return Command::bold;
        case 'I': return Command::italic;
        case 'U': return Command::underline;
        case 'L': return Command::todoLine;
        case 'K': return Command::link;
        default: return std::nullopt;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (letter == QLatin1Char('Z'))
            return Command::redo;
        if (letter == QLatin1Char('X'))
            return Command::strike;
    }
    return std::nullopt;
}

bool isTypedText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

bool PadTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (commandFor(key)) {
            key->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

bool PadTextView::handleShortcut(QKeyEvent *event)
{
    const auto command = commandFor(event);
    if (!command)
        return false;
    switch (*command) {
    case Command::selectAll: selectAll(); break;
    case Command::undo: undoEdit(); break;
    case Command::redo: redoEdit(); break;
    case Command::cut: cutSelection(); break;
    case Command::copy: copySelection(); break;
    case Command::paste: pasteText(QGuiApplication::clipboard()->text()); break;
    case Command::bold: toggleStyle(ScratchTextStyle::bold.rawValue); break;
    case Command::italic: toggleStyle(ScratchTextStyle::italic.rawValue); break;
    case Command::underline: toggleStyle(ScratchTextStyle::underline.rawValue); break;
    case Command::strike: toggleStyle(ScratchTextStyle::strikethrough.rawValue); break;
    case Command::todoLine: toggleTodoLine(); break;
    case Command::link: showLinkField(); break;
    }
    event->accept();
    return true;
}

void PadTextView::keyPressEvent(QKeyEvent *event)
{
    if (handleShortcut(event))
        return;
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();

    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        shiftLevel(-1, start);
        return;
    }
    if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
        shiftLevel(+1, start);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        proposeEdit(start, length, QStringLiteral("\n"));
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine)
        || event->matches(QKeySequence::DeleteCompleteLine)) {
        if (length > 0) {
            proposeEdit(start, length, QString());
            return;
        }
        QTextCursor probe = cursor;
        if (event->matches(QKeySequence::DeleteStartOfWord))
            probe.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteEndOfWord))
            probe.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteEndOfLine))
            probe.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        else if (event->matches(QKeySequence::DeleteCompleteLine))
            probe.select(QTextCursor::BlockUnderCursor);
        else if (key == Qt::Key_Backspace) {
            // One code point back (a surrogate pair together), as a text editor's Backspace does.
            const int p = cursor.position();
            if (p == 0)
                return;
            const bool pair = p >= 2 && document()->characterAt(p - 1).isLowSurrogate()
                && document()->characterAt(p - 2).isHighSurrogate();
            probe.setPosition(p - (pair ? 2 : 1), QTextCursor::KeepAnchor);
        } else {
            const int p = cursor.position();
            if (p >= source().length())
                return;
            probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        const int a = probe.selectionStart();
        const int n = probe.selectionEnd() - a;
        if (n > 0)
            proposeEdit(a, n, QString());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteText(QGuiApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        undoEdit();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redoEdit();
        return;
    }
    if (key == Qt::Key_Insert)
        return; // no overwrite mode
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier)) && isTypedText(event->text())) {
        proposeEdit(start, length, event->text());
        return;
    }
    // Navigation and selection.
    QTextEdit::keyPressEvent(event);
}

void PadTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (event->commitString().isEmpty() && event->replacementLength() == 0) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    const QTextCursor cursor = textCursor();
    int start = cursor.selectionStart();
    int length = cursor.selectionEnd() - start;
    if (event->replacementLength() > 0 && length == 0) {
        start = std::clamp(cursor.position() + event->replacementStart(), 0, source().length());
        length = std::clamp(event->replacementLength(), 0, source().length() - start);
    }
    // The committed text meets the typing rules; the pre-edit text stays with the input method.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&rest);
    if (!event->commitString().isEmpty() || length > 0)
        proposeEdit(start, length, event->commitString());
    event->accept();
}

// ---- clipboard ------------------------------------------------------------------------------

QMimeData *PadTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    int a = cursor.selectionStart();
    int n = cursor.selectionEnd() - a;
    // A selection that starts right after a block's marker copies the block's kind with it.
    if (a > 0 && document()->characterAt(a - 1) == markerChar && document()->findBlock(a - 1).position() == a - 1) {
        --a;
        ++n;
    }
    auto *data = new QMimeData;
    data->setText(PadMarkdown::markdownText(PadText::blocksFromText(*document(), a, a + n)));
    return data;
}

void PadTextView::copySelection()
{
    if (!textCursor().hasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void PadTextView::cutSelection()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    copySelection();
    proposeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), QString());
}

bool PadTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void PadTextView::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        pasteText(source->text());
}

void PadTextView::pasteText(const QString &pasted)
{
    if (pasted.isEmpty())
        return;
    // Only line feeds separate paragraphs in the editor, and U+FFFC is only ever a marker.
    QString text = pasted;
    text.remove(markerChar);
    if (text.isEmpty())
        return;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (pasteLink(text) || pasteMarkdown(text))
        return;
    const QTextCursor cursor = textCursor();
    proposeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), text);
}

bool PadTextView::pasteLink(const QString &text)
{
    QString trimmed = text;
    while (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char(' ') || trimmed.front() == QLatin1Char('\t')))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == QLatin1Char(' ') || trimmed.back() == QLatin1Char('\t')))
        trimmed.chop(1);
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' ')) || trimmed.contains(QLatin1Char('\n')))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isAllowedLinkUrl(url))
        return false;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (source().length() + trimmed.size() > maxTextLength)
            return false; // the plain paste, cut by the length limit
        const int c = cursor.position();
        const QTextCharFormat format = withLink(withoutLink(typingFormat()), url);
        m_hasLinks = true;
        applyEdit([c, trimmed, format](QTextCursor &edit) {
            edit.setPosition(c);
            edit.insertText(trimmed, format);
        }, c + int(trimmed.size()));
        return true;
    }
    if (const auto target = linkTarget()) {
        setLink(url, *target);
        return true;
    }
    return false;
}

bool PadTextView::pasteMarkdown(const QString &text)
{
    const QTextCursor cursor = textCursor();
    const int c = cursor.selectionStart();
    int n = cursor.selectionEnd() - c;
    // Too long for the room left: the plain paste, which the length limit cuts. Checked before
    // parsing so no work is spent on text that cannot go in whole.
    if (source().length() - n + text.size() > maxTextLength)
        return false;
    QList<ScratchBlock> blocks = PadMarkdown::parseMarkdown(text);
    const bool rich = std::any_of(blocks.begin(), blocks.end(), [](const ScratchBlock &b) {
        return b.type != Kind::text || !b.links.isEmpty();
    });
    if (!rich)
        return false;
    const ParagraphInfo info = paragraphInfo(c);
    const bool atTextStart = info.kind == Kind::text && info.start == c;
    if (!atTextStart) {
        ScratchBlock first;
        first.text = blocks.first().text;
        first.links = blocks.first().links;
        blocks.first() = first;
    }
    int pastedLength = -1;
    for (const ScratchBlock &b : blocks)
        pastedLength += 1 + int(b.text.size()) + (hasMarker(normalisedKind(b.type)) ? 1 : 0);
    if (!atTextStart && hasMarker(normalisedKind(blocks.first().type)))
        --pastedLength;
    if (source().length() - n + pastedLength > maxTextLength)
        return false;
    const bool endsWithLineFeed = blocks.size() > 1 && blocks.last().type == Kind::text && blocks.last().text.isEmpty();
    if (n > 0 && !endsWithLineFeed && c + n < source().length() && document()->characterAt(c + n) == markerChar
        && source().charAt(c + n - 1) == QLatin1Char('\n'))
        ++n;
    if (std::any_of(blocks.begin(), blocks.end(), [](const ScratchBlock &b) { return !b.links.isEmpty(); }))
        m_hasLinks = true;
    applyEdit([c, n, blocks, atTextStart](QTextCursor &edit) {
        PadText::replaceRange(edit, c, n,
                              [&blocks, atTextStart](QTextCursor &at) { PadText::insertBlocks(at, blocks, atTextStart); });
    }, c + pastedLength);
    return true;
}

void PadTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard menu's actions would change the text past the typing rules; these do not.
    QMenu menu(this);
    const bool selection = textCursor().hasSelection();
    menu.addAction(tr("Undo"), this, &PadTextView::undoEdit)->setEnabled(document()->isUndoAvailable());
    menu.addAction(tr("Redo"), this, &PadTextView::redoEdit)->setEnabled(document()->isRedoAvailable());
    menu.addSeparator();
    menu.addAction(tr("Cut"), this, &PadTextView::cutSelection)->setEnabled(selection);
    menu.addAction(tr("Copy"), this, &PadTextView::copySelection)->setEnabled(selection);
    menu.addAction(tr("Paste"), this, [this] { pasteText(QGuiApplication::clipboard()->text()); })
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &QTextEdit::selectAll);
    menu.exec(event->globalPos());
}
