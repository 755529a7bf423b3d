#pragma once

#include "MeetControl/MeetTypes.h"

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// Finds Meet calls in browser tabs and acts on them, through the companion extension
// (BrowserBridge). Keeps no state; every request has the bridge's 5 s limit, and a failure only
// shows as a missing or empty result.
class MeetController
{
public:
    explicit MeetController(BrowserBridge &bridge);

    // One tab as the extension lists it.
    struct Tab
    {
        qint64 id = -1;
        qint64 window = -1;
        int index = 0;
        QString url;
        bool active = false;
        bool focused = false;   // its window has the focus
        bool incognito = false; // its window is private

        bool operator==(const Tab &) const = default;
    };

    // The Meet calls in the tabs of the given browsers: browsers in the order given, then windows,
    // then tabs. A tab counts when it is a Meet tab (meetCode) and its page either answered its
    // state (an array of two booleans) or could not be scripted (isScriptingOff, no state).
    QCoro::Task<QList<MeetCall>> scanMeetTabs(QList<MeetBrowser> browsers);
    // Whether the extension in the browser may script the Meet host: none when it is not
    // connected or does not answer.
    QCoro::Task<std::optional<bool>> checkScripting(MeetBrowser browser);
    // The browser's window ids as the extension reports them; empty when it does not answer.
    QCoro::Task<QSet<qint64>> windowIds(MeetBrowser browser);
    // Mutes, toggles the camera (Meet's Ctrl+D and Ctrl+E) or leaves (closes the tab) in the
    // call's own tab; when that tab is gone or shows something else now, in the first Meet tab of
    // the same call. Never in a tab whose address merely contains the code.
    QCoro::Task<> perform(MeetAction action, MeetCall call);
    // Closes every tab of the browser whose address contains `text`; returns how many.
    QCoro::Task<int> closeTabsContaining(BrowserKind kind, QString text);
    // The tabs of a browser, in window and tab order; empty when it does not answer.
    QCoro::Task<QList<Tab>> tabs(BrowserKind kind);

    // The Meet host ("meet.google.com").
    static QString meetHost();
    // The meeting code of a Meet tab: the address is https on exactly the Meet host and its path's
    // first segment is a code (three, four and three lower-case letters a–z joined by hyphens).
    static std::optional<QString> meetCode(const QString &url);
    // The tab list of an answer; malformed entries are left out.
    static QList<Tab> parseTabs(const QJsonValue &answer);
    // A call from one Meet tab and the answer of its state script (none: the script could not
    // run). Only exactly null (no call yet: none) or an array of two booleans is a state.
    static std::optional<MeetCall> callFrom(MeetBrowser browser, const Tab &tab, const std::optional<QJsonValue> &state);

private:
    static QCoro::Task<QList<Tab>> fetchTabs(BrowserBridge &bridge, BrowserKind kind);

    BrowserBridge &m_bridge;
};
