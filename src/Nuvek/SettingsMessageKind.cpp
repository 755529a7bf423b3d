#include "Nuvek/SettingsMessageKind.h"

#include "Platform/AppPaths.h"

#include <array>
#include <utility>

namespace {

using Kind = SettingsMessageKind;

constexpr std::array<std::pair<Kind, const char *>, 16> names = {{
    {Kind::show, "show"},
    {Kind::ready, "ready"},
    {Kind::action, "action"},
    {Kind::changed, "changed"},
    {Kind::dictation, "dictation"},
    {Kind::tour, "tour"},
    {Kind::exportData, "export"},
    {Kind::deleteScreenTime, "deleteScreenTime"},
    {Kind::checkForUpdates, "checkForUpdates"},
    {Kind::feedback, "feedback"},
    {Kind::dictationRemove, "dictationRemove"},
    {Kind::dictationDelete, "dictationDelete"},
    {Kind::dictationClear, "dictationClear"},
    {Kind::dictationPaste, "dictationPaste"},
    {Kind::closeSignInTab, "closeSignInTab"},
    {Kind::callControls, "callControls"},
}};

}

QString rawValue(SettingsMessageKind kind)
{
    for (const auto &[k, name] : names) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SettingsMessageKind> settingsMessageKindFromRaw(const QString &raw)
{
    for (const auto &[kind, name] : names) {
        if (raw == QLatin1String(name))
            return kind;
    }
    return std::nullopt;
}

QString settingsNotificationName(SettingsMessageKind kind)
{
    return QLatin1String(AppPaths::bundleID) + QLatin1String(".settings.") + rawValue(kind);
}
