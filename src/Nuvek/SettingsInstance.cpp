#include "Nuvek/SettingsInstance.h"

#include "GoogleCalendar/GoogleAuth.h"
#include "Nuvek/SettingsCopy.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SettingsFeature/SettingsView.h" // completes SettingsWindowController::view()
#include "SettingsFeature/SettingsWindowController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>

#include <QCoro/QCoroTask>

Q_LOGGING_CATEGORY(lcSettingsInstance, "app.nuvek.settings")

namespace {

// Says which page the window shows when it opens or is turned to a page; a show without a page
// (the answer to `ready`, an activation) keeps the page and says nothing.
void showWindow(SettingsWindowController &window, std::optional<SettingsPage> page)
{
    const bool opens = !window.view();
    window.show(page);
    if (!opens && !page)
        return;
    if (const auto shown = window.view() ? window.view()->page() : std::nullopt)
        qCInfo(lcSettingsInstance, "settings window shows %s", qUtf8Printable(rawValue(*shown)));
}

// The settings window's browser row asked for the call-controls guide, which runs in the notch
// instance, and none runs. Window-modal, so the row cannot ask again meanwhile.
void explainCallControlsNeedTheNotch(QWidget *window)
{
    auto *box = new QMessageBox(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                                QStringLiteral("Start Nuvek to set up call controls."), QMessageBox::Ok, window);
    box->setInformativeText(QStringLiteral("The setup guide runs in Nuvek itself, which is not running now. "
                                           "Start Nuvek, then try again here."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// `ready` goes out once the bus routes `show` to this process, so the answer cannot be missed.
QCoro::Task<> announceReady(QPointer<InstanceMessages> messages)
{
    co_await messages->flush();
    if (messages)
        messages->postSettingsMessage(SettingsMessageKind::ready);
}

}

SettingsInstance::~SettingsInstance() = default;

std::unique_ptr<SettingsInstance> startSettingsInstance(SettingsInstanceDeps deps)
{
    std::unique_ptr<SettingsInstance> instance(new SettingsInstance);
    InstanceMessages &messages = deps.messages;
    const std::function<void()> quit = deps.quit ? deps.quit : [] { QCoreApplication::quit(); };

    instance->m_preferences = std::make_unique<UserDefaultsPreferences>(deps.defaults, deps.loginItem);
    instance->m_calendar = std::make_unique<GoogleCalendarService>(deps.calendar, deps.googleClientID);
    // No update feed in this build: the window offers no update check.
    SettingsInstance *self = instance.get();
    const auto setUpCallControls = [&messages, self](const QString &bundleId) {
        if (messages.notchInstanceRuns())
            messages.sendSettingsAction(SettingsMessageKind::callControls, bundleId, false);
        else if (self->m_window && self->m_window->window())
            explainCallControlsNeedTheNotch(self->m_window->window());
    };
    const QList<AccessItem> access = deps.makeAccessItems ? deps.makeAccessItems(setUpCallControls) : QList<AccessItem>();

    SettingsWindowInputs inputs;
    inputs.preferences = instance->m_preferences.get();
    inputs.calendar = instance->m_calendar.get();
    inputs.canSignIn = GoogleAuth::canSignIn(deps.googleClientID);
    inputs.showTour = [&messages, quit] {
        messages.sendSettingsAction(SettingsMessageKind::tour, std::nullopt, true);
        quit();
    };
    inputs.exportData = [&messages] { messages.sendSettingsAction(SettingsMessageKind::exportData, std::nullopt, true); };
    inputs.deleteScreenTime = [&messages] {
        messages.sendSettingsAction(SettingsMessageKind::deleteScreenTime, std::nullopt, false);
    };
    inputs.sendFeedback = [&messages] { messages.sendSettingsAction(SettingsMessageKind::feedback, std::nullopt, true); };
    inputs.access = access;
    inputs.clock = &deps.clock;
    inputs.openUrl = deps.openUrl;
    instance->m_window = std::make_unique<SettingsWindowController>(std::move(inputs));

    SettingsCopy::setSettingsDisplayName();
    messages.observeDefaultsChanges(deps.defaults, *instance->m_calendar);

    // The context of what this instance hears from outside: it goes first when the instance does.
    instance->m_connections = std::make_unique<QObject>();
    QObject *context = instance->m_connections.get();
    GoogleCalendarService *calendar = instance->m_calendar.get();
    UserDefaultsPreferences *preferences = instance->m_preferences.get();
    SettingsWindowController *window = instance->m_window.get();
    // The accounts are read again from the shared defaults file, which brings the notch
    // instance's other writes along (what the browser row answers from).
    messages.observeSettingsMessage(
        SettingsMessageKind::changed, [calendar](auto) { calendar->reloadAccounts(); }, context);
    // The window has no dictation settings, so there is no history to read again.
    messages.observeSettingsMessage(
        SettingsMessageKind::dictation, [preferences](auto) { preferences->reload(); }, context);
    messages.observeSettingsMessage(
        SettingsMessageKind::show,
        [window](const std::optional<QString> &object) {
            showWindow(*window, object ? settingsPageFromRaw(*object) : std::nullopt);
        },
        context);

    QObject::connect(&messages, &InstanceMessages::activationRequested, context,
                     [window] { window->show(std::nullopt); });
    QObject::connect(&messages, &InstanceMessages::quitRequested, context, quit);
    // The notch instance reloads on this, whether or not anything changed.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, context, [&messages] {
        messages.postSettingsMessage(SettingsMessageKind::changed);
        messages.settle();
    });

    showWindow(*window, SettingsCopy::launchPage(deps.arguments));
    announceReady(&messages);
    return instance;
}
