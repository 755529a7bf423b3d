#include "ScratchpadFeature/PadMarkdown.h"

#include "ScratchpadFeature/PadFormat.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace PadMarkdown {

using Kind = ScratchBlock::Kind;

// ---- writer ---------------------------------------------------------------------------------

QString markdownLine(const ScratchBlock &block)
{
    struct Insertion
    {
        int position;
        int rank;
        QString text;
    };
    const QString &text = block.text;
    const int n = int(text.size());
    QList<Insertion> insertions;
    for (const ScratchLink &link : block.links) {
        if (link.location < 0 || link.length < 0 || link.location + link.length > n)
            continue;
        insertions.append({link.location, 2, QStringLiteral("[")});
        insertions.append({link.location + link.length, -2,
                           QStringLiteral("](") + link.url.toString(QUrl::FullyEncoded) + QLatin1Char(')')});
    }
    if (block.styles) {
        for (const ScratchSpan &span : *block.styles) {
            if (span.location < 0 || span.length < 0 || span.location + span.length > n)
                continue;
            QString mark;
            if (span.style.contains(ScratchTextStyle::bold))
                mark += QLatin1String("**");
            if (span.style.contains(ScratchTextStyle::italic))
                mark += QLatin1Char('*');
            if (span.style.contains(ScratchTextStyle::strikethrough))
                mark += QLatin1String("~~");
            if (mark.isEmpty())
                continue;
            QString closing = mark;
            std::reverse(closing.begin(), closing.end());
            insertions.append({span.location, 1, mark});
            insertions.append({span.location + span.length, -1, closing});
        }
    }
    std::stable_sort(insertions.begin(), insertions.end(), [](const Insertion &a, const Insertion &b) {
        return a.position != b.position ? a.position < b.position : a.rank < b.rank;
    });
    QString body;
    body.reserve(n + 16 * insertions.size());
    int at = 0;
    for (const Insertion &insertion : insertions) {
        body += QStringView(text).mid(at, insertion.position - at);
        body += insertion.text;
        at = insertion.position;
    }
    body += QStringView(text).mid(at);

    const QString indent(4 * std::max(0, block.level.value_or(0)), QLatin1Char(' '));
    switch (block.type) {
    case Kind::bullet:
    case Kind::toggle:
        return indent + QLatin1String("- ") + body;
    case Kind::todo:
        return indent + (block.done ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + body;
    case Kind::divider:
        return QStringLiteral("---");
    case Kind::heading1:
    case Kind::heading2:
    case Kind::heading3:
        return QLatin1String("# ") + body;
    default:
        return indent + body;
    }
}

QString markdownText(const QList<ScratchBlock> &blocks)
{
    QStringList lines;
    lines.reserve(blocks.size());
    for (const ScratchBlock &block : blocks)
        lines.append(markdownLine(block));
    return lines.join(QLatin1Char('\n'));
}

// ---- inline reader --------------------------------------------------------------------------
//
// The reader finds links "[text](target)" and emphasis the way a regular expression search
// would (leftmost match, link before emphasis, longer marks first), but closes an emphasis at the
// nearest possible closing mark and looks every candidate up in tables built once per input, so
// a long line with many unmatched marks costs linear time rather than a rescan per mark.

namespace {

bool isMarkOrSpace(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~') || c.isSpace();
}

constexpr std::array<QLatin1String, 6> marks = {
    QLatin1String("***"), QLatin1String("**"), QLatin1String("__"),
    QLatin1String("~~"),  QLatin1String("*"),  QLatin1String("_"),
};

ScratchTextStyle markStyle(int mark)
{
    switch (mark) {
    case 0:
        return ScratchTextStyle::bold | ScratchTextStyle::italic;
    case 1:
    case 2:
        return ScratchTextStyle::bold;
    case 3:
        return ScratchTextStyle::strikethrough;
    default:
        return ScratchTextStyle::italic;
    }
}

// Emphasis nested deeper than this keeps its inner marks as written; it bounds the work on
// pathological input.
constexpr int maxDepth = 16;

class InlineReader
{
public:
    explicit InlineReader(const QString &s)
        : s(s)
        , n(int(s.size()))
    {
        nextStop.resize(n + 1);   // next ']' or line feed
        nextTarget.resize(n + 1); // next ')' or white space
        nextLineFeed.resize(n + 1);
        nextStop[n] = nextTarget[n] = nextLineFeed[n] = n;
        for (auto &table : closeAt)
            table.resize(n + 2, n);
        for (int i = n - 1; i >= 0; --i) {
            const QChar c = s[i];
            nextLineFeed[i] = c == QLatin1Char('\n') ? i : nextLineFeed[i + 1];
            nextStop[i] = (c == QLatin1Char(']') || c == QLatin1Char('\n')) ? i : nextStop[i + 1];
            nextTarget[i] = (c == QLatin1Char(')') || c.isSpace()) ? i : nextTarget[i + 1];
            for (int m = 0; m < int(marks.size()); ++m) {
                const bool closes = i >= 1 && !isMarkOrSpace(s[i - 1]) && QStringView(s).mid(i).startsWith(marks[m]);
                closeAt[m][i] = closes ? i : closeAt[m][i + 1];
            }
        }
    }

    Inline read(int lo, int hi, int depth) const
    {
        Inline out;
        QList<ScratchSpan> spans;
        int last = lo;
        int p = lo;
        while (p < hi) {
            const QChar c = s[p];
            if (c == QLatin1Char('[')) {
                if (const int end = linkEnd(p, hi); end > 0) {
                    out.text += QStringView(s).mid(last, p - last);
                    const int close = nextStop[p + 1];
                    const QString label = s.mid(p + 1, close - p - 1);
                    const QUrl url(s.mid(close + 2, end - 1 - (close + 2)), QUrl::StrictMode);
                    if (PadFormat::isAllowedLinkUrl(url)) {
                        out.links.append({int(out.text.size()), int(label.size()), url});
                        out.text += label;
                    } else {
                        out.text += QStringView(s).mid(p, end - p);
                    }
                    p = last = end;
                    continue;
                }
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                int mark = -1;
                int close = -1;
                for (int m = 0; m < int(marks.size()); ++m) {
                    if (!QStringView(s).mid(p, hi - p).startsWith(marks[m]))
                        continue;
                    const int q = p + int(marks[m].size());
                    if (q >= hi || isMarkOrSpace(s[q]))
                        continue;
                    const int e = closeAt[m][q + 1];
                    if (e + int(marks[m].size()) > hi || e > nextLineFeed[q])
                        continue;
                    mark = m;
                    close = e;
                    break;
                }
                if (mark >= 0) {
                    out.text += QStringView(s).mid(last, p - last);
                    const int width = int(marks[mark].size());
                    const int end = close + width;
                    if (endsWithLetterOrDigit(out.text) || depth >= maxDepth) {
                        out.text += QStringView(s).mid(p, end - p);
                    } else {
                        const Inline inner = read(p + width, close, depth + 1);
                        const int at = int(out.text.size());
                        for (ScratchLink link : inner.links) {
                            link.location += at;
                            out.links.append(link);
                        }
                        spans.append({at, int(inner.text.size()), markStyle(mark)});
                        out.text += inner.text;
                    }
                    p = last = end;
                    continue;
                }
            }
            ++p;
        }
        out.text += QStringView(s).mid(last, hi - last);
        if (!spans.isEmpty())
            out.styles = spans;
        return out;
    }

private:
    // End (exclusive) of a link that starts at `p`, or 0.
    int linkEnd(int p, int hi) const
    {
        const int close = nextStop[p + 1];
        if (close >= hi || s[close] != QLatin1Char(']') || close == p + 1)
            return 0;
        if (close + 1 >= hi || s[close + 1] != QLatin1Char('('))
            return 0;
        const int t = close + 2;
        const int stop = nextTarget[t];
        if (stop >= hi || s[stop] != QLatin1Char(')') || stop == t)
            return 0;
        return stop + 1;
    }

    static bool endsWithLetterOrDigit(const QString &text)
    {
        if (text.isEmpty())
            return false;
        char32_t c = text.back().unicode();
        if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
            c = QChar::surrogateToUcs4(text[text.size() - 2], text.back());
        return QChar::isLetterOrNumber(c);
    }

    const QString &s;
    const int n;
    QList<int> nextStop;
    QList<int> nextTarget;
    QList<int> nextLineFeed;
    std::array<QList<int>, marks.size()> closeAt;
};

} // namespace

Inline parseInlineMarkdown(const QString &text)
{
    const InlineReader reader(text);
    return reader.read(0, int(text.size()), 0);
}

// ---- line reader ----------------------------------------------------------------------------

ScratchBlock parseMarkdownLine(const QString &line, int indentWidth, int indentUnit)
{
    static const QRegularExpression heading(QRegularExpression::anchoredPattern(QStringLiteral("(#{1,3}) (.*)")),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(
        QRegularExpression::anchoredPattern(QStringLiteral("[-*+\\x{2022}] (?:\\[([ xX])\\] )?(.*)")),
        QRegularExpression::DotMatchesEverythingOption);

    int lead = 0;
    while (lead < line.size() && (line[lead] == QLatin1Char(' ') || line[lead] == QLatin1Char('\t')))
        ++lead;
    const QString rest = line.mid(lead);

    ScratchBlock block;
    const auto fill = [&block](const Inline &parsed) {
        block.text = parsed.text;
        block.links = parsed.links;
        block.styles = parsed.styles;
    };
    if (rest == QLatin1String("---") || rest == QLatin1String("***") || rest == QLatin1String("___")) {
        block.type = Kind::divider;
        return block;
    }
    if (const auto match = heading.match(rest); match.hasMatch()) {
        block.type = Kind::heading1;
        fill(parseInlineMarkdown(match.captured(2)));
        return block;
    }
    if (const auto match = item.match(rest); match.hasMatch()) {
        fill(parseInlineMarkdown(match.captured(2)));
        if (match.hasCaptured(1)) {
            block.type = Kind::todo;
            block.done = match.captured(1) != QLatin1String(" ");
        } else {
            block.type = Kind::bullet;
        }
        const int level = indentUnit > 0 ? indentWidth / indentUnit : 0;
        if (level >= 1)
            block.level = std::min(level, PadFormat::deepestLevel);
        return block;
    }
    fill(parseInlineMarkdown(line));
    return block;
}

QList<ScratchBlock> parseMarkdown(const QString &markdown)
{
    QString normalised = markdown;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    QList<int> widths;
    widths.reserve(lines.size());
    int unit = 0;
    for (const QString &line : lines) {
        int width = 0;
        for (const QChar c : line) {
            if (c == QLatin1Char(' '))
                width += 1;
            else if (c == QLatin1Char('\t'))
                width += 4;
            else
                break;
        }
        widths.append(width);
        if (width > 0 && (unit == 0 || width < unit))
            unit = width;
    }
    if (unit == 0)
        unit = 4;
    QList<ScratchBlock> blocks;
    blocks.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        blocks.append(parseMarkdownLine(lines[i], widths[i], unit));
    return blocks;
}

} // namespace PadMarkdown
