#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>
#include <QUrl>

#include <optional>

class QTextBlock;

// How the scratchpad's blocks live in a QTextDocument.
//
// Each block is one paragraph (QTextBlock); in plain text the paragraphs are separated by one
// line feed. A paragraph of a kind with a marker begins with one U+FFFC whose character format
// is a marker object (drawn by BlockMarkers); the block's text follows it. All positions are
// UTF-16 code units and equal to QTextDocument positions, a paragraph separator counting one.
//
// The paragraph's kind with its done flag and its indent level are user properties of its block
// format (PadFormat::blockKey, PadFormat::levelKey); the inline style bits of a run are a user
// property of its character format (PadFormat::styleKey). Links are anchors (anchorHref).
//
// The formats for each kind, done flag, level and style bits are made once, on first use, and
// compared by value: QTextDocument interns formats, so an unchanged paragraph is recognised
// without rewriting it.
namespace PadFormat {

// User properties.
inline constexpr int styleKey = QTextFormat::UserProperty + 0x5c01;  // int, ScratchTextStyle bits (char format)
inline constexpr int blockKey = QTextFormat::UserProperty + 0x5c02;  // string, block attribute value (block format)
inline constexpr int levelKey = QTextFormat::UserProperty + 0x5c03;  // int 1...3 (block format); absent at 0
inline constexpr int markerKey = QTextFormat::UserProperty + 0x5c04; // int, Marker (char format of U+FFFC)

// The object type of a marker character; BlockMarkers draws it.
inline constexpr int markerObjectType = QTextFormat::UserObject + 0x5c;

inline constexpr QChar markerChar = QChar(0xFFFC);
inline constexpr int deepestLevel = 3;
inline constexpr int maxTextLength = scratchMaxTextLength;

// The seven marker looks.
enum class Marker { bullet = 1, todo, todoDone, toggleOpen, toggleFolded, divider, heading };

// The marker of a kind with a marker; done matters for todo and toggle only.
Marker markerFor(ScratchBlock::Kind kind, bool done);

// "bullet", "todo" / "todo.done", "toggle" / "toggle.folded", "divider", "meeting", "heading1".."3";
// none for text.
std::optional<QString> blockAttributeValue(ScratchBlock::Kind kind, bool done);
struct KindAndDone
{
    ScratchBlock::Kind kind = ScratchBlock::Kind::text;
    bool done = false;
    bool operator==(const KindAndDone &) const = default;
};
// The reverse; "meeting", unknown strings and non-strings give text.
KindAndDone kindFromBlockAttribute(const QVariant &value);

// Whether a URL's scheme is one of http, https, mailto (case-insensitive).
bool isAllowedLinkUrl(const QUrl &url);

// The kinds the editor's text holds: meeting → text, heading2/3 → heading1.
ScratchBlock::Kind normalisedKind(ScratchBlock::Kind kind);
// The level a kind is shown at: 0...3 for indentable kinds, else 0.
int shownLevel(ScratchBlock::Kind kind, int level);

// The shared paragraph format of a kind, done flag and level: margins, line height and the
// block user properties. Other pairs than the six shown kinds at 0...3 give text at 0.
const QTextBlockFormat &paragraphFormat(ScratchBlock::Kind kind, bool done, int level);
// The shared font of a kind and the bold and italic bits of `bits`.
const QFont &blockFont(ScratchBlock::Kind kind, int bits);
// The character format of a marker (U+FFFC) of a kind and done flag.
const QTextCharFormat &markerFormat(ScratchBlock::Kind kind, bool done);
// Body font, ink colour, no style: what a fresh paragraph types with.
const QTextCharFormat &defaultTypingFormat();

// A link's look over `base`: anchor with href, accent colour, single muted underline.
QTextCharFormat withLink(QTextCharFormat base, const QUrl &url);
// `base` without link, colour and underline (the four link keys).
QTextCharFormat withoutLink(QTextCharFormat base);
// The link of a character format, when it has an anchor href that parses as a URL.
std::optional<QUrl> linkOf(const QTextCharFormat &format);

// Style bits of a character format (0 when absent or not an integer).
int styleBits(const QTextCharFormat &format);
// The character format that applyBlockFormat gives a run of text with `source`'s style bits and
// link: font, colour, underline and strike-through for the kind and done flag.
QTextCharFormat runFormat(ScratchBlock::Kind kind, bool done, const QTextCharFormat &source);

// The marker character's own block-kind reading: kind and done from a block format.
KindAndDone blockKind(const QTextBlockFormat &format);
int blockLevel(const QTextBlockFormat &format);

// Formats one paragraph in place (one QTextBlock): its block format, every run's character format
// and, for a kind with a marker whose first character is U+FFFC, the marker. Registers with the
// document's undo stack like any cursor edit.
void applyBlockFormat(ScratchBlock::Kind kind, bool done, int level, const QTextBlock &block);
// Whether the paragraph already carries what applyBlockFormat would give it.
bool isBlockFormatted(ScratchBlock::Kind kind, bool done, int level, const QTextBlock &block);

} // namespace PadFormat
