#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The browsers whose tabs the application can reach through its companion extension.
enum class BrowserKind {
    chrome,
    chromium,
    edge,
    brave,
};

namespace BrowserKinds {
// All kinds, in the order chrome, chromium, edge, brave.
const QList<BrowserKind> &all();
// "chrome", "chromium", "edge", "brave": the names the bridge's messages use.
QString key(BrowserKind kind);
std::optional<BrowserKind> fromKey(QStringView key);
// "Google Chrome", "Chromium", "Microsoft Edge", "Brave Browser".
QString displayName(BrowserKind kind);
// The name used in running text: "Chrome", "Chromium", "Edge", "Brave".
QString shortName(BrowserKind kind);
// The address of the browser's extensions page: "chrome://extensions" (Chrome and Chromium),
// "edge://extensions", "brave://extensions".
QString extensionsPage(BrowserKind kind);
}

// The browser side of the application: which browsers are installed and running, and a request
// channel to the companion extension in each browser that has connected. Main thread only.
//
// Requests are the extension's fixed set (see BridgeMessages.h); each is answered with the
// extension's result, or none when the browser is not connected, the extension reports an
// error, or no answer comes within 5 s.
class BrowserBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installed browsers, in the order of BrowserKinds::all().
    virtual QList<BrowserKind> installed() const = 0;
    // Whether a process of the browser runs for this user.
    virtual bool isRunning(BrowserKind kind) const = 0;
    // Whether the extension in that browser is connected now.
    virtual bool isConnected(BrowserKind kind) const = 0;
    // The extension's last answer on its access to the Meet host; none while not connected or
    // before it answered.
    virtual std::optional<bool> meetAccess(BrowserKind kind) const = 0;
    // Sends one request (its "id" is filled in here) and waits for the result.
    virtual QCoro::Task<std::optional<QJsonValue>> request(BrowserKind kind, QJsonObject request) = 0;
    // Starts the browser (when installed) with the given pages, or brings it forward when it runs.
    virtual void launch(BrowserKind kind, const QStringList &urls) = 0;

Q_SIGNALS:
    // The connection of that browser's extension or its Meet access changed.
    void connectionChanged(BrowserKind kind);
};
