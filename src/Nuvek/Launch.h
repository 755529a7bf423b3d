#pragma once

#include <QString>
#include <QStringList>

#include "Nuvek/WindowSystem.h"

#include <functional>
#include <memory>
#include <optional>

class AudioSystem;
class BrowserBridge;
class CallService;
class Clock;
class DeviceService;
struct DictationSystem;
struct DictationSystemContext;
class MediaService;
class EventSound;
struct ExportChoice;
class FrontApplicationMonitor;
class IdleMonitor;
class QUrl;
class SecretStore;
class SessionLockMonitor;
class Updater;

// What the launch takes from outside the program. fromSystem() describes the running program;
// tests give their own arguments, a manual clock and stand-ins for the dialogs.
struct LaunchEnvironment
{
    QStringList arguments;
    // The window system Qt draws on, which chooses the platform layers (WindowSystem.h).
    WindowSystem windowSystem = currentWindowSystem();
    // The clock of everything that reads the time or waits; the system clock when null.
    Clock *clock = nullptr;
    // Shows a modal alert with one default button and returns once it is dismissed.
    std::function<void(const QString &message, const QString &informativeText)> alert;
    // Makes the updater of a build with an update feed. Empty: no feed (every Linux build, whose
    // updates come from the package manager).
    std::function<std::unique_ptr<Updater>()> makeUpdater;
    // Told the name of each launch step once its object exists (tests follow the order).
    std::function<void(const char *step)> stepDone;
    // Leave a record of a fatal signal for the next launch (the running program does; a test
    // process keeps its own signal handling).
    bool captureCrashes = false;
    // The event sounds; null: the desktop's sound theme.
    std::shared_ptr<EventSound> eventSound;
    // Seconds since the user's last input, for the away check; none when unknown. Empty: the
    // idle source below.
    std::function<std::optional<double>()> idleSeconds;
    // The activity monitor's sources, owned by the caller; null: the desktop's own (the
    // compositor's or the X display's active window and idle time, logind's screen lock).
    FrontApplicationMonitor *frontApplication = nullptr;
    IdleMonitor *idle = nullptr;
    SessionLockMonitor *sessionLock = nullptr;
    // Hands every link the application opens to the desktop (join links, links in event text
    // and notes, the sign-in page, the About and privacy pages); empty: ChildProcess::openUrl.
    std::function<bool(const QUrl &)> openURL;
    // The client identifier of the Google sign-in; none: the build's (GoogleConfiguration).
    std::optional<QString> googleClientID;
    // Makes the secret store (calendar tokens, the scratchpad's key); empty: the Secret Service.
    std::function<std::unique_ptr<SecretStore>()> makeSecrets;
    // The data export's folder dialog and file manager (as SettingsActionsInputs takes them);
    // empty: the desktop's.
    std::function<std::optional<ExportChoice>(const QString &folder, const QString &name)> chooseExportFolder;
    std::function<void(const QString &folder)> revealExport;

    // The sound server, the media, call and Bluetooth device services; empty: the desktop's own
    // (PulseAudio, the media adapter, Meet through the browser bridge, BlueZ). Tests give stand-ins.
    std::function<std::unique_ptr<AudioSystem>()> makeAudio;
    std::function<std::unique_ptr<MediaService>(AudioSystem &audio)> makeMedia;
    std::function<std::unique_ptr<CallService>()> makeCalls;
    std::function<std::unique_ptr<DeviceService>(AudioSystem &audio)> makeDevices;
    // Whether Bluetooth can be used (may wait up to 1 s); empty: BlueZ on the system bus.
    std::function<std::optional<bool>()> bluetoothAllowed;
    // The bridge to the browser extension; empty: the D-Bus bridge that the extension's host
    // reaches, with the host's manifest installed into the browsers.
    std::function<std::unique_ptr<BrowserBridge>()> makeBridge;
    // Makes the ports of a dictation controller (Dictation/DictationSystem.h; makeDesktopDictation
    // makes the desktop's own, in a library the application does not link). Empty: no controller,
    // as in the running application, so every dictation view, page and settings action stays
    // dormant.
    std::function<std::unique_ptr<DictationSystem>(const DictationSystemContext &context)> makeDictation;

    static LaunchEnvironment fromSystem(const QStringList &arguments);
};
