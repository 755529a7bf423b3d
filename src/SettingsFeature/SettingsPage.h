#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The pages of the settings window, in sidebar order. A page's title is also its name on the
// command line ("--settings About") and in the "show" message between the two instances.
enum class SettingsPage { general, widgets, sessions, about };
size_t qHash(SettingsPage page, size_t seed = 0);

// Every page in sidebar order.
QList<SettingsPage> allSettingsPages();

// The page's title: "General", "Widgets", "Sessions", "About".
QString rawValue(SettingsPage page);
// The page whose title is exactly `raw` (case-sensitive), or none.
std::optional<SettingsPage> settingsPageFromRaw(const QString &raw);

// The symbol name (Symbols.h) and the colour of the page's sidebar icon.
QString settingsPageSymbol(SettingsPage page);
QColor settingsPageColor(SettingsPage page);
