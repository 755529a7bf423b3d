#include "Nuvek/AccessItems.h"

#include "DesignSystem/Symbols.h"
#include "Domain/CalendarService.h"
#include "Domain/PreferencesService.h"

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

// Named, so that no temporary closure is captured by the coroutine.
QCoro::Task<> requestCalendar(QPointer<CalendarService> calendar)
{
    if (!calendar)
        co_return;
    // The outcome shows in the status; a failed or cancelled sign-in leaves it at "not asked".
    (void)co_await calendar->addAccount();
}

}

AccessItem calendarAccessItem(CalendarService &calendar)
{
    const QPointer<CalendarService> service(&calendar);
    AccessItem item;
    item.id = QStringLiteral("calendar");
    item.name = QStringLiteral("Google Calendar");
    item.reason = QStringLiteral("Your meetings, with Join links");
    item.icon = AccessIcon{symbolImage(QStringLiteral("calendar")), true};
    item.status = [service] {
        return service && !service->accounts().isEmpty() ? AccessStatus::granted : AccessStatus::notAsked;
    };
    item.request = [service] { return requestCalendar(service); };
    item.openSettings = [] {};
    item.ask = QStringLiteral("Connect\u2026");
    item.granted = QStringLiteral("Connected");
    return item;
}

QList<AccessItem> makeAccessItems()
{
    return {};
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
