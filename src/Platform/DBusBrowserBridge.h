#pragma once

#include "Platform/BrowserBridge.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/Clock.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDateTime>
#include <QSet>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

class DBusBrowserBridge;
class QDBusServiceWatcher;

// The object the hosts call (generated adaptor app.nuvek.BrowserBridge).
class DBusBrowserBridgeObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit DBusBrowserBridgeObject(DBusBrowserBridge &bridge);

public Q_SLOTS:
    void Attach(const QString &browser);
    void Deliver(const QString &message);

private:
    DBusBrowserBridge &m_bridge;
};

// The bridge on the session bus. The application owns the name "app.nuvek.Nuvek.BrowserBridge";
// each nuvek-browser-host that a browser starts calls Attach with its browser and relays the
// extension's messages through Deliver; requests go to the host's object
// "/app/nuvek/BrowserHost" (interface app.nuvek.BrowserHost). A caller is heard only when its
// process runs the host program given here.
//
// A browser starts one host per profile that runs the extension, so a browser may have several.
// The newest serves its requests and gives its Meet access; when it leaves, the one attached
// before it takes over, and the browser disconnects only when its last host has left.
class DBusBrowserBridge final : public BrowserBridge
{
    Q_OBJECT
public:
    struct Options
    {
        QString hostProgram;                                              // absolute path
        QString serviceName = QStringLiteral("app.nuvek.Nuvek.BrowserBridge");
        double requestLimit = 5.0;                                        // seconds
        // Whether the process `pid` runs the host program; by default, whether its executable
        // is the file hostProgram names (same device and inode).
        std::function<bool(quint32 pid)> runsHostProgram = {};
    };

    DBusBrowserBridge(QDBusConnection connection, Clock &clock, Options options, QObject *parent = nullptr);
    // Requests still waiting end with none.
    ~DBusBrowserBridge() override;

    // Exports the object and claims the name; false without a bus or when another process holds it.
    bool start();

    static QString objectPath() { return QStringLiteral("/app/nuvek/BrowserBridge"); }
    static QString hostObjectPath() { return QStringLiteral("/app/nuvek/BrowserHost"); }
    static QString hostInterface() { return QStringLiteral("app.nuvek.BrowserHost"); }

    QList<BrowserKind> installed() const override;
    bool isRunning(BrowserKind kind) const override;
    bool isConnected(BrowserKind kind) const override;
    std::optional<bool> meetAccess(BrowserKind kind) const override;
    QCoro::Task<std::optional<QJsonValue>> request(BrowserKind kind, QJsonObject request) override;
    void launch(BrowserKind kind, const QStringList &urls) override;

    // One waiting request (internal).
    struct Waiter;

private:
    friend class DBusBrowserBridgeObject;
    struct Host
    {
        QString service;
        std::optional<bool> access;
    };

    void attachCalled(const QString &service, const QString &browser);
    void deliverCalled(const QString &service, const QString &message);
    void attachVerified(const QString &service, BrowserKind kind);
    // Detaches the host when its connection has already left the bus.
    void confirmOwner(const QString &service);
    // Forgets a host (it left the bus) and ends the requests waiting on it.
    void detach(const QString &service);
    // The attached host with that bus name, and its browser; null when there is none.
    Host *findHost(const QString &service, BrowserKind &kind);
    // The host that serves the browser's requests; null while none is attached.
    const Host *serving(BrowserKind kind) const;
    void setAccess(const QString &service, bool access);
    void finish(qint64 id, std::optional<QJsonValue> result);
    void send(const QString &service, QJsonObject request, std::shared_ptr<Waiter> waiter);
    QCoro::Task<std::optional<QJsonValue>> requestFrom(QString service, QJsonObject request);
    QCoro::Task<> refreshAccess(QString service);

    QDBusConnection m_connection;
    Clock &m_clock;
    Options m_options;
    DBusBrowserBridgeObject *m_object = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    // Each browser's hosts in the order they attached; a browser without hosts has no entry.
    std::map<BrowserKind, std::vector<Host>> m_hosts;
    struct Pending
    {
        QString service; // the host it was sent to
        std::shared_ptr<Waiter> waiter;
        ClockTimer timer;
    };
    std::map<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // A poll asks about every browser in turn, some more than once: the answers on installed
    // and running browsers stand for a second.
    mutable BrowserProcesses::LauncherCache m_launchers;
    mutable QList<BrowserKind> m_installed;
    mutable QDateTime m_installedAt;
    mutable BrowserProcesses::RunningBrowsers m_processes;
    mutable QSet<BrowserKind> m_running;
    mutable QDateTime m_runningAt;
};
