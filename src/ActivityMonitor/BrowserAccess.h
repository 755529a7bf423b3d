#pragma once

#include "Platform/BrowserBridge.h"
#include "Platform/Clock.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DefaultsStore;

// What the application does with browsers outside call control: which browsers screen time
// records sites of, which are installed, the host of a browser's front tab, and whether the
// application may script a browser ("permission"). Browsers are named by bundle identifier:
// "com.google.Chrome" (Google Chrome, or Chromium where Chrome is not installed),
// "com.microsoft.edgemac" and "com.brave.Browser".
//
// Permission here means: the Nuvek extension has connected from that browser and has access to
// the Meet host. It is remembered under "browserAccess.<bundle id>" while the browser runs and
// answered from there while it does not. Main thread only.
class BrowserAccess
{
public:
    struct InstalledBrowser
    {
        QString bundleId;
        QString name;
        QIcon icon;
    };

    // `bridge` may be null (a process without the bridge): every answer then comes from memory.
    BrowserAccess(BrowserBridge *bridge, DefaultsStore &defaults, Clock &clock);
    ~BrowserAccess();

    static QSet<QString> supportedBrowsers();
    // The supported browsers that are installed, by bundle identifier in ascending order.
    QList<InstalledBrowser> installedBrowsers() const;
    // True: allowed; false: the extension is connected but has no access to the Meet host;
    // none: undetermined. Never asks the user.
    std::optional<bool> permission(const QString &bundleId);
    // Starts the browser when it does not run, then waits for its extension: at most `maxAsks`
    // looks, `askPause` apart. True once it connected with access, false otherwise.
    QCoro::Task<bool> requestPermission(QString bundleId);
    // The host of the active tab of the browser's focused window, without a leading "www.";
    // none for a private window, a page without host, or a browser that does not answer.
    QCoro::Task<std::optional<QString>> host(QString bundleId);

    // The bundle identifier of a browser program ("com.google.Chrome" for Chrome and Chromium).
    static QString bundleIdOf(BrowserKind kind);
    // The default browser's bundle identifier, when it is a supported browser.
    static std::optional<QString> defaultBrowserId();

    // The browser program standing for a bundle identifier (none for an unknown one).
    std::optional<BrowserKind> kindOf(const QString &bundleId) const;
    // The host of an address as the front-tab lookup gives it.
    static std::optional<QString> siteHost(const QString &url);

    static QString rememberedKey(const QString &bundleId) { return QStringLiteral("browserAccess.") + bundleId; }
    static constexpr int maxAsks = 6;
    static constexpr double askPause = 1.0;

private:
    std::optional<bool> liveAnswer(BrowserKind kind) const;

    BrowserBridge *m_bridge;
    DefaultsStore &m_defaults;
    Clock &m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
