#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QList>
#include <QString>

#include <optional>

// The scratchpad's markdown: what copy and cut put on the clipboard and what paste reads.
// One line per block; four spaces per level; "- ", "- [ ] " / "- [x] ", "# " and "---" marks;
// inline "**", "*", "~~" and "[text](url)" marks. Nothing the user typed is escaped.
namespace PadMarkdown {

QString markdownLine(const ScratchBlock &block);
// The lines of the blocks joined by line feeds, none after the last.
QString markdownText(const QList<ScratchBlock> &blocks);

// Exactly one block per line (CR LF read as LF). Bullets and to-dos take their level from the
// indent over the smallest indent of the text (a tab counts four spaces).
QList<ScratchBlock> parseMarkdown(const QString &markdown);
ScratchBlock parseMarkdownLine(const QString &line, int indentWidth, int indentUnit);

struct Inline
{
    QString text;
    QList<ScratchLink> links;
    std::optional<QList<ScratchSpan>> styles;
    bool operator==(const Inline &) const = default;
};
// Links "[text](url)" with an http, https or mailto target, and emphasis "***", "**", "__",
// "~~", "*", "_" around content that neither begins nor ends with a mark character or white
// space; an emphasis closes at the nearest possible closing mark, so "*a* and *b*" is two spans.
// Marks right after a letter or digit stay literal. Runs in time linear in the input.
Inline parseInlineMarkdown(const QString &text);

} // namespace PadMarkdown
