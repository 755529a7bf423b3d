// The delegate's browser side: the browser bridge with the host's manifest, browser access, the
// microphone watch, the call-control setup and the call service with its activity; the site
// lookup of the activity monitor, the permission items and the diagnostics' permission lines.
#include "Nuvek/AppDelegate.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "DeviceFeature/DeviceActivity.h"
#include "Domain/CallService.h"
#include "Domain/DeviceService.h"
#include "Domain/MediaService.h"
#include "MediaMonitor/AudioSystem.h"
#include "MeetControl/MeetCallService.h"
#include "MeetControl/MeetController.h"
#include "MeetControl/MeetSetup.h"
#include "MeetControl/PulseMicrophoneWatch.h"
#include "MeetControl/X11BrowserWindow.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/MusicActivity.h"
#include "Nuvek/AccessItems.h"
#include "Nuvek/BluetoothPermission.h"
#include "Nuvek/Diagnostics.h"
#include "Nuvek/FirstRun.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/MediaWiring.h"
#include "Nuvek/NotchActions.h"
#include "Nuvek/SettingsCopy.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/ChildProcess.h"
#include "Platform/DBusBrowserBridge.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NativeHostManifest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

#ifndef NUVEK_EXTENSION_SOURCE
#define NUVEK_EXTENSION_SOURCE ""
#endif

LiveServices::LiveServices() = default;
LiveServices::~LiveServices() = default;

namespace {

// The extension the user loads unpacked: the installed copy, else (a build run from its tree)
// the source folder.
QString extensionFolder()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/nuvek/browser-extension"));
    if (QFileInfo::exists(installed + QStringLiteral("/manifest.json")))
        return QDir::cleanPath(installed);
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                 QStringLiteral("nuvek/browser-extension"), QStandardPaths::LocateDirectory);
    return found.isEmpty() ? QStringLiteral(NUVEK_EXTENSION_SOURCE) : found;
}

// The bundle identifier of the browser a desktop entry identifier names ("chromium",
// "google-chrome", "microsoft-edge", "brave-browser"), when it is a supported one.
std::optional<QString> browserOfApplication(const QString &applicationId)
{
    const auto kind = BrowserProcesses::kindOfExecutable(applicationId);
    return kind ? std::optional<QString>(BrowserAccess::bundleIdOf(*kind)) : std::nullopt;
}

QCoro::Task<std::optional<QString>> frontTabHost(BrowserAccess *access, QString applicationId)
{
    const auto bundleId = browserOfApplication(applicationId);
    if (!bundleId)
        co_return std::nullopt;
    co_return co_await access->host(*bundleId);
}

// The desktop's Bluetooth settings, where one of the usual ones is installed.
void openBluetoothSettings()
{
    const QList<QStringList> commands{{QStringLiteral("gnome-control-center"), QStringLiteral("bluetooth")},
                                      {QStringLiteral("blueman-manager")},
                                      {QStringLiteral("systemsettings"), QStringLiteral("kcm_bluetooth")}};
    for (const QStringList &command : commands) {
        const QString program = QStandardPaths::findExecutable(command.first());
        if (!program.isEmpty() && ChildProcess::startDetached(program, command.mid(1), ChildProcess::Streams::discarded))
            return;
    }
    qCInfo(lcApp) << "no Bluetooth settings to open";
}

} // namespace

LiveServices &AppDelegate::live()
{
    if (!m_live)
        m_live = std::make_unique<LiveServices>();
    return *m_live;
}

void AppDelegate::makeBrowser()
{
    LiveServices &parts = live();
    if (m_environment.makeBridge) {
        parts.bridge = m_environment.makeBridge();
    } else {
        const QString host = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("nuvek-browser-host"));
        auto bridge = std::make_unique<DBusBrowserBridge>(QDBusConnection::sessionBus(), m_clock,
                                                          DBusBrowserBridge::Options{host});
        if (!bridge->start())
            qCWarning(lcApp) << "the browser bridge is not on the session bus; call control stays off";
        // The browsers start the host through its manifest; a program without its host beside
        // it (a test) installs none.
        if (QFileInfo(host).isExecutable())
            NativeHostManifest::installFor(bridge->installed(), host);
        parts.bridge = std::move(bridge);
    }
    parts.meet = std::make_unique<MeetController>(*parts.bridge);
    parts.browsers = std::make_unique<BrowserAccess>(parts.bridge.get(), *m_defaults, m_clock);
    auto microphones = std::make_unique<PulseMicrophoneWatch>();
    microphones->start();
    parts.microphones = std::move(microphones);
    BrowserAccess *access = parts.browsers.get();
    parts.setup = std::make_unique<MeetSetup>(MeetSetup::Dependencies{
        *parts.bridge, m_clock, *m_defaults, [access](const QString &id) { return access->permission(id); },
        [access](const QString &id) { return access->requestPermission(id); }, extensionFolder(),
        [](BrowserKind kind) { return X11BrowserWindow::front(kind); }, urlOpener()});
    m_activitySites = SiteLookup{
        [](const QString &applicationId) { return browserOfApplication(applicationId).has_value(); },
        [access](QString applicationId) { return frontTabHost(access, std::move(applicationId)); }};
    stepDone("browser");
}

void AppDelegate::makeCalls()
{
    LiveServices &parts = live();
    if (m_environment.makeCalls) {
        parts.calls = m_environment.makeCalls();
    } else {
        BrowserAccess *access = parts.browsers.get();
        parts.calls = std::make_unique<MeetCallService>(MeetCallService::Dependencies{
            *parts.bridge, m_clock, *m_defaults, parts.microphones.get(),
            [access](const QString &id) { return access->permission(id); }, [this] { return currentMeetCode(); }});
    }
    parts.callActivity = std::make_unique<CallActivity>(*parts.calls, m_clock,
                                                        [this](const QString &code) { return meetingTitle(code); });
    watchCalls(
        *parts.calls, *parts.callActivity, [this] { ScreenManager::focus(*m_defaults, QStringLiteral("call")); },
        [this](const QString &browser) { showCallGuide(browser); });
    stepDone("calls");
}

void AppDelegate::closeBrowserTabs(const QString &needle)
{
    // Only the notch instance holds the bridge; and while the delegate goes, its services may be
    // gone before a late sign-in asks.
    if (needle.isEmpty() || !m_live || !m_live->bridge || !m_live->meet)
        return;
    for (BrowserKind kind : BrowserKinds::all()) {
        // Runs on its own: the closing keeps the bridge, not the controller, across its waits.
        if (m_live->bridge->isConnected(kind))
            m_live->meet->closeTabsContaining(kind, needle);
    }
}

void AppDelegate::showCallGuide(const QString &browserName)
{
    const auto browser = MeetBrowsers::fromName(browserName);
    if (!browser || !m_live || !m_live->setup)
        return;
    // The guide runs on its own; nothing waits for it.
    m_live->setup->showGuide(*browser);
}

QCoro::Task<> AppDelegate::showCallGuideForSettings(QString bundleId)
{
    const auto browser = MeetBrowsers::fromBundleId(bundleId);
    if (!browser || !m_live || !m_live->setup)
        co_return;
    const QPointer<AppDelegate> self(this);
    co_await m_live->setup->showGuide(*browser);
    // The settings window's row answers from the shared defaults, where the guide left what it
    // found; the settings instance reads them again on `changed`.
    if (self && m_messages)
        m_messages->postSettingsMessage(SettingsMessageKind::changed);
}

void AppDelegate::plugCallControls(NotchActionsInputs &actions)
{
    actions.callBrowser = [this]() -> std::optional<QString> {
        if (!m_live || !m_live->callActivity || !m_live->callActivity->call())
            return std::nullopt;
        return m_live->callActivity->call()->browser;
    };
    actions.showCallGuide = [this](const QString &browser) { showCallGuide(browser); };
}

AccessServices AppDelegate::accessServices()
{
    LiveServices &parts = live();
    AccessServices services;
    services.browsers = parts.browsers.get();
    services.defaultBrowser = BrowserAccess::defaultBrowserId();
    services.setup = parts.setup.get();
    services.defaults = m_defaults.get();
    BluetoothPermission *bluetooth = parts.bluetooth.get();
    if (bluetooth)
        services.bluetooth = [bluetooth] { return bluetooth->state(); };
    services.requestBluetooth = [this] {
        if (m_onboardedServices)
            m_onboardedServices->startDevices();
    };
    services.openBluetoothSettings = openBluetoothSettings;
    return services;
}

QList<AccessItem> AppDelegate::settingsAccessItems(std::function<void(const QString &bundleId)> setUpCallControls)
{
    // The settings window's process has no bridge (the notch instance holds it): its browser
    // answers come from what the notch instance remembered, and its guide runs there.
    LiveServices &parts = live();
    if (!parts.browsers)
        parts.browsers = std::make_unique<BrowserAccess>(nullptr, *m_defaults, m_clock);
    if (!parts.bluetooth)
        parts.bluetooth = std::make_unique<BluetoothPermission>(m_clock, bluetoothReader());
    parts.bluetooth->state(); // the rows are drawn next: their first reading starts now
    AccessServices services;
    services.browsers = parts.browsers.get();
    services.defaultBrowser = BrowserAccess::defaultBrowserId();
    services.defaults = m_defaults.get();
    services.setUpCallControlsElsewhere = std::move(setUpCallControls);
    BluetoothPermission *bluetooth = parts.bluetooth.get();
    services.bluetooth = [bluetooth] { return bluetooth->state(); };
    services.openBluetoothSettings = openBluetoothSettings;
    return makeAccessItems(services);
}

QStringList AppDelegate::permissionLines() const
{
    std::optional<bool> bluetooth;
    if (m_live && m_live->bluetooth)
        bluetooth = m_live->bluetooth->readNow();
    QList<QPair<QString, std::optional<bool>>> browsers;
    if (m_live && m_live->browsers) {
        for (const BrowserAccess::InstalledBrowser &browser : m_live->browsers->installedBrowsers())
            browsers.append({browser.name, m_live->browsers->permission(browser.bundleId)});
    }
    return ::permissionLines(bluetooth, browsers);
}
