#pragma once

#include "Nuvek/SettingsMessageKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The one line of the hand-off file that carries an action from the settings instance to the
// notch instance: the kind's name, then one space and the argument when there is one.
namespace SettingsCopy {

struct SettingsAction
{
    SettingsMessageKind kind;
    std::optional<QString> argument;

    bool operator==(const SettingsAction &) const = default;
};

// The largest hand-off file read; a larger one is no action.
inline constexpr qint64 maxActionFileSize = 4096;

// The file's line for an action.
QString settingsActionText(SettingsMessageKind kind, const std::optional<QString> &argument);
// Reads a line back: leading spaces are skipped, the first word runs to the next space and the
// argument is everything after that space (it may start with or hold further spaces); nothing
// after the space, or no space, is no argument. None when there is no word or the word names no
// kind.
std::optional<SettingsAction> parseSettingsAction(const QString &text);
// The action of the file's content as read: none when it is larger than maxActionFileSize or
// not UTF-8, else parseSettingsAction() of its text.
std::optional<SettingsAction> readSettingsAction(const QByteArray &content);

}
