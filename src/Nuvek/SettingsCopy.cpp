#include "Nuvek/SettingsCopy.h"

#include "Domain/CalendarService.h"
#include "Platform/AppPaths.h"
#include "Platform/ChildProcess.h"
#include "Platform/DefaultsStore.h"
#include "Platform/FileRead.h"
#include "Platform/InstanceRegistry.h"
#include "Platform/NotificationBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>

#include <QCoro/QCoroTask>

#include <utility>

Q_LOGGING_CATEGORY(lcMessages, "app.nuvek.messages")

namespace {

const QString settingsArgument = QStringLiteral("--settings");

}

// ---- roles and the hand-off file

bool SettingsCopy::isSettingsMode(const QStringList &arguments)
{
    return arguments.contains(settingsArgument);
}

std::optional<SettingsPage> SettingsCopy::launchPage(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    return settingsPageFromRaw(arguments.last());
}

QString SettingsCopy::settingsActionFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/settings-action");
}

void SettingsCopy::setSettingsDisplayName()
{
    QGuiApplication::setApplicationDisplayName(QLatin1String(AppPaths::bundleName) + QStringLiteral(" Settings"));
    QGuiApplication::setDesktopFileName(settingsDesktopFileName);
}

// ---- messages between the instances

InstanceMessages::InstanceMessages(NotificationBus &bus, InstanceRegistry &instances, QString dataFolder,
                                   Options options, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_instances(instances)
    , m_options(std::move(options))
    , m_actionFile(SettingsCopy::settingsActionFile(dataFolder))
{
    if (!m_options.startSettings) {
        m_options.startSettings = [](const QStringList &arguments) {
            return ChildProcess::startDetached(QCoreApplication::applicationFilePath(), arguments,
                                              ChildProcess::Streams::kept);
        };
    }
    connect(&m_bus, &NotificationBus::received, this, &InstanceMessages::received);
    connect(&m_instances, &InstanceRegistry::activationRequested, this, &InstanceMessages::activationRequested);
    connect(&m_instances, &InstanceRegistry::quitRequested, this, &InstanceMessages::quitRequested);
}

InstanceMessages::~InstanceMessages() = default;

bool InstanceMessages::registerInstance(bool settingsRole)
{
    m_registered = m_instances.claim(settingsRole ? SettingsCopy::settingsRole : SettingsCopy::notchRole);
    if (!m_registered)
        return false;
    // From the claim on, the other instance may talk to this one, while the launch that installs
    // the handlers goes on over later turns of the event loop: what comes before its handler
    // waits for it.
    using Kind = SettingsMessageKind;
    const QList<Kind> kinds = settingsRole ? QList<Kind>{Kind::show, Kind::changed, Kind::dictation}
                                           : QList<Kind>{Kind::ready, Kind::changed, Kind::action};
    for (Kind kind : kinds)
        observe(kind);
    return true;
}

void InstanceMessages::observe(SettingsMessageKind kind)
{
    const QString name = settingsNotificationName(kind);
    // An action can delete the user's data: only this program's processes may ask for one.
    const bool observed = kind == SettingsMessageKind::action ? m_bus.observeFromThisProgram(name)
                                                               : m_bus.observe(name);
    if (!observed)
        qCWarning(lcMessages) << "cannot observe" << name;
}

void InstanceMessages::observeSettingsMessage(SettingsMessageKind kind,
                                              std::function<void(std::optional<QString>)> handler,
                                              const QObject *context)
{
    const QString name = settingsNotificationName(kind);
    observe(kind); // again where the role's claim did: the bus takes a name once
    m_handlers[name].append(Handler{std::move(handler), context != nullptr, context});
    // The newest message that came before any handler, on the next turn, once the step that
    // installs this handler has finished.
    if (!m_held)
        deliverWaiting(name);
}

void InstanceMessages::holdMessages()
{
    m_held = true;
}

void InstanceMessages::releaseMessages()
{
    if (!std::exchange(m_held, false))
        return;
    for (const QString &name : m_waiting.keys()) {
        if (m_handlers.contains(name))
            deliverWaiting(name);
    }
}

void InstanceMessages::deliverWaiting(const QString &name)
{
    const auto waiting = m_waiting.constFind(name);
    if (waiting == m_waiting.cend())
        return;
    const std::optional<QString> object = *waiting;
    m_waiting.erase(waiting);
    // A hold that comes back before this turn keeps it waiting again (received).
    QMetaObject::invokeMethod(this, [this, name, object] { received(name, object); }, Qt::QueuedConnection);
}

bool InstanceMessages::postSettingsMessage(SettingsMessageKind kind, const std::optional<QString> &object)
{
    const bool posted = m_bus.post(settingsNotificationName(kind), object);
    if (!posted)
        qCWarning(lcMessages) << "cannot post" << rawValue(kind);
    return posted;
}

void InstanceMessages::received(const QString &name, const std::optional<QString> &object)
{
    // Those whose context is gone go first; a handler may observe further kinds, so the calls
    // work on a copy.
    auto found = m_handlers.find(name);
    if (m_held || found == m_handlers.end()) {
        m_waiting.insert(name, object);
        return;
    }
    found->removeIf([](const Handler &handler) { return handler.hasContext && !handler.context; });
    const QList<Handler> handlers = *found;
    for (const Handler &handler : handlers) {
        if (!handler.hasContext || handler.context)
            handler.call(object);
    }
}

void InstanceMessages::trackAccountChanges(CalendarService &calendar)
{
    connect(&calendar, &CalendarService::accountsChanged, this,
            [this] { postSettingsMessage(SettingsMessageKind::changed); });
}

void InstanceMessages::observeDefaultsChanges(DefaultsStore &defaults, CalendarService &calendar)
{
    connect(&defaults, &DefaultsStore::written, this, [this] { postSettingsMessage(SettingsMessageKind::changed); });
    trackAccountChanges(calendar);
}

void InstanceMessages::sendSettingsAction(SettingsMessageKind kind, const std::optional<QString> &argument,
                                          bool activateOthers)
{
    QSaveFile file(m_actionFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(SettingsCopy::settingsActionText(kind, argument).toUtf8()) < 0
        || !file.commit())
        qCWarning(lcMessages) << "cannot write the settings action:" << file.errorString();
    postSettingsMessage(SettingsMessageKind::action);
    if (activateOthers) {
        for (const QString &instance : otherInstances())
            m_instances.activate(instance);
    }
}

void InstanceMessages::readPendingSettingsAction(
    const std::function<void(SettingsMessageKind, std::optional<QString>)> &perform)
{
    // Opened without waiting (something in the file's place may be a named pipe), and removed
    // only once all of it was read and understood.
    const FileRead file = readWholeFile(m_actionFile, SettingsCopy::maxActionFileSize);
    if (file.outcome == FileRead::Outcome::tooLarge)
        qCWarning(lcMessages) << "ignored an oversized settings action";
    else if (file.isUnread())
        qCWarning(lcMessages) << "ignored a settings action that cannot be read:" << file.error;
    if (file.outcome != FileRead::Outcome::read)
        return;
    const auto action = SettingsCopy::readSettingsAction(file.bytes);
    if (!action)
        return;
    QFile::remove(m_actionFile);
    perform(action->kind, action->argument);
}

void InstanceMessages::performSettingsActions(std::function<void(SettingsMessageKind, std::optional<QString>)> perform)
{
    observeSettingsMessage(SettingsMessageKind::action,
                           [this, perform = std::move(perform)](const std::optional<QString> &) {
                               readPendingSettingsAction(perform);
                           });
}

void InstanceMessages::showRunningSettings()
{
    if (const auto settings = m_instances.holder(SettingsCopy::settingsRole))
        showInRunningInstance(*settings, std::nullopt);
}

void InstanceMessages::openSettingsPage(std::optional<SettingsPage> page)
{
    if (showInRunningSettings(page))
        return;
    QStringList arguments{settingsArgument};
    if (page)
        arguments << rawValue(*page);
    if (!m_options.startSettings(arguments))
        qCWarning(lcMessages) << "cannot start the settings window";
}

bool InstanceMessages::showInRunningSettings(std::optional<SettingsPage> page)
{
    const auto settings = m_instances.holder(SettingsCopy::settingsRole);
    if (settings)
        showInRunningInstance(*settings, page);
    return settings.has_value();
}

void InstanceMessages::showInRunningInstance(const QString &instance, std::optional<SettingsPage> page)
{
    const std::optional<QString> object = page ? std::optional(rawValue(*page)) : std::nullopt;
    // The desktop has no hand-over of the front between applications: the settings instance
    // brings its own window forward, once it shows the page and on the activation request.
    postSettingsMessage(SettingsMessageKind::show, object);
    m_instances.activate(instance);
}

QStringList InstanceMessages::otherInstances() const
{
    return m_instances.others();
}

bool InstanceMessages::notchInstanceRuns() const
{
    return m_instances.holder(SettingsCopy::notchRole).has_value();
}

void InstanceMessages::terminateOtherInstances()
{
    // A launch that found its role taken ends without ending the instance that holds it.
    if (!m_registered)
        return;
    for (const QString &instance : otherInstances())
        m_instances.quit(instance);
    settle();
}

QCoro::Task<> InstanceMessages::flush()
{
    co_await m_bus.flush();
    co_await m_instances.flush();
}

void InstanceMessages::settle()
{
    QCoro::waitFor(flush());
}
