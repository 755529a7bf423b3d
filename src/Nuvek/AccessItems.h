#pragma once

#include "DesignSystem/AccessRow.h"

#include <QList>

#include <functional>

class CalendarService;
class PreferencesService;

// The permission items of the onboarding window and the settings window, and the start-at-login
// binding that goes with them. The items keep no state: their status closures read the live
// services each time a row asks.

// "Google Calendar": connected once any account exists (even one that must sign in again);
// its request signs one more account in through the browser and leaves the outcome to the
// status. It never reports denied or needing setup, and has no settings to open.
AccessItem calendarAccessItem(CalendarService &calendar);

// The items after the calendar item: the default browser's item, then the Bluetooth item. Both
// come with the subsystems behind them; until then the list is empty.
QList<AccessItem> makeAccessItems();

// Start at login as a two-way binding over the preference, whose setter registers or removes
// the login item.
struct StartAtLoginBinding
{
    std::function<bool()> get;
    std::function<void(bool)> set;
};
StartAtLoginBinding startAtLoginBinding(PreferencesService &preferences);
