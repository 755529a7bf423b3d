#include "ScratchpadFeature/TypingRules.h"

#include "ScratchpadFeature/InlineAutoFormat.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TypingRules {

using Kind = ScratchBlock::Kind;

namespace {

constexpr QChar marker(0xFFFC);
const QString lineFeed = QStringLiteral("\n");

Decision refuse(QList<Action> actions = {})
{
    return Decision{false, std::move(actions)};
}

bool atParagraphStart(const PadTextSource &text, int location)
{
    return location == 0 || text.charAt(location - 1) == QLatin1Char('\n');
}

// Whether the removed range ends exactly where a block paragraph (one with a marker) starts.
bool endsAtMarker(const PadTextSource &text, int location, int length)
{
    const int end = location + length;
    return length > 0 && end < text.length() && text.charAt(end) == marker
        && text.charAt(end - 1) == QLatin1Char('\n');
}

} // namespace

std::optional<Kind> prefixShortcutKind(const QString &prefix)
{
    if (prefix == QLatin1String("-") || prefix == QLatin1String("*"))
        return Kind::bullet;
    if (prefix == QLatin1String("[]") || prefix == QLatin1String("[ ]"))
        return Kind::todo;
    if (prefix == QLatin1String(">"))
        return Kind::toggle;
    if (prefix == QLatin1String("#"))
        return Kind::heading1;
    return std::nullopt;
}

QString cutToRoom(const QString &text, int room)
{
    if (room <= 0)
        return {};
    if (text.size() <= room)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(room);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

std::optional<Decision> staleText(const Context &context, const ProposedEdit &)
{
    if (context.stale)
        return refuse({Reload{}});
    return std::nullopt;
}

std::optional<Decision> lengthLimit(const Context &context, const ProposedEdit &edit)
{
    if (edit.replacement.isEmpty())
        return std::nullopt;
    const int room = maxTextLength - (context.text.length() - edit.length);
    if (edit.replacement.size() <= room)
        return std::nullopt;
    if (room <= 0)
        return refuse();
    // The cut text meets the marker rule as typed text would: it may not leave a marker inside it.
    const ProposedEdit cut{edit.location, edit.length, cutToRoom(edit.replacement, room)};
    if (auto joined = joinMarkerParagraph(context, cut))
        return joined;
    return refuse({ReplacePlain{cut.location, cut.length, cut.replacement}});
}

std::optional<Decision> joinMarkerParagraph(const Context &context, const ProposedEdit &edit)
{
    const PadTextSource &text = context.text;
    const int L = edit.location;
    const int N = edit.length;
    const QString &R = edit.replacement;
    if (R.endsWith(QLatin1Char('\n')) || !endsAtMarker(text, L, N))
        return std::nullopt;
    if (R.isEmpty() && atParagraphStart(text, L))
        return std::nullopt; // a whole paragraph goes; the block below stays as it is
    return refuse({ReplacePlain{L, N + 1, R}});
}

std::optional<Decision> tabCharacter(const Context &, const ProposedEdit &edit)
{
    if (edit.replacement == QLatin1String("\t"))
        return refuse();
    return std::nullopt;
}

std::optional<Decision> deleteOne(const Context &context, const ProposedEdit &edit)
{
    if (edit.length != 1 || !edit.replacement.isEmpty())
        return std::nullopt;
    const PadTextSource &text = context.text;
    const int L = edit.location;
    const ParagraphInfo info = text.paragraphInfo(L);
    if (L == info.start && info.level > 0
        && (info.kind == Kind::bullet || info.kind == Kind::todo || info.kind == Kind::toggle))
        return refuse({ShiftLevel{-1, L}});
    if (L < text.length() && text.charAt(L) == QLatin1Char('\n')) {
        // Also when that line is folded away: it comes out of the fold, and nothing is deleted.
        const ParagraphInfo next = text.paragraphInfo(L + 1);
        if (next.start == L + 1 && next.kind == Kind::text && next.level > 0)
            return refuse({ShiftLevel{-1, L + 1}});
    }
    return std::nullopt;
}

std::optional<Decision> hiddenText(const Context &context, const ProposedEdit &edit)
{
    if (edit.length <= 0)
        return std::nullopt;
    const int a = edit.location;
    const int b = edit.location + edit.length;
    for (const TextRange &hidden : context.hidden) {
        const int ha = hidden.location - 1; // with the folded toggle's line feed
        const int hb = hidden.end();
        const bool shares = a < hb && ha < b;
        const bool whole = a <= hidden.location && b >= hidden.end();
        if (shares && !whole)
            return refuse();
    }
    return std::nullopt;
}

std::optional<Decision> dividerLine(const Context &context, const ProposedEdit &edit)
{
    if (edit.replacement.isEmpty() || edit.replacement == lineFeed)
        return std::nullopt;
    if (context.text.paragraphInfo(edit.location).kind == Kind::divider)
        return refuse();
    return std::nullopt;
}

std::optional<Decision> prefixShortcut(const Context &context, const ProposedEdit &edit)
{
    if (edit.replacement != QLatin1String(" ") || edit.length != 0)
        return std::nullopt;
    const ParagraphInfo info = context.text.paragraphInfo(edit.location);
    if (info.kind != Kind::text || edit.location - info.start > 3)
        return std::nullopt;
    const auto kind = prefixShortcutKind(context.text.text(info.start, edit.location));
    if (!kind)
        return std::nullopt;
    const int level = isIndentable(*kind) ? info.level : 0;
    return refuse({MakeBlock{info.start, edit.location - info.start, *kind, level, *kind == Kind::heading1}});
}

std::optional<Decision> inlineFormat(const Context &context, const ProposedEdit &edit)
{
    const QString &R = edit.replacement;
    if (edit.length != 0 || (R != QLatin1String("*") && R != QLatin1String("_") && R != QLatin1String("~")))
        return std::nullopt;
    const ParagraphInfo info = context.text.paragraphInfo(edit.location);
    const auto match = autoFormatInline(context.text.text(info.start, edit.location) + R);
    if (!match)
        return std::nullopt;
    const int S = info.start;
    return refuse({InlineFormat{S + match->markerStart, edit.location, S + match->markerStart + match->markerLength,
                                match->contentLength, match->style.rawValue}});
}

std::optional<Decision> dividerShortcut(const Context &context, const ProposedEdit &edit)
{
    const QString &R = edit.replacement;
    int count = 0;
    if (R == QLatin1String("-"))
        count = 2;
    else if (R == lineFeed)
        count = 3;
    else
        return std::nullopt;
    const ParagraphInfo info = context.text.paragraphInfo(edit.location);
    if (info.kind != Kind::text || edit.length != 0 || edit.location != contentEnd(context.text, info)
        || edit.location - info.start != count)
        return std::nullopt;
    if (context.text.text(info.start, edit.location) != QString(count, QLatin1Char('-')))
        return std::nullopt;
    return refuse({MakeDivider{info.start, count, info.level}});
}

std::optional<Decision> returnKey(const Context &context, const ProposedEdit &edit)
{
    if (edit.replacement != lineFeed)
        return std::nullopt;
    const PadTextSource &text = context.text;
    const int L = edit.location;
    const int N = edit.length;
    const ParagraphInfo info = text.paragraphInfo(L);
    const int S = info.start;
    const int V = info.level;
    const int E = contentEnd(text, info);

    // a. A heading ends; the next line is plain.
    if (info.kind == Kind::heading1 && N == 0 && L == E)
        return refuse({PlainLine{L, 0, true}});
    // b. End of a toggle's line.
    if (info.kind == Kind::toggle && N == 0 && L == E) {
        if (L == S + 1)
            return refuse({RemoveMarker{S}});
        if (!info.done)
            return refuse({InsertBlock{S + info.length, Kind::text, std::min(V + 1, 3), std::nullopt}});
        int at = S + info.length;
        for (const TextRange &hidden : context.hidden) {
            if (hidden.location == at) {
                at = hidden.end();
                break;
            }
        }
        return refuse({InsertBlock{at, Kind::toggle, V, std::nullopt}});
    }
    // c. Start of a toggle's text: an empty line opens above it.
    if (info.kind == Kind::toggle && N == 0 && L == S + 1 && L < E)
        return refuse({InsertBlock{S, Kind::text, V, L + 1}});
    // d. Indented text.
    if (info.kind == Kind::text && V > 0 && N == 0) {
        if (E == S)
            return refuse({ShiftLevel{-1, L}});
        if (L == text.length())
            return refuse({PlainLine{L, V, false}});
    }
    // e. Lists.
    if (!isList(info.kind) || S >= L)
        return std::nullopt;
    if (E - S == 1) {
        if (V > 0)
            return refuse({ShiftLevel{-1, L}});
        return refuse({RemoveMarker{S}});
    }
    // A selection that ends where a block starts leaves that block as it is behind a plain line
    // break: a new item would put a second marker in front of its own.
    if (endsAtMarker(text, L, N))
        return std::nullopt;
    return refuse({SplitItem{L, N, info.kind, V}});
}

Decision decide(const Context &context, const ProposedEdit &edit)
{
    using Rule = std::optional<Decision> (*)(const Context &, const ProposedEdit &);
    static constexpr Rule rules[] = {
        staleText,   lengthLimit,    joinMarkerParagraph, tabCharacter,    deleteOne, hiddenText,
        dividerLine, prefixShortcut, inlineFormat,        dividerShortcut, returnKey,
    };
    for (const Rule rule : rules) {
        if (auto decision = rule(context, edit))
            return *decision;
    }
    return Decision{true, {}};
}

} // namespace TypingRules
