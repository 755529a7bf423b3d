#include "ActivityMonitor/BrowserAccess.h"

#include "Platform/BridgeMessages.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/DefaultsStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

const QString chromeId = QStringLiteral("com.google.Chrome");
const QString edgeId = QStringLiteral("com.microsoft.edgemac");
const QString braveId = QStringLiteral("com.brave.Browser");

QString iconName(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
        return QStringLiteral("google-chrome");
    case BrowserKind::chromium:
        return QStringLiteral("chromium");
    case BrowserKind::edge:
        return QStringLiteral("microsoft-edge");
    case BrowserKind::brave:
        return QStringLiteral("brave-browser");
    }
    return {};
}

// The installed browsers; without a bridge, judged by their programs on PATH as the bridge does.
QList<BrowserKind> installedKinds(const BrowserBridge *bridge)
{
    if (bridge)
        return bridge->installed();
    QList<BrowserKind> kinds;
    for (BrowserKind kind : BrowserKinds::all()) {
        if (!BrowserProcesses::findLauncher(kind).isEmpty())
            kinds << kind;
    }
    return kinds;
}

}

BrowserAccess::BrowserAccess(BrowserBridge *bridge, DefaultsStore &defaults, Clock &clock)
    : m_bridge(bridge)
    , m_defaults(defaults)
    , m_clock(clock)
{
}

BrowserAccess::~BrowserAccess()
{
    *m_alive = false;
}

QSet<QString> BrowserAccess::supportedBrowsers()
{
    return {chromeId, edgeId, braveId};
}

std::optional<BrowserKind> BrowserAccess::kindOf(const QString &bundleId) const
{
    if (bundleId == chromeId) {
        const bool chrome = installedKinds(m_bridge).contains(BrowserKind::chrome);
        return chrome ? BrowserKind::chrome : BrowserKind::chromium;
    }
    if (bundleId == edgeId)
        return BrowserKind::edge;
    if (bundleId == braveId)
        return BrowserKind::brave;
    return std::nullopt;
}

QList<BrowserAccess::InstalledBrowser> BrowserAccess::installedBrowsers() const
{
    QList<InstalledBrowser> list;
    const QList<BrowserKind> installed = installedKinds(m_bridge);
    QStringList ids = supportedBrowsers().values();
    std::sort(ids.begin(), ids.end());
    for (const QString &id : std::as_const(ids)) {
        const auto kind = kindOf(id);
        if (kind && installed.contains(*kind))
            list << InstalledBrowser{id, BrowserKinds::displayName(*kind), QIcon::fromTheme(iconName(*kind))};
    }
    return list;
}

std::optional<bool> BrowserAccess::liveAnswer(BrowserKind kind) const
{
    if (!m_bridge->isConnected(kind))
        return std::nullopt;
    return m_bridge->meetAccess(kind);
}

std::optional<bool> BrowserAccess::permission(const QString &bundleId)
{
    const QString key = rememberedKey(bundleId);
    const QVariant stored = m_defaults.objectForKey(key);
    const std::optional<bool> remembered = stored.typeId() == QMetaType::Bool ? std::optional<bool>(stored.toBool()) : std::nullopt;
    const auto kind = kindOf(bundleId);
    if (!m_bridge || !kind || !m_bridge->isRunning(*kind))
        return remembered;
    const std::optional<bool> answer = liveAnswer(*kind);
    if (answer != remembered) {
        if (answer)
            m_defaults.setValue(key, *answer);
        else
            m_defaults.remove(key);
    }
    return answer;
}

QCoro::Task<bool> BrowserAccess::requestPermission(QString bundleId)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto kind = kindOf(bundleId);
    if (!m_bridge || !kind)
        co_return false;
    BrowserBridge *bridge = m_bridge;
    Clock &clock = m_clock;
    if (!bridge->isRunning(*kind))
        bridge->launch(*kind, {});
    // The extension connects a moment after the browser starts; look a bounded number of times.
    for (int ask = 1; ask <= maxAsks; ++ask) {
        if (bridge->isConnected(*kind)) {
            const auto answer = bridge->meetAccess(*kind);
            if (answer.has_value())
                co_return *answer;
        }
        co_await clock.sleep(askPause);
        if (!*alive)
            co_return false;
    }
    co_return false;
}

std::optional<QString> BrowserAccess::siteHost(const QString &text)
{
    const QUrl url(text);
    QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QCoro::Task<std::optional<QString>> BrowserAccess::host(QString bundleId)
{
    const auto kind = kindOf(bundleId);
    if (!m_bridge || !kind || !m_bridge->isConnected(*kind))
        co_return std::nullopt;
    BrowserBridge *bridge = m_bridge;
    const auto answer = co_await bridge->request(*kind, BridgeMessages::tabsRequest());
    if (!answer)
        co_return std::nullopt;
    const QJsonArray tabs = answer->toArray();
    for (const QJsonValue &v : tabs) {
        const QJsonObject tab = v.toObject();
        if (!tab.value(QLatin1String("focused")).toBool() || !tab.value(QLatin1String("active")).toBool())
            continue;
        if (tab.value(QLatin1String("incognito")).toBool())
            co_return std::nullopt;
        co_return siteHost(tab.value(QLatin1String("url")).toString());
    }
    co_return std::nullopt;
}

QString BrowserAccess::bundleIdOf(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
    case BrowserKind::chromium:
        return chromeId;
    case BrowserKind::edge:
        return edgeId;
    case BrowserKind::brave:
        return braveId;
    }
    return {};
}

std::optional<QString> BrowserAccess::defaultBrowserId()
{
    const auto kind = BrowserProcesses::defaultBrowser();
    return kind ? std::optional<QString>(bundleIdOf(*kind)) : std::nullopt;
}
