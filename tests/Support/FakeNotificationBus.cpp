#include "Support/FakeNotificationBus.h"

#include <QMetaObject>

FakeNotificationBus::FakeNotificationBus(FakeNotificationHub &hub, QObject *parent)
    : NotificationBus(parent)
    , m_hub(hub)
{
    m_hub.members.append(this);
}

bool FakeNotificationBus::post(const QString &name, const std::optional<QString> &object)
{
    posted.append({name, object});
    for (const auto &member : m_hub.members) {
        if (!member || !member->m_observed.contains(name))
            continue;
        if (member->m_fromThisProgram.contains(name) && !runsThisProgram)
            continue;
        QPointer<FakeNotificationBus> target = member;
        QMetaObject::invokeMethod(
            target, [target, name, object] {
                if (target)
                    Q_EMIT target->received(name, object);
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool FakeNotificationBus::observe(const QString &name)
{
    m_observed.insert(name);
    return true;
}

bool FakeNotificationBus::observeFromThisProgram(const QString &name)
{
    m_observed.insert(name);
    m_fromThisProgram.insert(name);
    return true;
}
