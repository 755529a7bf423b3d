#pragma once

#include "ScratchpadFeature/PadTextSource.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The editor's typing rules: for every edit the user proposes (typed text, Return, a deletion, a
// paste, an input-method commit), whether it goes through as proposed, is refused, or is replaced
// by edits of the editor's own. Pure: reads the text through PadTextSource and returns the
// decision; the text view carries it out (each transformed edit one undo step).
namespace TypingRules {

// The user's proposed change: replace (location, length) with `replacement`.
struct ProposedEdit
{
    int location = 0;
    int length = 0;
    QString replacement;
};

// Edits the rules ask of the view.
struct Reload // the text is stale: load the model's blocks again
{
    bool operator==(const Reload &) const = default;
};
struct ReplacePlain // (location, length) ← text in the typing format; caret after it
{
    int location = 0;
    int length = 0;
    QString text;
    bool operator==(const ReplacePlain &) const = default;
};
struct ShiftLevel
{
    int step = 0;
    int location = 0;
    bool operator==(const ShiftLevel &) const = default;
};
struct MakeBlock // (location, length) ← the marker of kind at level; caret after the marker
{
    int location = 0;
    int length = 0;
    ScratchBlock::Kind kind = ScratchBlock::Kind::text;
    int level = 0;
    bool resetTypingStyle = false;
    bool operator==(const MakeBlock &) const = default;
};
struct InlineFormat // (from, to) ← copy of (copyFrom, copyLength) with `bits` added; caret after it
{
    int from = 0;
    int to = 0;
    int copyFrom = 0;
    int copyLength = 0;
    int bits = 0;
    bool operator==(const InlineFormat &) const = default;
};
struct MakeDivider // the first `count` characters of the paragraph at `start` become a divider line
{
    int start = 0;
    int count = 0;
    int level = 0; // of the line that follows
    bool operator==(const MakeDivider &) const = default;
};
struct PlainLine // a plain text line break at `location`, the new line at `level`
{
    int location = 0;
    int level = 0;
    bool defaultFormat = false; // the typing format becomes the default one
    bool operator==(const PlainLine &) const = default;
};
struct RemoveMarker // the marker at `start` goes; the paragraph becomes text; typing format default
{
    int start = 0;
    bool operator==(const RemoveMarker &) const = default;
};
struct InsertBlock
{
    int location = 0;
    ScratchBlock::Kind kind = ScratchBlock::Kind::text;
    int level = 0;
    std::optional<int> caretAfter; // caret put here afterwards
    bool operator==(const InsertBlock &) const = default;
};
struct SplitItem // (location, length) ← a new item of kind at level; caret after its marker
{
    int location = 0;
    int length = 0;
    ScratchBlock::Kind kind = ScratchBlock::Kind::text;
    int level = 0;
    bool operator==(const SplitItem &) const = default;
};

using Action = std::variant<Reload, ReplacePlain, ShiftLevel, MakeBlock, InlineFormat, MakeDivider, PlainLine,
                            RemoveMarker, InsertBlock, SplitItem>;

struct Decision
{
    bool allow = false;     // apply the proposed edit as it is
    QList<Action> actions;  // otherwise these, in order (none: the edit is dropped)
    bool operator==(const Decision &) const = default;
};

struct Context
{
    const PadTextSource &text;
    const QList<TextRange> &hidden; // folded-away ranges
    bool stale = false;             // the model changed since the text was loaded
};

inline constexpr int maxTextLength = scratchMaxTextLength;

// The whole rule table, first decisive rule wins.
Decision decide(const Context &context, const ProposedEdit &edit);

// The single rules, in the order decide() runs them; each returns a decision when it decides.
std::optional<Decision> staleText(const Context &, const ProposedEdit &);
std::optional<Decision> lengthLimit(const Context &, const ProposedEdit &);
std::optional<Decision> joinMarkerParagraph(const Context &, const ProposedEdit &);
std::optional<Decision> tabCharacter(const Context &, const ProposedEdit &);
std::optional<Decision> deleteOne(const Context &, const ProposedEdit &);
std::optional<Decision> hiddenText(const Context &, const ProposedEdit &);
std::optional<Decision> dividerLine(const Context &, const ProposedEdit &);
std::optional<Decision> prefixShortcut(const Context &, const ProposedEdit &);
std::optional<Decision> inlineFormat(const Context &, const ProposedEdit &);
std::optional<Decision> dividerShortcut(const Context &, const ProposedEdit &);
std::optional<Decision> returnKey(const Context &, const ProposedEdit &);

// The kind a typed prefix followed by a space makes ("-", "*", "[]", "[ ]", ">", "#").
std::optional<ScratchBlock::Kind> prefixShortcutKind(const QString &prefix);

// `text` cut to at most `room` code units at the start of a composed character sequence.
QString cutToRoom(const QString &text, int room);

} // namespace TypingRules
