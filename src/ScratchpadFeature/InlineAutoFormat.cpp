#include "ScratchpadFeature/InlineAutoFormat.h"

#include <QRegularExpression>

#include <array>

std::optional<InlineFormatMatch> autoFormatInline(const QString &text)
{
    struct Pattern
    {
        QRegularExpression expression;
        ScratchTextStyle style;
    };
    // Every pattern ends at the end of the text and its content holds no mark character, so each
    // attempt stops at the next mark: a search costs time linear in the paragraph. \w and \s are
    // Unicode's (letters and digits of every script; every space), as the markdown reader reads
    // them, not ASCII's.
    constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
    static const std::array<Pattern, 5> patterns = {{
        {QRegularExpression(QStringLiteral("(?:^|[^\\w*_~])(\\*\\*)([^*\\s](?:[^*]*[^*\\s])?)\\*\\*$"), unicode), ScratchTextStyle::bold},
        {QRegularExpression(QStringLiteral("(?:^|[^\\w*_~])(__)([^_\\s](?:[^_]*[^_\\s])?)__$"), unicode), ScratchTextStyle::bold},
        {QRegularExpression(QStringLiteral("(?:^|[^\\w*_~])(~~)([^~\\s](?:[^~]*[^~\\s])?)~~$"), unicode), ScratchTextStyle::strikethrough},
        {QRegularExpression(QStringLiteral("(?:^|[^\\w*_~])(\\*)([^*\\s](?:[^*]*[^*\\s])?)\\*$"), unicode), ScratchTextStyle::italic},
        {QRegularExpression(QStringLiteral("(?:^|[^\\w*_~])(_)([^_\\s](?:[^_]*[^_\\s])?)_$"), unicode), ScratchTextStyle::italic},
    }};
    for (const Pattern &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.expression.match(text);
        if (match.hasMatch())
            return InlineFormatMatch{int(match.capturedStart(1)), int(match.capturedLength(1)),
                                     int(match.capturedLength(2)), pattern.style};
    }
    return std::nullopt;
}
