#pragma once

#include "Platform/BridgeMessages.h"
#include "Platform/BrowserBridge.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

class QDBusServiceWatcher;
class QSocketNotifier;

// nuvek-browser-host: started by a browser for the companion extension, it relays between the
// extension (native-messaging frames on standard input and output) and the running application
// (D-Bus, the bridge name "app.nuvek.Nuvek.BrowserBridge"). Only well-formed messages pass, in
// either direction; requests are taken only from the current owner of the bridge name.
class BrowserHost : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    BrowserHost(QDBusConnection connection, BrowserKind browser, int inFd, int outFd,
                QString bridgeService = QStringLiteral("app.nuvek.Nuvek.BrowserBridge"), QObject *parent = nullptr);

    // Exports the host object and starts reading; false without a bus.
    bool start();

    // What the host relays of one frame body from the extension: the message as the text it
    // hands to the application, none when the body is not a well-formed message.
    static std::optional<QString> relayText(const QByteArray &body);
    // The frame written to the extension for a request from the application; empty when the
    // request is not well-formed.
    static QByteArray requestFrame(const QString &request);

public Q_SLOTS:
    // app.nuvek.BrowserHost.Send
    void Send(const QString &message);

Q_SIGNALS:
    // Input ended (exit code 0) or became unusable (a refused frame, exit code 2).
    void finished(int exitCode);

private:
    void readInput();
    void bridgeOwnerChanged(const QString &owner);
    void fromExtension(const QByteArray &body);
    bool writeAll(const QByteArray &bytes);

    QDBusConnection m_connection;
    BrowserKind m_browser;
    int m_in;
    int m_out;
    QString m_bridgeService;
    QString m_bridgeOwner;
    BridgeMessages::FrameReader m_reader;
    QSocketNotifier *m_notifier = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_done = false;
};
