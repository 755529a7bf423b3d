#pragma once

#include "NotchShell/NotchContent.h"

class PreferencesService;

// The two preferences the notch shell reads, read through from the user's preferences on every
// access (nothing is copied), with changed() whenever either of them changes there.
class AppShellPreferences final : public NotchShellPreferences
{
    Q_OBJECT
public:
    explicit AppShellPreferences(PreferencesService &preferences, QObject *parent = nullptr);

    // "notch", "island" or "hidden".
    QString noNotchStyle() const override;
    // The chosen display's UUID, or none for every display.
    std::optional<QString> displayUUID() const override;

private:
    PreferencesService &m_preferences;
};
