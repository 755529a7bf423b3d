#include "ScratchpadFeature/PadText.h"

#include "ScratchpadFeature/PadFormat.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

namespace PadText {

using Kind = ScratchBlock::Kind;
using namespace PadFormat;

namespace {

bool inside(int location, int length, int textLength)
{
    return location >= 0 && length >= 0 && location + length <= textLength;
}

// Inserts one block's text with its spans and links, cut at every run boundary.
void insertRuns(QTextCursor &cursor, const ScratchBlock &block, Kind kind)
{
    const QString &text = block.text;
    const int n = int(text.size());
    if (n == 0)
        return;
    QList<int> bits(n, 0);
    QList<int> link(n, -1);
    if (block.styles) {
        for (const ScratchSpan &span : *block.styles) {
            if (!inside(span.location, span.length, n) || span.style.isEmpty())
                continue;
            for (int i = span.location; i < span.location + span.length; ++i)
                bits[i] = span.style.rawValue;
        }
    }
    for (int l = 0; l < block.links.size(); ++l) {
        const ScratchLink &lk = block.links[l];
        if (!inside(lk.location, lk.length, n))
            continue;
        for (int i = lk.location; i < lk.location + lk.length; ++i)
            link[i] = l;
    }
    int runStart = 0;
    for (int i = 1; i <= n; ++i) {
        if (i < n && bits[i] == bits[runStart] && link[i] == link[runStart])
            continue;
        QTextCharFormat source;
        if (bits[runStart] != 0)
            source.setProperty(styleKey, bits[runStart]);
        QTextCharFormat format = runFormat(kind, block.done, source);
        if (link[runStart] >= 0)
            format = withLink(format, block.links[link[runStart]].url);
        const QString run = text.mid(runStart, i - runStart).remove(markerChar);
        if (!run.isEmpty())
            cursor.insertText(run, format);
        runStart = i;
    }
}

} // namespace

void insertBlocks(QTextCursor &cursor, const QList<ScratchBlock> &blocks, bool formatFirst)
{
    for (int i = 0; i < blocks.size(); ++i) {
        const ScratchBlock &block = blocks[i];
        const Kind kind = normalisedKind(block.type);
        const bool done = block.done && (kind == Kind::todo || kind == Kind::toggle);
        const int level = shownLevel(kind, block.level.value_or(0));
        const QTextBlockFormat &paragraph = paragraphFormat(kind, done, level);
        if (i > 0)
            cursor.insertBlock(paragraph, defaultTypingFormat());
        else if (formatFirst)
            cursor.setBlockFormat(paragraph);
        if (hasMarker(kind) && (i > 0 || formatFirst))
            cursor.insertText(QString(markerChar), markerFormat(kind, done));
        insertRuns(cursor, block, (i > 0 || formatFirst) ? kind : Kind::text);
    }
}

void replaceRange(QTextCursor &cursor, int location, int length, const std::function<void(QTextCursor &)> &insert)
{
    const QTextDocument *document = cursor.document();
    const int end = location + length;
    const bool tailStartsParagraph = end == 0 || document->characterAt(end - 1) == QChar::ParagraphSeparator;
    const QTextBlockFormat tail = document->findBlock(end).blockFormat();
    cursor.setPosition(location);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    if (length > 0)
        cursor.removeSelectedText();
    insert(cursor);
    if (tailStartsParagraph && cursor.atBlockStart() && cursor.blockFormat() != tail)
        cursor.setBlockFormat(tail);
}

void setBlocks(QTextDocument &document, const QList<ScratchBlock> &blocks)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    // clear() resets the root frame, whose margins are the editor's line padding.
    const QTextFrameFormat root = document.rootFrame()->frameFormat();
    document.clear();
    document.rootFrame()->setFrameFormat(root);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(paragraphFormat(Kind::text, false, 0));
    cursor.setBlockCharFormat(defaultTypingFormat());
    insertBlocks(cursor, blocks, true);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

QString plainText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QList<ScratchBlock> blocksFromText(const QTextDocument &document, int from, int to)
{
    const int end = document.characterCount() - 1; // without the document's final separator
    if (to < 0 || to > end)
        to = end;
    from = std::clamp(from, 0, to);
    QList<ScratchBlock> blocks;
    if (to == from)
        return blocks;
    for (QTextBlock paragraph = document.findBlock(from); paragraph.isValid() && paragraph.position() <= to;
         paragraph = paragraph.next()) {
        const int a = std::max(from, paragraph.position());
        const int paragraphEnd = paragraph.position() + paragraph.length() - 1; // before its separator
        const int b = std::min(to, paragraphEnd);
        ScratchBlock block;
        KindAndDone kd;
        int markerWidth = 0;
        if (b > a && document.characterAt(a) == markerChar) {
            kd = blockKind(paragraph.blockFormat());
            markerWidth = kd.kind == Kind::text ? 0 : 1;
        }
        block.type = kd.kind;
        block.done = markerWidth == 1 && kd.done;
        const int textStart = a + markerWidth;
        QList<ScratchSpan> spans;
        QString text;
        for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fa = std::max(fragment.position(), textStart);
            const int fb = std::min(fragment.position() + fragment.length(), b);
            if (fb <= fa)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString piece = fragment.text().mid(fa - fragment.position(), fb - fa).remove(markerChar);
            if (piece.isEmpty())
                continue;
            const int location = int(text.size());
            const int length = int(piece.size());
            text += piece;
            if (const auto url = linkOf(format); url && isAllowedLinkUrl(*url)) {
                if (!block.links.isEmpty() && block.links.last().url == *url
                    && block.links.last().location + block.links.last().length == location)
                    block.links.last().length += length;
                else
                    block.links.append({location, length, *url});
            }
            if (const int bits = styleBits(format); bits != 0) {
                if (!spans.isEmpty() && spans.last().style.rawValue == bits
                    && spans.last().location + spans.last().length == location)
                    spans.last().length += length;
                else
                    spans.append({location, length, ScratchTextStyle{bits}});
            }
        }
        block.text = text;
        if (a < end) {
            const int level = blockLevel(paragraph.blockFormat());
            if (level >= 1)
                block.level = level;
        }
        if (!spans.isEmpty())
            block.styles = spans;
        blocks.append(block);
        if (paragraphEnd >= to)
            break;
    }
    return blocks;
}

} // namespace PadText
