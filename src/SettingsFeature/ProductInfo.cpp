#include "SettingsFeature/ProductInfo.h"

#ifndef NUVEK_VERSION
#define NUVEK_VERSION ""
#endif

namespace ProductInfo {

QUrl website()
{
    return QUrl(QStringLiteral("https://nuvek.app"));
}

QUrl websitePage(const QString &path)
{
    QUrl url = website();
    url.setPath(path);
    return url;
}

QString supportAddress()
{
    return QStringLiteral("support@nuvek.app");
}

QUrl supportMailLink()
{
    return QUrl(QStringLiteral("mailto:") + supportAddress());
}

QString copyright()
{
    return QStringLiteral("© 2026 Nuvek");
}

QString version()
{
    return QStringLiteral(NUVEK_VERSION);
}

QString versionLine()
{
    const QString v = version();
    return QStringLiteral("Version ") + (v.isEmpty() ? QStringLiteral("–") : v);
}

} // namespace ProductInfo
