#pragma once

#include "Platform/ThresholdIdleMonitor.h"

#include <QDBusConnection>
#include <QSet>

// Idle time from GNOME's compositor, which offers no idle protocol to Wayland clients but
// org.gnome.Mutter.IdleMonitor on the session bus: a watch that fires once the user has been
// idle for the threshold, and a one-shot watch that fires at the next input. Every call is
// asynchronous; until GNOME answers the idle time is unknown, and it stays so (logged once)
// where nothing answers.
class MutterIdleMonitor final : public ThresholdIdleMonitor
{
    Q_OBJECT
public:
    static constexpr const char *service = "org.gnome.Mutter.IdleMonitor";

    // `missing`: what else gives no idle time, the sources looked at before this one ("the X
    // server has no XScreenSaver extension"), named in the one line that says there is none
    // when GNOME's idle monitor is not on the bus either; empty when nothing else was asked.
    MutterIdleMonitor(QDBusConnection bus, Clock &clock, double thresholdSeconds, QString missing = {},
                      QObject *parent = nullptr);
    ~MutterIdleMonitor() override;

Q_SIGNALS:
    // GNOME's idle monitor answered (isAnswering() is true from here on), or did not.
    void answered(bool answering);

private Q_SLOTS:
    void watchFired(uint id);

private:
    void addWatch(const QString &method, const QVariantList &arguments, uint *id);
    // Acts on the firing of our idle or user-active watch.
    void settle(uint id);
    QDBusMessage call(const QString &method) const;

    QDBusConnection m_bus;
    QString m_missing;
    uint m_idleWatch = 0;
    uint m_activeWatch = 0;
    // Watches asked for whose ids have not come yet, and the unknown ids fired meanwhile: a
    // watch can fire before the reply that names it is handled.
    int m_unansweredAdds = 0;
    QSet<uint> m_firedEarly;
};
