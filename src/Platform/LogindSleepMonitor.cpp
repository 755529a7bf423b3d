#include "Platform/LogindSleepMonitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSleep, "app.nuvek.sleep")

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
}

LogindSleepMonitor::LogindSleepMonitor(std::optional<QDBusConnection> bus, QObject *parent)
    : SleepMonitor(parent)
    , m_bus(std::move(bus))
{
}

void LogindSleepMonitor::start()
{
    if (!m_bus.start())
        return;
    if (!m_bus->isConnected()) {
        qCWarning(lcSleep) << "system bus unavailable; sleep and wake are not followed:"
                           << m_bus->lastError().message();
        return;
    }
    // Naming the service makes the bus library accept the signal only from the name's owner.
    if (!m_bus->connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)))) {
        qCWarning(lcSleep) << "cannot follow logind's PrepareForSleep:" << m_bus->lastError().message();
        return;
    }
    takeDelayLock();
}

LogindSleepMonitor::~LogindSleepMonitor() = default;

void LogindSleepMonitor::onPrepareForSleep(bool sleeping)
{
    if (sleeping) {
        Q_EMIT aboutToSleep();
        m_lock = QDBusUnixFileDescriptor(); // closing our copy lets the system go to sleep
    } else {
        Q_EMIT didWake();
        takeDelayLock();
    }
}

void LogindSleepMonitor::takeDelayLock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Nuvek") << QStringLiteral("Pause the running work session")
         << QStringLiteral("delay");
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            if (!std::exchange(m_lockFailureLogged, true))
                qCWarning(lcSleep) << "no sleep delay lock from logind:" << reply.error().message();
            return;
        }
        m_lock = reply.value();
    });
}
