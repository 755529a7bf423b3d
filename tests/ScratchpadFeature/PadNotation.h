#pragma once

// A compact way to write an editor document in a test, one paragraph per line:
//
//   "  - milk"     two spaces per level, then the kind's mark:
//   "- "  bullet        "[ ] " to-do        "[x] " checked to-do
//   "> "  open toggle   ">> " folded toggle "# "   heading        "---" divider
//   a backslash starts a text line written verbatim; anything else is a text line.
//   "|" marks the caret (at most one; not part of the text).
//
// Styles and links are not written; tests that need them build blocks directly.

#include "ScratchpadFeature/PadTextView.h"
#include "ScratchpadFeature/ScratchDocument.h"

#include <QStringList>
#include <QTextCursor>

namespace PadNotation {

inline QList<ScratchBlock> blocks(const QString &notation, int *caret = nullptr)
{
    using Kind = ScratchBlock::Kind;
    QList<ScratchBlock> out;
    int position = 0;
    if (caret)
        *caret = -1;
    const QStringList lines = notation.split(QLatin1Char('\n'));
    for (QString line : lines) {
        int level = 0;
        while (line.startsWith(QLatin1String("  "))) {
            line.remove(0, 2);
            ++level;
        }
        ScratchBlock block;
        const struct
        {
            const char *mark;
            Kind kind;
            bool done;
        } marks[] = {{">> ", Kind::toggle, true}, {"> ", Kind::toggle, false}, {"- ", Kind::bullet, false},
                     {"[ ] ", Kind::todo, false}, {"[x] ", Kind::todo, true},  {"# ", Kind::heading1, false}};
        for (const auto &m : marks) {
            if (line.startsWith(QLatin1String(m.mark))) {
                block.type = m.kind;
                block.done = m.done;
                line.remove(0, int(qstrlen(m.mark)));
                break;
            }
        }
        int bar = int(line.indexOf(QLatin1Char('|')));
        if (bar >= 0)
            line.remove(bar, 1);
        if (line == QLatin1String("---") && block.type == Kind::text) {
            block.type = Kind::divider;
            line.clear();
            bar = bar >= 0 ? 0 : -1;
        } else if (line.startsWith(QLatin1Char('\\')) && block.type == Kind::text) {
            line.remove(0, 1); // a text line written verbatim
            bar = bar > 0 ? bar - 1 : bar;
        }
        const bool marked = hasMarker(block.type);
        if (bar >= 0 && caret)
            *caret = position + (marked ? 1 : 0) + bar;
        block.text = line;
        if (level > 0)
            block.level = level;
        position += (marked ? 1 : 0) + int(line.size()) + 1;
        out.append(block);
    }
    return out;
}

inline QString write(const QList<ScratchBlock> &blocks, int caret = -1)
{
    using Kind = ScratchBlock::Kind;
    if (blocks.isEmpty())
        return caret == 0 ? QStringLiteral("|") : QString();
    QStringList lines;
    int position = 0;
    for (const ScratchBlock &block : blocks) {
        QString mark;
        switch (block.type) {
        case Kind::bullet: mark = QStringLiteral("- "); break;
        case Kind::todo: mark = block.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] "); break;
        case Kind::toggle: mark = block.done ? QStringLiteral(">> ") : QStringLiteral("> "); break;
        case Kind::heading1: mark = QStringLiteral("# "); break;
        default: break;
        }
        const int markerWidth = hasMarker(block.type) ? 1 : 0;
        QString text = block.type == Kind::divider ? QStringLiteral("---") : block.text;
        const int length = markerWidth + int(block.text.size());
        if (caret >= position && caret <= position + length) {
            const int at = std::max(0, caret - position - markerWidth);
            if (block.type != Kind::divider)
                text.insert(at, QLatin1Char('|'));
            else
                text += QLatin1Char('|');
        }
        lines.append(QString(2 * block.level.value_or(0), QLatin1Char(' ')) + mark + text);
        position += length + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

// Loads the notation into the view with the caret at "|" (at the end when there is none).
inline void load(PadTextView &view, const QString &notation)
{
    int caret = -1;
    view.setBlocks(blocks(notation, &caret));
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(caret >= 0 ? caret : view.source().length());
    view.setTextCursor(cursor);
}

// The view's document with its caret.
inline QString shown(const PadTextView &view)
{
    const QTextCursor cursor = view.textCursor();
    return write(view.blocks(), cursor.hasSelection() ? -1 : cursor.position());
}

} // namespace PadNotation
