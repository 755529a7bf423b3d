#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QList>

class QTextCursor;
class QTextDocument;

// Conversions between the document's blocks and the editor's QTextDocument (see PadFormat.h for
// how a block is written into the text).
namespace PadText {

// Inserts the blocks at the cursor: the first block's text at the cursor, every later block as a
// new paragraph. With `formatFirst` the cursor's paragraph takes the first block's kind and level
// (the cursor must then stand at a paragraph start); without it the first block's text joins the
// paragraph as it is. Spans and links that do not lie inside their block's text are skipped.
void insertBlocks(QTextCursor &cursor, const QList<ScratchBlock> &blocks, bool formatFirst);

// Replaces the whole document by the blocks, outside the undo history.
void setBlocks(QTextDocument &document, const QList<ScratchBlock> &blocks);

// The blocks of the text between positions `from` and `to` (the whole text by default). A
// paragraph is a block of its paragraph's kind only when the range holds its marker; a piece that
// starts after the marker reads as text.
QList<ScratchBlock> blocksFromText(const QTextDocument &document, int from = 0, int to = -1);

// The plain text of the document with line feeds between paragraphs.
QString plainText(const QTextDocument &document);

} // namespace PadText
