#include "MeetControl/MeetController.h"

#include "Platform/BridgeMessages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isLowerLetters(QStringView s)
{
    for (QChar c : s) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}

std::optional<qint64> integer(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d < -9007199254740992.0 || d > 9007199254740992.0 || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

}

MeetController::MeetController(BrowserBridge &bridge)
    : m_bridge(bridge)
{
}

QString MeetController::meetHost()
{
    return QStringLiteral("meet.google.com");
}

std::optional<QString> MeetController::meetCode(const QString &text)
{
    const QUrl url(text);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != meetHost() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringView first = QStringView(path).mid(1).split(QLatin1Char('/')).value(0);
    if (first.size() != 12 || first.at(3) != QLatin1Char('-') || first.at(8) != QLatin1Char('-')
        || !isLowerLetters(first.mid(0, 3)) || !isLowerLetters(first.mid(4, 4)) || !isLowerLetters(first.mid(9, 3)))
        return std::nullopt;
    return first.toString();
}

QList<MeetController::Tab> MeetController::parseTabs(const QJsonValue &answer)
{
    QList<Tab> tabs;
    const QJsonArray entries = answer.toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject o = entry.toObject();
        const auto id = integer(o.value(QLatin1String("id")));
        const auto window = integer(o.value(QLatin1String("window")));
        const auto index = integer(o.value(QLatin1String("index")));
        if (!id || *id < 0 || !window || !index || !o.value(QLatin1String("url")).isString())
            continue;
        Tab tab;
        tab.id = *id;
        tab.window = *window;
        tab.index = int(*index);
        tab.url = o.value(QLatin1String("url")).toString();
        tab.active = o.value(QLatin1String("active")).toBool();
        tab.focused = o.value(QLatin1String("focused")).toBool();
        tab.incognito = o.value(QLatin1String("incognito")).toBool();
        tabs << tab;
    }
    return tabs;
}

std::optional<MeetCall> MeetController::callFrom(MeetBrowser browser, const Tab &tab, const std::optional<QJsonValue> &state)
{
    const auto code = meetCode(tab.url);
    if (!code)
        return std::nullopt;
    MeetCall call{*code, browser, std::nullopt, std::nullopt, false, tab.id};
    if (!state) {
        call.isScriptingOff = true;
        return call;
    }
    const QJsonArray values = state->toArray();
    if (!state->isArray() || values.size() != 2 || !values.at(0).isBool() || !values.at(1).isBool())
        return std::nullopt; // null (the call has not started) or anything the page could have made up
    call.isMicMuted = values.at(0).toBool();
    call.isCameraOff = values.at(1).toBool();
    return call;
}

QCoro::Task<QList<MeetController::Tab>> MeetController::tabs(BrowserKind kind)
{
    return fetchTabs(m_bridge, kind);
}

// The operations below keep the bridge in their frame rather than reaching it through `this`,
// so a controller may go away while one of them waits.
QCoro::Task<QList<MeetController::Tab>> MeetController::fetchTabs(BrowserBridge &bridge, BrowserKind kind)
{
    const auto answer = co_await bridge.request(kind, BridgeMessages::tabsRequest());
    co_return answer ? parseTabs(*answer) : QList<Tab>{};
}

QCoro::Task<QList<MeetCall>> MeetController::scanMeetTabs(QList<MeetBrowser> browsers)
{
    BrowserBridge &bridge = m_bridge;
    QList<MeetCall> calls;
    for (MeetBrowser browser : browsers) {
        const auto kind = MeetBrowsers::bridgeKind(browser, bridge);
        if (!kind || !bridge.isConnected(*kind))
            continue;
        const QList<Tab> all = co_await fetchTabs(bridge, *kind);
        for (const Tab &tab : all) {
            if (!meetCode(tab.url))
                continue;
            const auto state = co_await bridge.request(*kind, BridgeMessages::runRequest(tab.id, QStringLiteral("meetState")));
            if (auto call = callFrom(browser, tab, state))
                calls << *call;
        }
    }
    co_return calls;
}

QCoro::Task<std::optional<bool>> MeetController::checkScripting(MeetBrowser browser)
{
    BrowserBridge &bridge = m_bridge;
    const auto kind = MeetBrowsers::bridgeKind(browser, bridge);
    if (!kind || !bridge.isConnected(*kind))
        co_return std::nullopt;
    const auto answer = co_await bridge.request(*kind, BridgeMessages::accessRequest());
    if (!answer || !answer->isBool())
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<QSet<qint64>> MeetController::windowIds(MeetBrowser browser)
{
    BrowserBridge &bridge = m_bridge;
    QSet<qint64> ids;
    const auto kind = MeetBrowsers::bridgeKind(browser, bridge);
    if (!kind)
        co_return ids;
    const QList<Tab> all = co_await fetchTabs(bridge, *kind);
    for (const Tab &tab : all)
        ids.insert(tab.window);
    co_return ids;
}

QCoro::Task<> MeetController::perform(MeetAction action, MeetCall call)
{
    BrowserBridge &bridge = m_bridge;
    const auto kind = MeetBrowsers::bridgeKind(call.browser, bridge);
    if (!kind || !bridge.isConnected(*kind))
        co_return;
    const QList<Tab> all = co_await fetchTabs(bridge, *kind);
    std::optional<Tab> target;
    for (const Tab &tab : all) {
        if (meetCode(tab.url) != call.code)
            continue;
        if (tab.id == call.tab) {
            target = tab;
            break;
        }
        if (!target)
            target = tab;
    }
    if (!target)
        co_return;
    switch (action) {
    case MeetAction::leave:
        co_await bridge.request(*kind, BridgeMessages::closeRequest(target->id));
        break;
    case MeetAction::toggleMute:
        co_await bridge.request(*kind, BridgeMessages::runRequest(target->id, QStringLiteral("pressKey"), QStringLiteral("d")));
        break;
    case MeetAction::toggleCamera:
        co_await bridge.request(*kind, BridgeMessages::runRequest(target->id, QStringLiteral("pressKey"), QStringLiteral("e")));
        break;
    }
}

QCoro::Task<int> MeetController::closeTabsContaining(BrowserKind kind, QString text)
{
    BrowserBridge &bridge = m_bridge;
    int closed = 0;
    if (text.isEmpty() || !bridge.isConnected(kind))
        co_return closed;
    const QList<Tab> all = co_await fetchTabs(bridge, kind);
    for (const Tab &tab : all) {
        if (!tab.url.contains(text))
            continue;
        const auto done = co_await bridge.request(kind, BridgeMessages::closeRequest(tab.id));
        if (done)
            ++closed;
    }
    co_return closed;
}
