#include "MeetControl/MeetTypes.h"

const QList<MeetBrowser> &MeetBrowsers::all()
{
    static const QList<MeetBrowser> browsers{MeetBrowser::chrome, MeetBrowser::safari, MeetBrowser::edge, MeetBrowser::brave};
    return browsers;
}

QString MeetBrowsers::bundleId(MeetBrowser browser)
{
    switch (browser) {
    case MeetBrowser::chrome:
        return QStringLiteral("com.google.Chrome");
    case MeetBrowser::safari:
        return QStringLiteral("com.apple.Safari");
    case MeetBrowser::edge:
        return QStringLiteral("com.microsoft.edgemac");
    case MeetBrowser::brave:
        return QStringLiteral("com.brave.Browser");
    }
    return {};
}

std::optional<MeetBrowser> MeetBrowsers::fromBundleId(const QString &bundleId)
{
    for (MeetBrowser b : all()) {
        if (MeetBrowsers::bundleId(b) == bundleId)
            return b;
    }
    return std::nullopt;
}

QString MeetBrowsers::shortName(MeetBrowser browser)
{
    switch (browser) {
    case MeetBrowser::chrome:
        return QStringLiteral("Chrome");
    case MeetBrowser::safari:
        return QStringLiteral("Safari");
    case MeetBrowser::edge:
        return QStringLiteral("Edge");
    case MeetBrowser::brave:
        return QStringLiteral("Brave");
    }
    return {};
}

std::optional<BrowserKind> MeetBrowsers::bridgeKind(MeetBrowser browser, bool chromeInstalled)
{
    switch (browser) {
    case MeetBrowser::chrome:
        return chromeInstalled ? BrowserKind::chrome : BrowserKind::chromium;
    case MeetBrowser::safari:
        return std::nullopt;
    case MeetBrowser::edge:
        return BrowserKind::edge;
    case MeetBrowser::brave:
        return BrowserKind::brave;
    }
    return std::nullopt;
}

std::optional<MeetBrowser> MeetBrowsers::fromName(const QString &name)
{
    if (name == BrowserKinds::shortName(BrowserKind::chromium))
        return MeetBrowser::chrome;
    for (MeetBrowser browser : all()) {
        if (shortName(browser) == name)
            return browser;
    }
    return std::nullopt;
}

std::optional<BrowserKind> MeetBrowsers::bridgeKind(MeetBrowser browser, const BrowserBridge &bridge)
{
    return bridgeKind(browser, bridge.installed().contains(BrowserKind::chrome));
}

GuideBrowser MeetBrowsers::guideBrowser(MeetBrowser browser, const BrowserBridge &bridge)
{
    return {browser, bridgeKind(browser, bridge)};
}

QString GuideBrowser::name() const
{
    return program ? BrowserKinds::shortName(*program) : MeetBrowsers::shortName(browser);
}

QString GuideBrowser::fullName() const
{
    return program ? BrowserKinds::displayName(*program) : MeetBrowsers::shortName(browser);
}

QString GuideBrowser::extensionsPage() const
{
    return BrowserKinds::extensionsPage(program.value_or(BrowserKind::chrome));
}
