#include "Nuvek/AppShellPreferences.h"

#include "Domain/PreferencesService.h"

AppShellPreferences::AppShellPreferences(PreferencesService &preferences, QObject *parent)
    : NotchShellPreferences(parent)
    , m_preferences(preferences)
{
    connect(&preferences, &PreferencesService::noNotchStyleChanged, this, &NotchShellPreferences::changed);
    connect(&preferences, &PreferencesService::displayChanged, this, &NotchShellPreferences::changed);
}

QString AppShellPreferences::noNotchStyle() const
{
    return rawValue(m_preferences.noNotchStyle());
}

std::optional<QString> AppShellPreferences::displayUUID() const
{
    const DisplayChoice display = m_preferences.display();
    if (const auto *one = std::get_if<DisplayOne>(&display))
        return one->displayUUID;
    return std::nullopt;
}
