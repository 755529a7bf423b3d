#pragma once

#include "SettingsFeature/SettingsForm.h"

class Clock;
class PreferencesService;
class SwitchRow;

// The Sessions page: one switch, "End sound", bound to the preference of the same name.
class SessionsPage : public SettingsForm
{
    Q_OBJECT
public:
    SessionsPage(PreferencesService *preferences, Clock &clock, QWidget *parent = nullptr);

    SwitchRow *endSoundRow() const { return m_endSound; }

private:
    SwitchRow *m_endSound = nullptr;
};
