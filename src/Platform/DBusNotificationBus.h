#pragma once

#include "Platform/NotificationBus.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

class DBusPeerWatch;
class QDBusMessage;

// NotificationBus as broadcast signals on a D-Bus bus (the session bus in the application).
// The notification "a.b.c.kind" is the signal "kind" of the interface "a.b.c", sent from
// `path` with one argument of type "as" holding the object (empty when there is none).
//
// Whether a sender runs this program is asked of the bus (the process behind its connection,
// DBusPeerWatch) and kept for the life of that connection; unique connection names are never
// reused. So that a sender that quits right after posting is still recognised, every connection
// that appears while names are observed from this program is settled as it appears; one that
// was there before is settled at its first notification.
class DBusNotificationBus final : public NotificationBus
{
    Q_OBJECT
public:
    DBusNotificationBus(QDBusConnection connection, QString path, QObject *parent = nullptr);
    ~DBusNotificationBus() override;

    bool post(const QString &name, const std::optional<QString> &object) override;
    bool observe(const QString &name) override;
    bool observeFromThisProgram(const QString &name) override;
    QCoro::Task<> flush() override;

    // The largest object accepted from the bus; larger ones arrive as no object.
    static constexpr qsizetype maxObjectLength = 64 * 1024;

private Q_SLOTS:
    void onSignal(const QDBusMessage &message);

private:
    enum class Verdict { pending, thisProgram, otherProgram };
    struct Sender
    {
        Verdict verdict = Verdict::pending;
        bool left = false; // the connection has gone; forgotten once settled
        // Notifications from this program only, held while the sender is looked up.
        QList<QPair<QString, std::optional<QString>>> waiting;
    };

    bool connectName(const QString &name);
    Sender &lookUp(const QString &sender);
    void senderChecked(const QString &sender, bool thisProgram);
    void senderLeft(const QString &sender);

    QDBusConnection m_connection;
    QString m_path;
    QSet<QString> m_observed;
    QSet<QString> m_fromThisProgram;
    QHash<QString, Sender> m_senders;
    std::shared_ptr<DBusPeerWatch> m_watch; // from the first name observed from this program
};
