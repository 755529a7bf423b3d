#pragma once

#include "Platform/BrowserBridge.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// The browsers a Meet call can be found in, in the order every walk over them takes. The raw
// value is the browser's bundle identifier, the key of what is remembered about it. Safari has
// no Linux counterpart: it is never installed, running or connected.
enum class MeetBrowser {
    chrome,
    safari,
    edge,
    brave,
};

namespace MeetBrowsers {
const QList<MeetBrowser> &all();
// "com.google.Chrome", "com.apple.Safari", "com.microsoft.edgemac", "com.brave.Browser"
QString bundleId(MeetBrowser browser);
std::optional<MeetBrowser> fromBundleId(const QString &bundleId);
// The short name a call and the problem messages use: "Chrome", "Safari", "Edge", "Brave".
QString shortName(MeetBrowser browser);
// The full name the guide shows: "Google Chrome", "Safari", "Microsoft Edge", "Brave Browser".
QString fullName(MeetBrowser browser);
// The browser program that plays the part: Chrome where it is installed, else Chromium
// (`chromeInstalled` says which); none for Safari.
std::optional<BrowserKind> bridgeKind(MeetBrowser browser, bool chromeInstalled);
std::optional<BrowserKind> bridgeKind(MeetBrowser browser, const BrowserBridge &bridge);
}

// One Meet tab.
struct MeetCall
{
    QString code;                       // three, four and three lower-case letters joined by hyphens
    MeetBrowser browser = MeetBrowser::chrome;
    std::optional<bool> isMicMuted;     // absent when isScriptingOff
    std::optional<bool> isCameraOff;    // absent when isScriptingOff
    bool isScriptingOff = false;        // the extension could not run its script in the tab
    qint64 tab = -1;                    // the browser's tab id

    bool operator==(const MeetCall &) const = default;
};

// One window of a browser on the desktop: the window system's id for it and its frame.
struct BrowserWindowFrame
{
    quint64 id = 0;
    QRect frame;

    bool operator==(const BrowserWindowFrame &) const = default;
};

enum class MeetAction {
    toggleMute,
    toggleCamera,
    leave,
};
