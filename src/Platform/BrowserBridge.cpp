#include "Platform/BrowserBridge.h"

const QList<BrowserKind> &BrowserKinds::all()
{
    static const QList<BrowserKind> kinds{BrowserKind::chrome, BrowserKind::chromium, BrowserKind::edge,
                                          BrowserKind::brave};
    return kinds;
}

QString BrowserKinds::key(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
        return QStringLiteral("chrome");
    case BrowserKind::chromium:
        return QStringLiteral("chromium");
    case BrowserKind::edge:
        return QStringLiteral("edge");
    case BrowserKind::brave:
        return QStringLiteral("brave");
    }
    return {};
}

std::optional<BrowserKind> BrowserKinds::fromKey(QStringView key)
{
    for (BrowserKind kind : all()) {
        if (BrowserKinds::key(kind) == key)
            return kind;
    }
    return std::nullopt;
}

QString BrowserKinds::displayName(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
        return QStringLiteral("Google Chrome");
    case BrowserKind::chromium:
        return QStringLiteral("Chromium");
    case BrowserKind::edge:
        return QStringLiteral("Microsoft Edge");
    case BrowserKind::brave:
        return QStringLiteral("Brave Browser");
    }
    return {};
}

QString BrowserKinds::shortName(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
        return QStringLiteral("Chrome");
    case BrowserKind::chromium:
        return QStringLiteral("Chromium");
    case BrowserKind::edge:
        return QStringLiteral("Edge");
    case BrowserKind::brave:
        return QStringLiteral("Brave");
    }
    return {};
}

QString BrowserKinds::extensionsPage(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
    case BrowserKind::chromium:
        return QStringLiteral("chrome://extensions");
    case BrowserKind::edge:
        return QStringLiteral("edge://extensions");
    case BrowserKind::brave:
        return QStringLiteral("brave://extensions");
    }
    return {};
}
