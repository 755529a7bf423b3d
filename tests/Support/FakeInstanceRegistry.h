#pragma once

#include "Platform/InstanceRegistry.h"

#include <QList>
#include <QMap>
#include <QPointer>

// In-process stand-in for the registry of running instances: every FakeInstanceRegistry joined
// to one hub is one process. Requests reach their target on a later turn of the event loop.
class FakeInstanceHub
{
public:
    QList<QPointer<class FakeInstanceRegistry>> members; // in the order they joined
    QMap<QString, QPointer<FakeInstanceRegistry>> holders; // role → holder
    QStringList roles = {QStringLiteral("Notch"), QStringLiteral("Settings")};
};

class FakeInstanceRegistry final : public InstanceRegistry
{
    Q_OBJECT
public:
    explicit FakeInstanceRegistry(FakeInstanceHub &hub, QObject *parent = nullptr);
    ~FakeInstanceRegistry() override;

    bool claim(const QString &role) override;
    QStringList others() const override;
    std::optional<QString> holder(const QString &role) const override;
    void activate(const QString &instance) override;
    void quit(const QString &instance) override;
    QCoro::Task<> flush() override { co_return; }

    QString id() const { return m_id; }
    // Gives up every role, as a process that ends.
    void leave();

    // Requests made by this process, in order: "activate <id>" / "quit <id>".
    QStringList requests;
    // False: this process runs another program, so its quit requests are ignored.
    bool runsThisProgram = true;

private:
    FakeInstanceRegistry *find(const QString &instance) const;

    FakeInstanceHub &m_hub;
    QString m_id;
};
