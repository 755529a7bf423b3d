#include "ScratchpadFeature/PadFolding.h"

namespace PadFolding {

using Kind = ScratchBlock::Kind;

QList<TextRange> hiddenRanges(const PadTextSource &text)
{
    QList<TextRange> ranges;
    bool inFold = false;
    int foldLevel = 0;
    int p = 0;
    const int length = text.length();
    while (p < length) {
        const ParagraphInfo info = text.paragraphInfo(p);
        if (!inFold || info.level <= foldLevel) {
            inFold = info.kind == Kind::toggle && info.done;
            foldLevel = inFold ? info.level : 0;
        } else if (!ranges.isEmpty() && ranges.last().end() == info.start) {
            ranges.last().length += info.length;
        } else {
            ranges.append({info.start, info.length});
        }
        if (info.length <= 0)
            break;
        p = info.start + info.length;
    }
    return ranges;
}

std::optional<TextRange> foldedRange(const QList<TextRange> &hidden, int location, const PadTextSource &text)
{
    for (const TextRange &range : hidden) {
        if (range.contains(location))
            return range;
    }
    if (location == text.length() && location > 0 && text.charAt(location - 1) != QLatin1Char('\n')) {
        for (const TextRange &range : hidden) {
            if (range.end() == location)
                return range;
        }
    }
    return std::nullopt;
}

int placeCaret(const TextRange &old, int proposed, const QList<TextRange> &hidden, const PadTextSource &text)
{
    int p = proposed;
    for (const TextRange &range : hidden) {
        if (!range.contains(p))
            continue;
        if (old.location >= range.location) {
            p = range.location - 1;
        } else {
            p = range.end();
            for (const TextRange &other : hidden) {
                if (other.contains(p)) {
                    p = range.location - 1;
                    break;
                }
            }
        }
        break;
    }
    if (p >= 0 && p < text.length() && text.charAt(p) == QChar(0xFFFC)) {
        const ParagraphInfo info = text.paragraphInfo(p);
        if (info.kind != Kind::text && info.start == p) {
            if (old.length == 0 && old.location == p + 1 && p > 0)
                p = p - 1;
            else
                p = p + 1;
        }
    }
    return std::max(0, p);
}

} // namespace PadFolding
