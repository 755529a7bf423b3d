#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QList>

#include <functional>

class QTextCursor;
class QTextDocument;

// Conversions between the document's blocks and the editor's QTextDocument (see PadFormat.h for
// how a block is written into the text).
namespace PadText {

// Inserts the blocks at the cursor: the first block's text at the cursor, every later block as a
// new paragraph. With `formatFirst` the cursor's paragraph takes the first block's kind and level
// (the cursor must then stand at a paragraph start); without it the first block's text joins the
// paragraph as it is. Spans and links that do not lie inside their block's text are skipped, and
// so is any U+FFFC in a block's text (in the editor that character is only ever a marker).
void insertBlocks(QTextCursor &cursor, const QList<ScratchBlock> &blocks, bool formatFirst);

// Removes (location, length) and runs `insert` at that place. The paragraph that followed the
// removed range keeps its own paragraph format (kind, state, level) when it still starts a
// paragraph afterwards, rather than taking that of the paragraph the removal joined it to, so a
// block stays what its marker says.
void replaceRange(QTextCursor &cursor, int location, int length, const std::function<void(QTextCursor &)> &insert);

// Replaces the whole document by the blocks, outside the undo history.
void setBlocks(QTextDocument &document, const QList<ScratchBlock> &blocks);

// The blocks of the text between positions `from` and `to` (the whole text by default). A
// paragraph is a block of its paragraph's kind only when the range holds its marker; a piece that
// starts after the marker reads as text. A U+FFFC that is not a paragraph's marker is left out,
// so no block's text ever holds one.
QList<ScratchBlock> blocksFromText(const QTextDocument &document, int from = 0, int to = -1);

// The plain text of the document with line feeds between paragraphs.
QString plainText(const QTextDocument &document);

} // namespace PadText
