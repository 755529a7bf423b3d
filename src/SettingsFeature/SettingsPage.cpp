#include "SettingsFeature/SettingsPage.h"

#include <QHash>

size_t qHash(SettingsPage page, size_t seed)
{
    return ::qHash(int(page), seed);
}

QList<SettingsPage> allSettingsPages()
{
    return {SettingsPage::general, SettingsPage::widgets, SettingsPage::sessions, SettingsPage::about};
}

QString rawValue(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("General");
    case SettingsPage::widgets: return QStringLiteral("Widgets");
    case SettingsPage::sessions: return QStringLiteral("Sessions");
    case SettingsPage::about: return QStringLiteral("About");
    }
    return {};
}

std::optional<SettingsPage> settingsPageFromRaw(const QString &raw)
{
    for (SettingsPage page : allSettingsPages()) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

QString settingsPageSymbol(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general: return QStringLiteral("gearshape");
    case SettingsPage::widgets: return QStringLiteral("square.grid.2x2.fill");
    case SettingsPage::sessions: return QStringLiteral("timer");
    case SettingsPage::about: return QStringLiteral("info.circle");
    }
    return {};
}

QColor settingsPageColor(SettingsPage page)
{
    // The desktop palette's gray, indigo, orange and blue.
    switch (page) {
    case SettingsPage::general: return QColor(0x8e, 0x8e, 0x93);
    case SettingsPage::widgets: return QColor(0x58, 0x56, 0xd6);
    case SettingsPage::sessions: return QColor(0xff, 0x95, 0x00);
    case SettingsPage::about: return QColor(0x00, 0x7a, 0xff);
    }
    return {};
}
