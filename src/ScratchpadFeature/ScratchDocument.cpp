#include "ScratchpadFeature/ScratchDocument.h"

#include "DesignSystem/Tokens.h"

#include <QFontMetricsF>
#include <QHashFunctions>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::array<const char *, 9> kindNames = {
    "text", "bullet", "todo", "toggle", "divider", "meeting", "heading1", "heading2", "heading3",
};

// A JSON number that is a whole number in int range (what an integer member must hold).
std::optional<int> intOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

}

size_t qHash(ScratchTextStyle style, size_t seed) noexcept
{
    return ::qHash(style.rawValue, seed);
}

size_t qHash(ScratchBlock::Kind kind, size_t seed) noexcept
{
    return ::qHash(int(kind), seed);
}

QString kindToString(ScratchBlock::Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}

std::optional<ScratchBlock::Kind> kindFromString(const QString &raw)
{
    for (size_t i = 0; i < kindNames.size(); ++i) {
        if (raw == QLatin1String(kindNames[i]))
            return ScratchBlock::Kind(i);
    }
    return std::nullopt;
}

bool hasMarker(ScratchBlock::Kind kind)
{
    return kind != ScratchBlock::Kind::text && kind != ScratchBlock::Kind::meeting;
}

bool isIndentable(ScratchBlock::Kind kind)
{
    using K = ScratchBlock::Kind;
    return kind == K::text || kind == K::bullet || kind == K::todo || kind == K::toggle;
}

bool isList(ScratchBlock::Kind kind)
{
    return kind == ScratchBlock::Kind::bullet || kind == ScratchBlock::Kind::todo;
}

QJsonObject toJson(const ScratchSpan &span)
{
    return QJsonObject{{"location", span.location}, {"length", span.length}, {"style", span.style.rawValue}};
}

QJsonObject toJson(const ScratchLink &link)
{
    return QJsonObject{{"location", link.location},
                       {"length", link.length},
                       {"url", link.url.toString(QUrl::FullyEncoded)}};
}

QJsonObject toJson(const ScratchBlock &block)
{
    QJsonArray links;
    for (const ScratchLink &link : block.links)
        links.append(toJson(link));
    QJsonObject object{{"type", kindToString(block.type)}, {"text", block.text}, {"done", block.done}, {"links", links}};
    if (block.level)
        object.insert(QStringLiteral("level"), *block.level);
    if (block.styles) {
        QJsonArray styles;
        for (const ScratchSpan &span : *block.styles)
            styles.append(toJson(span));
        object.insert(QStringLiteral("styles"), styles);
    }
    return object;
}

QJsonArray toJson(const QList<ScratchBlock> &blocks)
{
    QJsonArray array;
    for (const ScratchBlock &block : blocks)
        array.append(toJson(block));
    return array;
}

std::optional<ScratchSpan> spanFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto location = intOf(object.value(QLatin1String("location")));
    const auto length = intOf(object.value(QLatin1String("length")));
    const auto style = intOf(object.value(QLatin1String("style")));
    if (!location || !length || !style)
        return std::nullopt;
    return ScratchSpan{*location, *length, ScratchTextStyle{*style}};
}

std::optional<ScratchLink> linkFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto location = intOf(object.value(QLatin1String("location")));
    const auto length = intOf(object.value(QLatin1String("length")));
    const QJsonValue urlValue = object.value(QLatin1String("url"));
    if (!location || !length || !urlValue.isString())
        return std::nullopt;
    const QString urlText = urlValue.toString();
    const QUrl read(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !read.isValid())
        return std::nullopt;
    // Taken in the form it is written in: QUrl keeps a few characters raw as read that it writes
    // encoded (a "#" inside a fragment), and a document read and saved again keeps its links.
    const QUrl written(read.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return ScratchLink{*location, *length, written.isValid() ? written : read};
}

std::optional<ScratchBlock> blockFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue done = object.value(QLatin1String("done"));
    const QJsonValue links = object.value(QLatin1String("links"));
    if (!type.isString() || !text.isString() || !done.isBool() || !links.isArray())
        return std::nullopt;
    const auto kind = kindFromString(type.toString());
    if (!kind)
        return std::nullopt;

    ScratchBlock block;
    block.type = *kind;
    block.text = text.toString();
    block.done = done.toBool();
    for (const QJsonValue &item : links.toArray()) {
        auto link = linkFromJson(item);
        if (!link)
            return std::nullopt;
        block.links.append(std::move(*link));
    }

    const QJsonValue level = object.value(QLatin1String("level"));
    if (!isMissing(level)) {
        const auto number = intOf(level);
        if (!number)
            return std::nullopt;
        block.level = *number;
    }

    const QJsonValue styles = object.value(QLatin1String("styles"));
    if (!isMissing(styles)) {
        if (!styles.isArray())
            return std::nullopt;
        QList<ScratchSpan> spans;
        for (const QJsonValue &item : styles.toArray()) {
            auto span = spanFromJson(item);
            if (!span)
                return std::nullopt;
            spans.append(*span);
        }
        block.styles = std::move(spans);
    }
    return block;
}

std::optional<QList<ScratchBlock>> blocksFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<ScratchBlock> blocks;
    blocks.reserve(array.size());
    for (const QJsonValue &item : array) {
        auto block = blockFromJson(item);
        if (!block)
            return std::nullopt;
        blocks.append(std::move(*block));
    }
    return blocks;
}

const QFont &PadTheme::bodyFont()
{
    static const QFont font = NotchFont::system(16);
    return font;
}

qreal PadTheme::bulletWidth()
{
    static const qreal width = std::ceil(QFontMetricsF(bodyFont()).horizontalAdvance(QStringLiteral("-"))) + 6;
    return width;
}
