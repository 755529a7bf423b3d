#pragma once

#include "Platform/BrowserBridge.h"
#include "Platform/Clock.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDateTime>
#include <QSet>

#include <coroutine>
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
// process runs the host program given here; a host that leaves the bus disconnects its browser.
class DBusBrowserBridge final : public BrowserBridge
{
    Q_OBJECT
public:
    struct Options
    {
        QString hostProgram;                                              // absolute path
        QString serviceName = QStringLiteral("app.nuvek.Nuvek.BrowserBridge");
        double requestLimit = 5.0;                                        // seconds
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
    void hostGone(const QString &service);
    void attachVerified(const QString &service, BrowserKind kind);
    void finish(qint64 id, std::optional<QJsonValue> result);
    qint64 send(BrowserKind kind, QJsonObject request, std::shared_ptr<Waiter> waiter);
    QCoro::Task<> refreshAccess(BrowserKind kind);

    QDBusConnection m_connection;
    Clock &m_clock;
    Options m_options;
    DBusBrowserBridgeObject *m_object = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    std::map<BrowserKind, Host> m_hosts;
    struct Pending
    {
        BrowserKind kind;
        std::shared_ptr<Waiter> waiter;
        ClockTimer timer;
    };
    std::map<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The browsers found running, and when (isRunning()).
    mutable QSet<BrowserKind> m_running;
    mutable QDateTime m_runningAt;
};
