#pragma once

#include "Platform/BrowserBridge.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

#include <functional>
#include <map>

// A BrowserBridge whose browsers, connections and answers the test sets. Requests are answered
// at once by `answer` (none when it is not set or the browser is not connected) and recorded.
class FakeBrowserBridge final : public BrowserBridge
{
    Q_OBJECT
public:
    QList<BrowserKind> installedKinds{BrowserKind::chromium};
    QSet<BrowserKind> running;
    QSet<BrowserKind> connected;
    std::map<BrowserKind, std::optional<bool>> access;
    std::function<std::optional<QJsonValue>(BrowserKind, const QJsonObject &)> answer;
    QList<std::pair<BrowserKind, QJsonObject>> requests;
    QList<std::pair<BrowserKind, QStringList>> launches;

    QList<BrowserKind> installed() const override { return installedKinds; }
    bool isRunning(BrowserKind kind) const override { return running.contains(kind) || connected.contains(kind); }
    bool isConnected(BrowserKind kind) const override { return connected.contains(kind); }
    std::optional<bool> meetAccess(BrowserKind kind) const override
    {
        auto it = access.find(kind);
        return connected.contains(kind) && it != access.end() ? it->second : std::nullopt;
    }
    QCoro::Task<std::optional<QJsonValue>> request(BrowserKind kind, QJsonObject request) override
    {
        requests.append({kind, request});
        if (!connected.contains(kind) || !answer)
            co_return std::nullopt;
        co_return answer(kind, request);
    }
    void launch(BrowserKind kind, const QStringList &urls) override { launches.append({kind, urls}); }

    // Connects (or disconnects) a browser's extension with the given access.
    void connectBrowser(BrowserKind kind, std::optional<bool> meetAccess = true)
    {
        connected.insert(kind);
        access[kind] = meetAccess;
        Q_EMIT connectionChanged(kind);
    }
    void disconnectBrowser(BrowserKind kind)
    {
        connected.remove(kind);
        Q_EMIT connectionChanged(kind);
    }
};
