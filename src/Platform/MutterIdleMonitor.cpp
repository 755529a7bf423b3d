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
// GNOME fires only the watches a client added; more unknown ids than this are not ours.
constexpr qsizetype kMaxFiredEarly = 16;
}

MutterIdleMonitor::MutterIdleMonitor(QDBusConnection bus, Clock &clock, double thresholdSeconds, QString missing,
                                     QObject *parent)
    : ThresholdIdleMonitor(clock, thresholdSeconds, parent)
    , m_bus(std::move(bus))
    , m_missing(std::move(missing))
{
    // Only the owner of the name can send its signals through this match.
    m_bus.connect(QLatin1String(service), kPath, kInterface, QStringLiteral("WatchFired"), this, SLOT(watchFired(uint)));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetIdletime"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<qulonglong> reply = *w;
        if (reply.isError()) {
            // Not GNOME (the name has no owner), or no session bus at all.
            const QDBusError::ErrorType error = reply.error().type();
            if (error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected) {
                const QString absent = QStringLiteral("GNOME's idle monitor is not on the session bus");
                qCWarning(lcMutterIdle, "no idle time: %s",
                          qUtf8Printable(m_missing.isEmpty() ? absent : m_missing + QLatin1String(" and ") + absent));
            } else {
                qCWarning(lcMutterIdle) << "no idle time: GNOME's idle monitor does not answer:"
                                        << reply.error().message();
            }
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
    ++m_unansweredAdds;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const bool firedEarly = !reply.isError() && m_firedEarly.remove(reply.value());
        if (--m_unansweredAdds == 0)
            m_firedEarly.clear();
        if (reply.isError()) {
            qCWarning(lcMutterIdle) << "GNOME's idle monitor refused a watch:" << reply.error().message();
            sourceLost();
            return;
        }
        *id = reply.value();
        if (firedEarly)
            settle(*id);
    });
}

void MutterIdleMonitor::watchFired(uint id)
{
    if (id == 0)
        return;
    if (id == m_idleWatch || id == m_activeWatch) {
        settle(id);
        return;
    }
    // A watch can be heard of before its id: Qt hands a reply on through two queued events and a
    // signal through one, and the user may come back while GNOME adds the watch. It is settled
    // when the id comes.
    if (m_unansweredAdds > 0 && m_firedEarly.size() < kMaxFiredEarly)
        m_firedEarly.insert(id);
}

void MutterIdleMonitor::settle(uint id)
{
    if (id == m_idleWatch) {
        becameIdle(TimeMath::addSeconds(clock().now(), -threshold()));
        addWatch(QStringLiteral("AddUserActiveWatch"), {}, &m_activeWatch);
    } else if (id == m_activeWatch) {
        // The watch fires once and is gone.
        m_activeWatch = 0;
        inputReturned();
    }
}
