#pragma once

#include <QColor>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The scratchpad's document: an ordered list of typed blocks, one block per paragraph of the
// editor. Plain values with structural equality; nothing here touches files, secrets or views.
//
// Every position and length (spans, links) counts UTF-16 code units from the first character of
// the block's `text`; the marker character the editor puts in front of some paragraphs is never
// counted.

// The most UTF-16 code units that the user's edits may give the editor's text (a document read
// from its file may hold more; it is never cut). The file store bounds what it reads by it.
inline constexpr int scratchMaxTextLength = 50000;

// Inline style bits of a run. An option set over an integer: any integer is kept as read (bits
// other than the four below carry no meaning), and the JSON form is the raw integer.
// (DesignSystem already names its text-size styles `TextStyle`, hence the longer name.)
struct ScratchTextStyle
{
    int rawValue = 0;

    static const ScratchTextStyle bold;          // 1
    static const ScratchTextStyle italic;        // 2
    static const ScratchTextStyle underline;     // 4
    static const ScratchTextStyle strikethrough; // 8

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(ScratchTextStyle other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr ScratchTextStyle operator|(ScratchTextStyle other) const { return {rawValue | other.rawValue}; }
    constexpr ScratchTextStyle operator&(ScratchTextStyle other) const { return {rawValue & other.rawValue}; }
    constexpr ScratchTextStyle subtracting(ScratchTextStyle other) const { return {rawValue & ~other.rawValue}; }
    constexpr ScratchTextStyle &operator|=(ScratchTextStyle other)
    {
        rawValue |= other.rawValue;
        return *this;
    }
    bool operator==(const ScratchTextStyle &) const = default;
};
inline constexpr ScratchTextStyle ScratchTextStyle::bold{1};
inline constexpr ScratchTextStyle ScratchTextStyle::italic{2};
inline constexpr ScratchTextStyle ScratchTextStyle::underline{4};
inline constexpr ScratchTextStyle ScratchTextStyle::strikethrough{8};

size_t qHash(ScratchTextStyle style, size_t seed = 0) noexcept;

// A styled run inside a block's text.
struct ScratchSpan
{
    int location = 0;
    int length = 0;
    ScratchTextStyle style;

    bool operator==(const ScratchSpan &) const = default;
};

// A link run inside a block's text; `url` is absolute.
struct ScratchLink
{
    int location = 0;
    int length = 0;
    QUrl url;

    bool operator==(const ScratchLink &) const = default;
};

struct ScratchBlock
{
    // Stored by the raw strings of kindToString; the order is the declaration order of the
    // stored form.
    enum class Kind {
        text,
        bullet,
        todo,
        toggle,
        divider,
        meeting,  // kept as stored, shown and exported like text
        heading1,
        heading2, // shown and kept by the editor as heading1
        heading3, // shown and kept by the editor as heading1
    };

    Kind type = Kind::text;
    QString text;     // without marker character and without line break
    bool done = false; // todo: checked; toggle: folded; otherwise false and ignored
    QList<ScratchLink> links;
    std::optional<int> level;                     // absent means level 0
    std::optional<QList<ScratchSpan>> styles;     // absent means no styled run (never empty from the editor)

    bool operator==(const ScratchBlock &) const = default;
};

size_t qHash(ScratchBlock::Kind kind, size_t seed = 0) noexcept;

// The raw value of a kind ("text", "bullet", ..., "heading3").
QString kindToString(ScratchBlock::Kind kind);
// The kind whose raw value equals `raw` exactly (case-sensitive); none for any other string.
std::optional<ScratchBlock::Kind> kindFromString(const QString &raw);

// Every kind except text and meeting: the paragraph starts with one U+FFFC carrying the marker.
bool hasMarker(ScratchBlock::Kind kind);
// text, bullet, todo, toggle: the only kinds shown indented (levels 0...3).
bool isIndentable(ScratchBlock::Kind kind);
// bullet and todo.
bool isList(ScratchBlock::Kind kind);

// JSON form. A block always writes "type", "text", "done" and "links" (an empty array when there
// are none), and "level" / "styles" only when present. Reading needs the first four with the
// right JSON types, a known "type" and valid link URLs; "level" and "styles" may be missing or
// null; unknown members are ignored.
QJsonObject toJson(const ScratchSpan &span);
QJsonObject toJson(const ScratchLink &link);
QJsonObject toJson(const ScratchBlock &block);
QJsonArray toJson(const QList<ScratchBlock> &blocks);

std::optional<ScratchSpan> spanFromJson(const QJsonValue &value);
std::optional<ScratchLink> linkFromJson(const QJsonValue &value);
std::optional<ScratchBlock> blockFromJson(const QJsonValue &value);
// One failing block fails the whole list.
std::optional<QList<ScratchBlock>> blocksFromJson(const QJsonValue &value);

// The scratchpad's shared look: six colours, the body font and the bullet column width. Each
// value is made once on first use and kept.
struct PadTheme
{
    PadTheme() = delete;

    static constexpr QColor ink = QColor(QColor::Rgb, 0xffff, 245 * 257, 245 * 257, 247 * 257);         // paragraph text, bullet glyph
    static constexpr QColor accent = QColor(QColor::Rgb, 0xffff, 245 * 257, 163 * 257, 59 * 257);       // link text, checked to-do fill
    static constexpr QColor muted = QColor(QColor::Rgb, 0xffff, 99 * 257, 99 * 257, 102 * 257);         // checked to-do text, link underline, unchecked ring
    static constexpr QColor caret = QColor(QColor::Rgb, 0xffff, 189 * 257, 189 * 257, 189 * 257);      // insertion point
    static constexpr QColor placeholder = QColor(QColor::Rgb, 0xffff, 72 * 257, 72 * 257, 74 * 257);    // the section's placeholder
    static constexpr QColor rule = QColor(QColor::Rgb, 0xffff, 44 * 257, 44 * 257, 46 * 257);           // divider line

    // The application's system font at 16 points, regular. Needs a QGuiApplication.
    static const QFont &bodyFont();
    // Width of "-" in bodyFont, rounded up to a whole point, plus 6: a bullet's marker column.
    static qreal bulletWidth();
};
