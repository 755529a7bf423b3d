#pragma once

#include "DesignSystem/AccessRow.h"
#include "GoogleCalendar/GoogleCalendarService.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class Clock;
class DefaultsStore;
class InstanceMessages;
class LoginItem;
class SettingsWindowController;
class UserDefaultsPreferences;

// What the settings instance's start is given by the application; all of it outlives the
// settings instance.
struct SettingsInstanceDeps
{
    InstanceMessages &messages;
    Clock &clock;
    DefaultsStore &defaults;
    LoginItem &loginItem;
    GoogleCalendarDependencies calendar;
    QString googleClientID;
    // The permission items of the settings window, given how its browser row has the
    // call-controls guide run: by the notch instance, which holds the browser bridge (this
    // closure hands it the browser's bundle identifier, or says why it cannot).
    std::function<QList<AccessItem>(std::function<void(const QString &bundleId)> setUpCallControls)> makeAccessItems;
    // Opens a link of the About page.
    std::function<bool(const QUrl &)> openUrl;
    // The process's arguments; the last one may name the page to open at.
    QStringList arguments;
    // Ends the settings instance through the application's ordinary quit. Default:
    // QCoreApplication::quit.
    std::function<void()> quit;
};

// The settings instance: the preferences adapter, the calendar service and the settings window,
// and its side of the messages with the notch instance. Lives until the process ends.
class SettingsInstance
{
public:
    ~SettingsInstance();

    UserDefaultsPreferences &preferences() const { return *m_preferences; }
    GoogleCalendarService &calendar() const { return *m_calendar; }
    SettingsWindowController &window() const { return *m_window; }

private:
    friend std::unique_ptr<SettingsInstance> startSettingsInstance(SettingsInstanceDeps deps);
    SettingsInstance() = default;

    std::unique_ptr<UserDefaultsPreferences> m_preferences;
    std::unique_ptr<GoogleCalendarService> m_calendar;
    std::unique_ptr<SettingsWindowController> m_window;
    std::unique_ptr<QObject> m_connections; // context of the process-wide connections
};

// Starts the settings instance (a launch with "--settings"): builds its parts, gives the window
// its actions (each travels to the notch instance as a settings action), renames the process
// "Nuvek Settings", announces every defaults write and account change as `changed`, follows
// `changed`, `dictation`, `show`, the activation and quit requests, shows the window at the
// launch page and then posts `ready`. When the process quits it posts `changed`.
std::unique_ptr<SettingsInstance> startSettingsInstance(SettingsInstanceDeps deps);
