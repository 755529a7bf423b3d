#pragma once

#include "DesignSystem/AccessRow.h"
#include "Nuvek/BluetoothPermission.h"

#include <QList>

#include <QString>

#include <functional>
#include <optional>

class BrowserAccess;
class CalendarService;
class DefaultsStore;
class MeetSetup;
class PreferencesService;

// The permission items of the onboarding window and the settings window, and the start-at-login
// binding that goes with them. The items keep no state: their status closures read the live
// services each time a row asks.

// "Google Calendar": connected once any account exists (even one that must sign in again);
// its request signs one more account in through the browser and leaves the outcome to the
// status. Without accounts in a build that cannot sign in (`canSignIn` false: no client
// identifier) it is unavailable, "Not available in this build", and asks nothing. It never
// reports denied or needing setup, and has no settings to open.
AccessItem calendarAccessItem(CalendarService &calendar, bool canSignIn);

// Start at login as a two-way binding over the preference, whose setter registers or removes
// the login item.
struct StartAtLoginBinding
{
    std::function<bool()> get;
    std::function<void(bool)> set;
};
StartAtLoginBinding startAtLoginBinding(PreferencesService &preferences);

// What the browser and Bluetooth items work with. Whatever a process lacks stays empty.
struct AccessServices
{
    // The browsers; null: no browser item.
    BrowserAccess *browsers = nullptr;
    // The default browser's bundle identifier (BrowserAccess::defaultBrowserId()).
    std::optional<QString> defaultBrowser;
    // The call-control setup (the notch instance). Null in the settings instance, whose item reads
    // the remembered call-control flag from `defaults` and hands its requests on (below).
    MeetSetup *setup = nullptr;
    // Without `setup`: has the call-controls guide run in the process that holds the browser
    // bridge, for a browser's bundle identifier (the settings instance asks the notch instance).
    std::function<void(const QString &bundleId)> setUpCallControlsElsewhere;
    DefaultsStore *defaults = nullptr;
    // Bluetooth: what the Bluetooth service said last, cheap to ask (BluetoothPermission); the
    // request (makes the device service); the desktop's Bluetooth settings.
    std::function<BluetoothState()> bluetooth;
    std::function<void()> requestBluetooth;
    std::function<void()> openBluetoothSettings;
};

// The default browser's item (when it is an installed supported browser), then the Bluetooth
// item. The browser item, for a browser that call control also knows, reads granted only once
// call control was found working there, and needs setup before; its request runs the
// call-control guide, and its settings button opens the browser's extensions page (both through
// `setUpCallControlsElsewhere` where this process has no setup: the guide opens that page for a
// browser refused).
QList<AccessItem> makeAccessItems(const AccessServices &services);

// The browser item's status from the extension's permission and, for a browser that call
// control knows, the remembered call-control flag.
AccessStatus browserAccessStatus(std::optional<bool> permission, bool callControlBrowser,
                                 std::optional<bool> callControlWorks);
// The Bluetooth item's status: not asked until the service has answered, unavailable ("No
// Bluetooth service") when none answers, denied without an adapter, granted with one.
AccessStatus bluetoothAccessStatus(BluetoothState state);
