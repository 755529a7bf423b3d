#include "Nuvek/AccessItems.h"

#include "DesignSystem/Symbols.h"
#include "Domain/CalendarService.h"
#include "Domain/PreferencesService.h"
#include "ActivityMonitor/BrowserAccess.h"
#include "MeetControl/MeetSetup.h"
#include "Platform/DefaultsStore.h"

#include <QPainter>
#include <QPointer>

namespace {

// A symbol as a template image: white on transparent, tinted by the row.
QImage symbolImage(const QString &name)
{
    constexpr int side = 64;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Symbols::paint(painter, QRectF(0, 0, side, side), name, side, Qt::white);
    return image;
}

QCoro::Task<> runNow(std::function<void()> action)
{
    if (action)
        action();
    co_return;
}

QCoro::Task<> requestBrowser(BrowserAccess *access, MeetSetup *setup,
                             std::function<void(const QString &)> elsewhere, QString bundleId)
{
    const auto browser = MeetBrowsers::fromBundleId(bundleId);
    if (setup && browser)
        co_await setup->showGuide(*browser);
    else if (browser && elsewhere)
        elsewhere(bundleId);
    else if (access)
        (void)co_await access->requestPermission(bundleId);
}

std::optional<bool> storedFlag(DefaultsStore *defaults, const QString &key)
{
    const QVariant value = defaults ? defaults->objectForKey(key) : QVariant();
    return value.typeId() == QMetaType::Bool ? std::optional<bool>(value.toBool()) : std::nullopt;
}

AccessItem browserItem(const AccessServices &services, const BrowserAccess::InstalledBrowser &installed)
{
    BrowserAccess *access = services.browsers;
    MeetSetup *setup = services.setup;
    DefaultsStore *defaults = services.defaults;
    const QString bundleId = installed.bundleId;
    const std::optional<MeetBrowser> callBrowser = MeetBrowsers::fromBundleId(bundleId);
    AccessItem item;
    item.id = bundleId;
    item.name = installed.name;
    item.reason = QStringLiteral("Shows the sites you use and controls Meet calls");
    item.icon = AccessIcon{[icon = installed.icon] { return icon.pixmap(64).toImage(); }, false};
    item.status = [access, setup, defaults, bundleId, callBrowser] {
        std::optional<bool> works;
        if (callBrowser)
            works = setup ? setup->recheckScripting(*callBrowser) : storedFlag(defaults, MeetSetup::flagKey(*callBrowser));
        return browserAccessStatus(access->permission(bundleId), callBrowser.has_value(), works);
    };
    const auto elsewhere = services.setUpCallControlsElsewhere;
    item.request = [access, setup, elsewhere, bundleId] { return requestBrowser(access, setup, elsewhere, bundleId); };
    item.openSettings = [setup, elsewhere, callBrowser, bundleId] {
        if (setup && callBrowser)
            setup->openExtensionsPage(*callBrowser);
        else if (callBrowser && elsewhere)
            elsewhere(bundleId);
    };
    item.ask = QStringLiteral("Allow\u2026");
    item.granted = QStringLiteral("Allowed");
    return item;
}

// Named, so that no temporary closure is captured by the coroutine.
QCoro::Task<> requestCalendar(QPointer<CalendarService> calendar)
{
    if (!calendar)
        co_return;
    // The outcome shows in the status; a failed or cancelled sign-in leaves it at "not asked".
    (void)co_await calendar->addAccount();
}

}

AccessItem calendarAccessItem(CalendarService &calendar, bool canSignIn)
{
    const QPointer<CalendarService> service(&calendar);
    AccessItem item;
    item.id = QStringLiteral("calendar");
    item.name = QStringLiteral("Google Calendar");
    item.reason = QStringLiteral("Your meetings, with Join links");
    item.icon = AccessIcon{[] { return symbolImage(QStringLiteral("calendar")); }, true};
    item.status = [service, canSignIn] {
        if (service && !service->accounts().isEmpty())
            return AccessStatus::granted;
        return canSignIn ? AccessStatus::notAsked : AccessStatus::unavailable;
    };
    item.request = [service] { return requestCalendar(service); };
    item.openSettings = [] {};
    item.ask = QStringLiteral("Connect\u2026");
    item.granted = QStringLiteral("Connected");
    item.unavailable = QStringLiteral("Not available in this build");
    return item;
}

AccessStatus browserAccessStatus(std::optional<bool> permission, bool callControlBrowser,
                                 std::optional<bool> callControlWorks)
{
    if (!permission)
        return AccessStatus::notAsked;
    if (!*permission)
        return AccessStatus::denied;
    if (!callControlBrowser || callControlWorks == true)
        return AccessStatus::granted;
    return AccessStatus::needsSetup;
}

AccessStatus bluetoothAccessStatus(BluetoothState state)
{
    switch (state) {
    case BluetoothState::unknown:
        break;
    case BluetoothState::noService:
        return AccessStatus::unavailable;
    case BluetoothState::noAdapter:
        return AccessStatus::denied;
    case BluetoothState::ready:
        return AccessStatus::granted;
    }
    return AccessStatus::notAsked;
}

QList<AccessItem> makeAccessItems(const AccessServices &services)
{
    QList<AccessItem> items;
    if (services.browsers && services.defaultBrowser) {
        // At most one: the default browser, when it is one the application supports.
        for (const BrowserAccess::InstalledBrowser &installed : services.browsers->installedBrowsers()) {
            if (installed.bundleId == *services.defaultBrowser)
                items << browserItem(services, installed);
        }
    }
    AccessItem bluetooth;
    bluetooth.id = QStringLiteral("bluetooth");
    bluetooth.name = QStringLiteral("Bluetooth");
    bluetooth.reason = QStringLiteral("Shows AirPods and other devices when they connect");
    bluetooth.icon = AccessIcon{[] { return symbolImage(QStringLiteral("dot.radiowaves.left.and.right")); }, true};
    bluetooth.status = [state = services.bluetooth] {
        return bluetoothAccessStatus(state ? state() : BluetoothState::unknown);
    };
    bluetooth.request = [request = services.requestBluetooth] { return runNow(request); };
    bluetooth.openSettings = [open = services.openBluetoothSettings] {
        if (open)
            open();
    };
    bluetooth.ask = QStringLiteral("Allow\u2026");
    bluetooth.granted = QStringLiteral("Allowed");
    bluetooth.unavailable = QStringLiteral("No Bluetooth service");
    items << bluetooth;
    return items;
}

StartAtLoginBinding startAtLoginBinding(PreferencesService &preferences)
{
    const QPointer<PreferencesService> service(&preferences);
    return StartAtLoginBinding{
        [service] { return service && service->launchAtLogin(); },
        [service](bool on) {
            if (service)
                service->setLaunchAtLogin(on);
        },
    };
}
