#pragma once

#include "Platform/NotificationBus.h"

#include <QList>
#include <QPointer>
#include <QSet>

// In-process stand-in for the bus: every FakeNotificationBus joined to one hub receives what
// any of them posts (the poster included), on a later turn of the event loop. A bus whose
// `runsThisProgram` is false stands for a process running another program: names observed with
// observeFromThisProgram() do not reach anyone from it.
class FakeNotificationHub
{
public:
    QList<QPointer<class FakeNotificationBus>> members;
};

class FakeNotificationBus final : public NotificationBus
{
    Q_OBJECT
public:
    explicit FakeNotificationBus(FakeNotificationHub &hub, QObject *parent = nullptr);

    bool post(const QString &name, const std::optional<QString> &object) override;
    bool observe(const QString &name) override;
    bool observeFromThisProgram(const QString &name) override;
    QCoro::Task<> flush() override { co_return; }

    QList<QPair<QString, std::optional<QString>>> posted;
    bool runsThisProgram = true;

private:
    FakeNotificationHub &m_hub;
    QSet<QString> m_observed;
    QSet<QString> m_fromThisProgram;
};
