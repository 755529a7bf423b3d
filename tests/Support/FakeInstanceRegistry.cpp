#include "Support/FakeInstanceRegistry.h"

#include <QMetaObject>

FakeInstanceRegistry::FakeInstanceRegistry(FakeInstanceHub &hub, QObject *parent)
    : InstanceRegistry(parent)
    , m_hub(hub)
    , m_id(QStringLiteral(":fake.%1").arg(hub.members.size() + 1))
{
    m_hub.members.append(this);
}

FakeInstanceRegistry::~FakeInstanceRegistry()
{
    leave();
}

bool FakeInstanceRegistry::claim(const QString &role)
{
    if (!m_hub.roles.contains(role))
        return false;
    const auto current = m_hub.holders.value(role);
    if (current && current != this)
        return false;
    m_hub.holders.insert(role, this);
    return true;
}

QStringList FakeInstanceRegistry::others() const
{
    QStringList result;
    for (const QString &role : m_hub.roles) {
        const auto holder = m_hub.holders.value(role);
        if (holder && holder != this && !result.contains(holder->id()))
            result << holder->id();
    }
    return result;
}

std::optional<QString> FakeInstanceRegistry::holder(const QString &role) const
{
    const auto holder = m_hub.holders.value(role);
    if (!holder || holder == this)
        return std::nullopt;
    return holder->id();
}

void FakeInstanceRegistry::activate(const QString &instance)
{
    requests << QStringLiteral("activate ") + instance;
    QPointer<FakeInstanceRegistry> target = find(instance);
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target, [target] { Q_EMIT target->activationRequested(); }, Qt::QueuedConnection);
}

void FakeInstanceRegistry::quit(const QString &instance)
{
    requests << QStringLiteral("quit ") + instance;
    QPointer<FakeInstanceRegistry> target = find(instance);
    if (!target || !runsThisProgram)
        return;
    QMetaObject::invokeMethod(
        target, [target] { Q_EMIT target->quitRequested(); }, Qt::QueuedConnection);
}

void FakeInstanceRegistry::leave()
{
    for (auto it = m_hub.holders.begin(); it != m_hub.holders.end(); ++it) {
        if (it.value() == this)
            it.value() = nullptr;
    }
}

FakeInstanceRegistry *FakeInstanceRegistry::find(const QString &instance) const
{
    for (const auto &member : m_hub.members) {
        if (member && member->id() == instance)
            return member;
    }
    return nullptr;
}
