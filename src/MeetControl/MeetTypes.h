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
// The short name a call uses: "Chrome", "Safari", "Edge", "Brave".
QString shortName(MeetBrowser browser);
// The browser a call's name stands for: a short name, or "Chromium" (Chrome's part played by
// Chromium, as a call there is named); none for any other name.
std::optional<MeetBrowser> fromName(const QString &name);
// The browser program that plays the part: Chrome where it is installed, else Chromium
// (`chromeInstalled` says which); none for Safari.
std::optional<BrowserKind> bridgeKind(MeetBrowser browser, bool chromeInstalled);
std::optional<BrowserKind> bridgeKind(MeetBrowser browser, const BrowserBridge &bridge);
}

// A call-control browser as the guide names it: after the program that plays it on this
// computer (Chromium where Google Chrome is not installed), the one the user sees and the
// permission rows name.
struct GuideBrowser
{
    MeetBrowser browser = MeetBrowser::chrome;
    std::optional<BrowserKind> program; // none for Safari, which no program plays

    // "Chrome", "Chromium", "Edge", "Brave" (or "Safari")
    QString name() const;
    // "Google Chrome", "Chromium", "Microsoft Edge", "Brave Browser" (or "Safari")
    QString fullName() const;
    // "chrome://extensions" (Chrome and Chromium), "edge://extensions", "brave://extensions"
    QString extensionsPage() const;

    bool operator==(const GuideBrowser &) const = default;
};

namespace MeetBrowsers {
// The browser as the guide names it, with the program the bridge finds installed.
GuideBrowser guideBrowser(MeetBrowser browser, const BrowserBridge &bridge);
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
