#include "ScratchpadFeature/PadFormat.h"

#include "DesignSystem/Tokens.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>

namespace PadFormat {

using Kind = ScratchBlock::Kind;

Marker markerFor(Kind kind, bool done)
{
    switch (kind) {
    case Kind::bullet:
        return Marker::bullet;
    case Kind::todo:
        return done ? Marker::todoDone : Marker::todo;
    case Kind::toggle:
        return done ? Marker::toggleFolded : Marker::toggleOpen;
    case Kind::divider:
        return Marker::divider;
    default:
        return Marker::heading;
    }
}

std::optional<QString> blockAttributeValue(Kind kind, bool done)
{
    switch (kind) {
    case Kind::text:
        return std::nullopt;
    case Kind::todo:
        return done ? QStringLiteral("todo.done") : QStringLiteral("todo");
    case Kind::toggle:
        return done ? QStringLiteral("toggle.folded") : QStringLiteral("toggle");
    default:
        return kindToString(kind);
    }
}

KindAndDone kindFromBlockAttribute(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString raw = value.toString();
    if (raw == QLatin1String("todo.done"))
        return {Kind::todo, true};
    if (raw == QLatin1String("toggle.folded"))
        return {Kind::toggle, true};
    const auto kind = kindFromString(raw);
    if (!kind || *kind == Kind::meeting)
        return {};
    return {*kind, false};
}

bool isAllowedLinkUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

Kind normalisedKind(Kind kind)
{
    switch (kind) {
    case Kind::meeting:
        return Kind::text;
    case Kind::heading2:
    case Kind::heading3:
        return Kind::heading1;
    default:
        return kind;
    }
}

int shownLevel(Kind kind, int level)
{
    return isIndentable(kind) ? std::clamp(level, 0, deepestLevel) : 0;
}

namespace {

// Index of a shown kind in the format tables; -1 for kinds the editor never shows.
int shownIndex(Kind kind)
{
    switch (kind) {
    case Kind::text:
        return 0;
    case Kind::bullet:
        return 1;
    case Kind::todo:
        return 2;
    case Kind::toggle:
        return 3;
    case Kind::divider:
        return 4;
    case Kind::heading1:
        return 5;
    default:
        return -1;
    }
}

constexpr Kind shownKinds[] = {Kind::text, Kind::bullet, Kind::todo, Kind::toggle, Kind::divider, Kind::heading1};

QTextBlockFormat makeParagraphFormat(Kind kind, bool done, int level)
{
    QTextBlockFormat format;
    const qreal indent = 24.0 * level;
    qreal head = indent;
    if (kind == Kind::bullet)
        head += PadTheme::bulletWidth();
    else if (kind == Kind::todo || kind == Kind::toggle)
        head += 24;
    // Qt's left margin is the head indent of every line; the first line's negative text indent
    // brings the marker back out to the level's column.
    format.setLeftMargin(head);
    format.setTextIndent(indent - head);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    if (kind == Kind::heading1)
        format.setLineHeight(24, QTextBlockFormat::FixedHeight);
    else if (kind != Kind::divider)
        format.setLineHeight(22, QTextBlockFormat::FixedHeight);
    if (const auto value = blockAttributeValue(kind, done))
        format.setProperty(blockKey, *value);
    if (level > 0)
        format.setProperty(levelKey, level);
    return format;
}

} // namespace

const QTextBlockFormat &paragraphFormat(Kind kind, bool done, int level)
{
    // kind × done × level 0...3
    static const auto table = [] {
        std::array<QTextBlockFormat, 6 * 2 * 4> formats;
        for (int k = 0; k < 6; ++k)
            for (int d = 0; d < 2; ++d)
                for (int l = 0; l < 4; ++l)
                    formats[(k * 2 + d) * 4 + l] = makeParagraphFormat(shownKinds[k], d == 1, l);
        return formats;
    }();
    const int k = shownIndex(kind);
    if (k < 0 || level < 0 || level > deepestLevel)
        return table[0];
    const bool d = done && (kind == Kind::todo || kind == Kind::toggle);
    return table[(k * 2 + (d ? 1 : 0)) * 4 + level];
}

const QFont &blockFont(Kind kind, int bits)
{
    static const auto table = [] {
        std::array<QFont, 8> fonts;
        for (int heading = 0; heading < 2; ++heading) {
            for (int b = 0; b < 4; ++b) {
                const bool bold = b & 1;
                QFont font = heading ? NotchFont::system(17, bold ? QFont::Bold : QFont::DemiBold)
                                     : NotchFont::system(PadTheme::bodyFont().pixelSize(), bold ? QFont::Bold : QFont::Normal);
                font.setItalic(b & 2);
                fonts[heading * 4 + b] = font;
            }
        }
        return fonts;
    }();
    return table[(kind == Kind::heading1 ? 4 : 0) + (bits & 3)];
}

const QTextCharFormat &markerFormat(Kind kind, bool done)
{
    static const auto table = [] {
        QHash<int, QTextCharFormat> formats;
        for (int m = int(Marker::bullet); m <= int(Marker::heading); ++m) {
            QTextCharFormat format;
            format.setObjectType(markerObjectType);
            format.setProperty(markerKey, m);
            format.setFont(PadTheme::bodyFont());
            format.setForeground(PadTheme::ink);
            formats.insert(m, format);
        }
        return formats;
    }();
    return table.find(int(markerFor(kind, done))).value();
}

const QTextCharFormat &defaultTypingFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setFont(blockFont(Kind::text, 0));
        f.setForeground(PadTheme::ink);
        return f;
    }();
    return format;
}

QTextCharFormat withLink(QTextCharFormat base, const QUrl &url)
{
    base.setAnchor(true);
    base.setAnchorHref(url.toString(QUrl::FullyEncoded));
    base.setForeground(PadTheme::accent);
    base.setFontUnderline(true);
    base.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    base.setUnderlineColor(PadTheme::muted);
    return base;
}

QTextCharFormat withoutLink(QTextCharFormat base)
{
    base.clearProperty(QTextFormat::IsAnchor);
    base.clearProperty(QTextFormat::AnchorHref);
    base.clearProperty(QTextFormat::ForegroundBrush);
    base.clearProperty(QTextFormat::TextUnderlineStyle);
    base.clearProperty(QTextFormat::FontUnderline);
    base.clearProperty(QTextFormat::TextUnderlineColor);
    return base;
}

std::optional<QUrl> linkOf(const QTextCharFormat &format)
{
    if (!format.isAnchor())
        return std::nullopt;
    const QString href = format.anchorHref();
    if (href.isEmpty())
        return std::nullopt;
    const QUrl url(href, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

int styleBits(const QTextCharFormat &format)
{
    const QVariant value = format.property(styleKey);
    return value.typeId() == QMetaType::Int ? value.toInt() : 0;
}

QTextCharFormat runFormat(Kind kind, bool done, const QTextCharFormat &source)
{
    const int bits = styleBits(source);
    const bool checked = kind == Kind::todo && done;
    QTextCharFormat format;
    format.setFont(blockFont(kind, bits));
    format.setForeground(checked ? PadTheme::muted : PadTheme::ink);
    if (bits != 0)
        format.setProperty(styleKey, bits);
    if (bits & ScratchTextStyle::underline.rawValue)
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    if ((bits & ScratchTextStyle::strikethrough.rawValue) || checked)
        format.setFontStrikeOut(true);
    if (const auto url = linkOf(source); url && isAllowedLinkUrl(*url))
        format = withLink(format, *url);
    return format;
}

KindAndDone blockKind(const QTextBlockFormat &format)
{
    return kindFromBlockAttribute(format.property(blockKey));
}

int blockLevel(const QTextBlockFormat &format)
{
    const QVariant value = format.property(levelKey);
    return value.typeId() == QMetaType::Int ? value.toInt() : 0;
}

void applyBlockFormat(Kind kind, bool done, int level, const QTextBlock &block)
{
    if (!block.isValid())
        return;
    kind = normalisedKind(kind);
    done = done && (kind == Kind::todo || kind == Kind::toggle);
    QTextDocument *document = const_cast<QTextDocument *>(block.document());
    QTextCursor cursor(document);
    cursor.setPosition(block.position());
    const QTextBlockFormat &paragraph = paragraphFormat(kind, done, shownLevel(kind, level));
    if (block.blockFormat() != paragraph)
        cursor.setBlockFormat(paragraph);

    const int start = block.position();
    const bool marked = hasMarker(kind) && block.length() > 1 && document->characterAt(start) == markerChar;
    // The runs are read first: setting a format merges and splits fragments under an iterator.
    struct Run
    {
        int from;
        int length;
        QTextCharFormat format;
    };
    QList<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        runs.append({fragment.position(), fragment.length(), fragment.charFormat()});
    }
    for (Run run : runs) {
        if (marked && run.from == start) {
            const QTextCharFormat &marker = markerFormat(kind, done);
            if (run.format != marker || run.length > 1) {
                cursor.setPosition(start);
                cursor.setPosition(start + 1, QTextCursor::KeepAnchor);
                cursor.setCharFormat(marker);
            }
            ++run.from;
            --run.length;
        }
        if (run.length <= 0)
            continue;
        const QTextCharFormat wanted = runFormat(kind, done, run.format);
        if (run.format == wanted)
            continue;
        cursor.setPosition(run.from);
        cursor.setPosition(run.from + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(wanted);
    }
}

bool isBlockFormatted(Kind kind, bool done, int level, const QTextBlock &block)
{
    if (!block.isValid())
        return true;
    done = done && (kind == Kind::todo || kind == Kind::toggle);
    if (block.blockFormat() != paragraphFormat(kind, done, level))
        return false;
    if (block.length() <= 1)
        return true;
    QTextBlock::iterator last;
    bool first = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (first && hasMarker(kind)) {
            if (fragment.charFormat() != markerFormat(kind, done))
                return false;
        }
        first = false;
        last = it;
    }
    const QTextFragment tail = last.fragment();
    if (hasMarker(kind) && tail.position() == block.position() && tail.length() == 1)
        return true; // only the marker
    const QTextCharFormat format = tail.charFormat();
    return format == runFormat(kind, done, format);
}

} // namespace PadFormat
