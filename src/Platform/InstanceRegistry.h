#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The running processes of the application, each known by the role it claimed (for example
// "Notch" and "Settings"). At most one process holds a role at a time. Any of them can be asked
// to bring its window to the front or to quit.
//
// Processes are named by opaque identifiers that stay the same while the process runs.
class InstanceRegistry : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~InstanceRegistry() override = default;

    // Claims `role` for this process. False when another process holds it or there is no bus.
    // Either way others() and holder() are up to date when it returns.
    virtual bool claim(const QString &role) = 0;

    // The other processes that hold a role, in the order of their roles (as the registry was
    // made with them), without duplicates.
    virtual QStringList others() const = 0;

    // The other process that holds `role`; none when nobody does or this process does.
    virtual std::optional<QString> holder(const QString &role) const = 0;

    // Asks `instance` to bring its window to the front. Does not wait for it.
    virtual void activate(const QString &instance) = 0;
    // Asks `instance` to quit. Does not wait for it.
    virtual void quit(const QString &instance) = 0;

    // Completes once the requests made so far have left this process; a process that asks and
    // then exits awaits this first.
    virtual QCoro::Task<> flush() = 0;

Q_SIGNALS:
    // Another process asked this one to bring its window to the front.
    void activationRequested();
    // Another process running this program asked this one to quit. Requests from processes
    // running anything else are ignored.
    void quitRequested();
};
