#pragma once

#include "Platform/InstanceRegistry.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

#include <memory>

class DBusInstanceObject;
class DBusPeerWatch;
class QDBusServiceWatcher;

// InstanceRegistry on a D-Bus bus (the session bus in the application). The role "R" is the
// well-known name "<prefix>.R", claimed without queueing or replacement; a process's identifier
// is its unique connection name. Each registry exports the object `path` with the interface
// "app.nuvek.Instance" (Activate, Quit; app.nuvek.Instance.xml) and follows the owners of the
// role names as the bus announces them, so others() and holder() answer from memory.
class DBusInstanceRegistry final : public InstanceRegistry
{
    Q_OBJECT
public:
    DBusInstanceRegistry(QDBusConnection connection, QString prefix, QStringList roles, QString path,
                         QObject *parent = nullptr);
    ~DBusInstanceRegistry() override;

    bool claim(const QString &role) override;
    QStringList others() const override;
    std::optional<QString> holder(const QString &role) const override;
    void activate(const QString &instance) override;
    void quit(const QString &instance) override;
    QCoro::Task<> flush() override;

private:
    friend class DBusInstanceObject;
    void quitCalled(const QString &caller);
    void ownerChanged(const QString &name, const QString &owner);
    void peerSettled(const QString &uniqueName, bool thisProgram);
    void call(const QString &instance, const QString &method);

    QDBusConnection m_connection;
    QString m_prefix;
    QStringList m_roles;
    QString m_path;
    DBusInstanceObject *m_object = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    // Tells who runs this program, reading each process as soon as the bus names it.
    std::shared_ptr<DBusPeerWatch> m_peers;
    // Role → the unique name that holds it.
    QHash<QString, QString> m_holders;
    // Holders asked about and not yet settled.
    QSet<QString> m_askedHolders;
    // Holders found to run this program, whose quit requests are honoured even after they left.
    QSet<QString> m_trusted;
    // Callers whose quit request waits for the answer about them.
    QSet<QString> m_quitCallers;
};
