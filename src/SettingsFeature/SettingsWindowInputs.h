#pragma once

#include "DesignSystem/AccessRow.h"

#include <QList>
#include <QUrl>

#include <functional>

class CalendarService;
class Clock;
class DictationSettings;
class PreferencesService;

// Everything the settings window's pages read and call. The actions start their work and return
// at once; the window waits for no result and hears of no failure.
struct SettingsWindowInputs
{
    PreferencesService *preferences = nullptr;
    CalendarService *calendar = nullptr;
    bool canSignIn = true; // false: a build without Google sign-in (the calendar section says so)
    std::function<void()> showTour;
    std::function<void()> checkForUpdates; // empty: the About page offers no update check
    std::function<void()> exportData;
    std::function<void()> deleteScreenTime;
    std::function<void()> sendFeedback;
    QList<AccessItem> access;
    DictationSettings *dictation = nullptr;    // nullptr: no Widgets page
    Clock *clock = nullptr;                    // for AccessRow's refresh
    std::function<bool(const QUrl &)> openUrl; // opens a link (production: ChildProcess::openUrl)
};
