#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Notifications broadcast between the running instances of the application (the notch instance
// and the settings instance). A notification has a name ("<bundle id>.<kind>") and an optional
// text object. Every instance that observes the name receives it, the poster included.
//
// Notifications come from other processes of the same user: receivers treat the object as
// untrusted input.
class NotificationBus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotificationBus() override = default;

    // Broadcasts a notification. Returns false when `name` is not a valid notification name
    // (dot-separated parts of letters, digits and "_", none starting with a digit, at least two)
    // or the bus is not available.
    virtual bool post(const QString &name, const std::optional<QString> &object) = 0;

    // Starts delivering notifications named `name` through `received`. Observing a name twice
    // delivers it once. The bus may take a moment to route to a new observer: notifications
    // posted by others after a following flush() has completed are sure to arrive.
    virtual bool observe(const QString &name) = 0;

    // Like observe(), but delivers a notification named `name` only when the process that posted
    // it runs this program (the same executable file); notifications of that name from any other
    // process are dropped. Such a notification may arrive a moment later than one observed with
    // observe(), while its sender is looked up; those from one sender keep their order. A name
    // observed both ways is delivered only from this program.
    virtual bool observeFromThisProgram(const QString &name) = 0;

    // Completes once everything done before the call (posts, observes) has reached the bus, and
    // every process of the bus by then is known for observeFromThisProgram(); a process that
    // posts and then exits awaits this first.
    virtual QCoro::Task<> flush() = 0;

Q_SIGNALS:
    void received(const QString &name, const std::optional<QString> &object);
};
