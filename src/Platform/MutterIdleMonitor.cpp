#include "Platform/MutterIdleMonitor.h"

#include "Domain/TimeMath.h"
#include "Platform/Clock.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcMutterIdle, "app.nuvek.idle")

const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");
}

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus, Clock &clock, double thresholdSeconds, QObject *parent)
    : ThresholdIdleMonitor(clock, thresholdSeconds, parent)
    , m_bus(std::move(bus))
{
    // Only the owner of the name can send its signals through this match.
    m_bus.connect(QLatin1String(service), kPath, kInterface, QStringLiteral("WatchFired"), this, SLOT(watchFired(uint)));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetIdletime"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<qulonglong> reply = *w;
        if (reply.isError()) {
            qCInfo(lcMutterIdle) << "GNOME's idle monitor does not answer:" << reply.error().message();
            Q_EMIT answered(false);
            return;
        }
        sourceReady();
        const double idle = double(reply.value()) / 1000;
        if (idle >= threshold()) {
            becameIdle(TimeMath::addSeconds(this->clock().now(), -idle));
            addWatch(QStringLiteral("AddUserActiveWatch"), {}, &m_activeWatch);
        }
        addWatch(QStringLiteral("AddIdleWatch"), {QVariant::fromValue(qulonglong(std::llround(threshold() * 1000)))},
                 &m_idleWatch);
        qCInfo(lcMutterIdle) << "idle time from GNOME's idle monitor";
        Q_EMIT answered(true);
    });
}

MutterIdleMonitor::~MutterIdleMonitor()
{
    for (uint id : {m_idleWatch, m_activeWatch})
        if (id) {
            QDBusMessage remove = call(QStringLiteral("RemoveWatch"));
            remove << id;
            m_bus.send(remove);
        }
}

QDBusMessage MutterIdleMonitor::call(const QString &method) const
{
    return QDBusMessage::createMethodCall(QLatin1String(service), kPath, kInterface, method);
}

void MutterIdleMonitor::addWatch(const QString &method, const QVariantList &arguments, uint *id)
{
    QDBusMessage message = call(method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCWarning(lcMutterIdle) << "GNOME's idle monitor refused a watch:" << reply.error().message();
            sourceLost();
            return;
        }
        *id = reply.value();
    });
}

void MutterIdleMonitor::watchFired(uint id)
{
    if (id == 0)
        return;
    if (id == m_idleWatch) {
        becameIdle(TimeMath::addSeconds(clock().now(), -threshold()));
        addWatch(QStringLiteral("AddUserActiveWatch"), {}, &m_activeWatch);
    } else if (id == m_activeWatch) {
        // The watch fires once and is gone.
        m_activeWatch = 0;
        inputReturned();
    }
}
