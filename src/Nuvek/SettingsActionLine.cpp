#include "Nuvek/SettingsActionLine.h"

#include <QStringDecoder>
#include <QStringList>

QString SettingsCopy::settingsActionText(SettingsMessageKind kind, const std::optional<QString> &argument)
{
    QStringList words{rawValue(kind)};
    if (argument)
        words << *argument;
    return words.join(QLatin1Char(' '));
}

std::optional<SettingsCopy::SettingsAction> SettingsCopy::parseSettingsAction(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    if (start == text.size())
        return std::nullopt;
    const qsizetype space = text.indexOf(QLatin1Char(' '), start);
    const QString word = text.mid(start, space < 0 ? -1 : space - start);
    const auto kind = settingsMessageKindFromRaw(word);
    if (!kind)
        return std::nullopt;
    std::optional<QString> argument;
    if (space >= 0 && space + 1 < text.size())
        argument = text.mid(space + 1);
    return SettingsAction{*kind, argument};
}

std::optional<SettingsCopy::SettingsAction> SettingsCopy::readSettingsAction(const QByteArray &content)
{
    if (content.size() > maxActionFileSize)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(content);
    if (decoder.hasError())
        return std::nullopt;
    return parseSettingsAction(text);
}
