#pragma once

#include "Platform/BrowserBridge.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Where the supported browsers live on a Linux system and which of them run.
namespace BrowserProcesses {

// The browser whose program file this is, judged by the file's name ("chrome" under
// /opt/google/chrome, "chromium", "msedge", "brave"); none for anything else.
std::optional<BrowserKind> kindOfExecutable(const QString &path);

// The commands that start the browser, in the order tried ("google-chrome", ...).
QStringList launchers(BrowserKind kind);
// The first of them found on PATH; empty when the browser is not installed.
QString findLauncher(BrowserKind kind);

// The browser's user configuration folder under $XDG_CONFIG_HOME (~/.config), which holds its
// NativeMessagingHosts folder.
QString configFolder(BrowserKind kind);

// The supported browser that opens https addresses by default: the first "x-scheme-handler/https"
// entry under [Default Applications] of the user's and the system's mimeapps.list files (in the
// XDG order), judged by its desktop file's name ("google-chrome.desktop", "chromium.desktop",
// "microsoft-edge.desktop", "brave-browser.desktop"). None for another browser or none set.
std::optional<BrowserKind> defaultBrowser();
// The same from given mimeapps.list files, in order.
std::optional<BrowserKind> defaultBrowserFrom(const QStringList &mimeappsFiles);

// Process ids of this user's processes running the browser's program, from /proc.
QList<qint64> processIds(BrowserKind kind, const QString &procRoot = QStringLiteral("/proc"));
// The browsers with a process of this user, from one pass over /proc.
QSet<BrowserKind> runningKinds(const QString &procRoot = QStringLiteral("/proc"));

}
