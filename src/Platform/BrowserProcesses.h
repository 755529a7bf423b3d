#pragma once

#include "Platform/BrowserBridge.h"

#include <QList>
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

// Process ids of this user's processes running the browser's program, from /proc.
QList<qint64> processIds(BrowserKind kind, const QString &procRoot = QStringLiteral("/proc"));

}
