#pragma once

#include "Nuvek/SettingsActionLine.h"
#include "Nuvek/SettingsMessageKind.h"
#include "SettingsFeature/SettingsPage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class CalendarService;
class DefaultsStore;
class InstanceRegistry;
class NotificationBus;

// The two roles of the program and the one-line hand-off file that carries actions from the
// settings instance to the notch instance.
namespace SettingsCopy {

// A launch is the settings instance when one of its arguments is exactly "--settings".
bool isSettingsMode(const QStringList &arguments);
// The page named by the last argument; none without arguments or when it names no page.
std::optional<SettingsPage> launchPage(const QStringList &arguments);

// The roles of the instance registry.
inline const QString notchRole = QStringLiteral("Notch");
inline const QString settingsRole = QStringLiteral("Settings");

// "<data folder>/settings-action", holding one line (SettingsActionLine.h).
QString settingsActionFile(const QString &dataFolder);

// The settings instance's name for the desktop: display name "Nuvek Settings", desktop file
// "app.nuvek.Nuvek.Settings" (so its windows group under that entry's name and icon).
void setSettingsDisplayName();
inline const QString settingsDesktopFileName = QStringLiteral("app.nuvek.Nuvek.Settings");

}

// The messages between the running instances of the program, on the notification bus, and the
// registry of those instances. One per process; everything runs on the main thread.
//
// Every message is the notification "app.nuvek.Nuvek.settings.<kind>" with at most one text as
// its object. Actions travel in the hand-off file and are announced by `action`, which is taken
// only from processes running this program.
class InstanceMessages : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Starts a new settings instance with these arguments. Default: this program as a new
        // detached process.
        std::function<bool(const QStringList &arguments)> startSettings;
    };

    // `dataFolder` is the application's data folder (not created here).
    InstanceMessages(NotificationBus &bus, InstanceRegistry &instances, QString dataFolder, Options options = {},
                     QObject *parent = nullptr);
    ~InstanceMessages() override;

    // Claims this process's role. False when another process holds it: one notch instance per
    // login, one settings instance. Once claimed, the messages the role handles are heard: the
    // newest of each kind that comes before its handler is handed to the handler when it comes.
    bool registerInstance(bool settingsRole);

    // While held, no message reaches its handlers: the newest of each kind waits, as one that
    // comes before its handler does, and release hands what waits to the handlers on the next
    // turn. The notch instance holds them through its launch, so that a message is handled only
    // once every part it uses exists, and both roles from their quit on.
    void holdMessages();
    void releaseMessages();

    // Calls `handler` with the object of every `kind` message (the poster's own included) for
    // the life of this object, or of `context` when there is one: a message that comes after
    // `context` is gone (it may have waited in the event queue) finds no handler. `action` is
    // taken only from processes running this program.
    void observeSettingsMessage(SettingsMessageKind kind, std::function<void(std::optional<QString>)> handler,
                                const QObject *context = nullptr);
    bool postSettingsMessage(SettingsMessageKind kind, const std::optional<QString> &object = std::nullopt);

    // Posts `changed` whenever the calendar's account list changes.
    void trackAccountChanges(CalendarService &calendar);
    // Settings instance: posts `changed` on every write it makes to the defaults, and tracks the
    // calendar's accounts.
    void observeDefaultsChanges(DefaultsStore &defaults, CalendarService &calendar);

    // Settings instance: writes the hand-off file (a failed write is only logged), posts
    // `action`, and when asked to, asks every other instance to come to the front.
    void sendSettingsAction(SettingsMessageKind kind, const std::optional<QString> &argument, bool activateOthers);
    // Notch instance, on `action`: reads the hand-off file and, when its first word names a kind,
    // removes it and calls `perform`; otherwise leaves it where it is.
    void readPendingSettingsAction(const std::function<void(SettingsMessageKind, std::optional<QString>)> &perform);
    // Notch instance: observes `action` and reads the pending action on each.
    void performSettingsActions(std::function<void(SettingsMessageKind, std::optional<QString>)> perform);

    // Notch instance, on `ready`: hands the front to the settings instance and asks it to show
    // its window where it is.
    void showRunningSettings();
    // Shows the settings window at `page` in the running settings instance, or starts one
    // ("--settings [Page]") when none runs. A failed start is only logged.
    void openSettingsPage(std::optional<SettingsPage> page);
    // Shows the settings window at `page` in the running settings instance; false when none
    // runs. A settings launch that finds its role taken hands its page over this way.
    bool showInRunningSettings(std::optional<SettingsPage> page);

    // The other running instances of this program, in a stable order (notch, then settings).
    QStringList otherInstances() const;
    // Whether a notch instance runs (this process's own role included).
    bool notchInstanceRuns() const;
    // Asks every other instance to quit, and waits until the requests have left this process.
    // Only a process that holds its role does so.
    void terminateOtherInstances();
    // Completes once every observer added, message posted and request made so far has reached
    // the bus: messages posted by others from then on are sure to arrive.
    QCoro::Task<> flush();
    // Waits (running the event loop) until flush() completes; for the quit path, where the
    // process ends next.
    void settle();

    QString settingsActionFile() const { return m_actionFile; }

Q_SIGNALS:
    // Another instance asks this one to bring its window to the front.
    void activationRequested();
    // Another instance of this program asks this one to quit.
    void quitRequested();

private:
    void observe(SettingsMessageKind kind);
    void received(const QString &name, const std::optional<QString> &object);
    // Hands the message of `name` that waits to its handlers on the next turn.
    void deliverWaiting(const QString &name);
    void showInRunningInstance(const QString &instance, std::optional<SettingsPage> page);

    NotificationBus &m_bus;
    InstanceRegistry &m_instances;
    Options m_options;
    QString m_actionFile;
    bool m_registered = false;
    struct Handler
    {
        std::function<void(std::optional<QString>)> call;
        bool hasContext = false;
        QPointer<const QObject> context;
    };
    QHash<QString, QList<Handler>> m_handlers;
    // Per message name that came without a handler, or while held: the object of the newest one.
    QHash<QString, std::optional<QString>> m_waiting;
    bool m_held = false;
};
