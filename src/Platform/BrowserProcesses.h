#pragma once

#include "Platform/BrowserBridge.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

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

// The supported browser that opens https addresses by default: the desktop's default handler of
// "https" (DefaultApplication), judged by its desktop file's name ("google-chrome.desktop",
// "chromium.desktop", "microsoft-edge.desktop", "brave-browser.desktop"), else by the program
// its Exec line starts (kindOfExecutable). None for another browser, or none set up.
std::optional<BrowserKind> defaultBrowser();

// Process ids of this user's processes running the browser's program, from /proc.
QList<qint64> processIds(BrowserKind kind, const QString &procRoot = QStringLiteral("/proc"));
// The browsers with a process of this user, from one pass over /proc.
QSet<BrowserKind> runningKinds(const QString &procRoot = QStringLiteral("/proc"));

// The browsers' launchers on PATH (as findLauncher), searched again only when PATH, one of its
// folders (a program added or removed changes the folder's modification time) or a launcher
// found changed.
class LauncherCache
{
public:
    QList<BrowserKind> installed();
    QString find(BrowserKind kind);

private:
    struct Stamp
    {
        qint64 modified = -1; // ns; -1 when the file cannot be read
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);
    std::vector<Stamp> stamps() const;
    void refresh();

    bool m_searched = false;
    QString m_path;
    QStringList m_folders;
    std::map<BrowserKind, QString> m_launchers;
    std::vector<Stamp> m_stamps; // PATH's folders, then the launchers found
};

// Which browsers run for this user, at a cost that does not grow with the number of processes.
// The first check reads every process's program; later checks read the programs behind the ids
// given out since the check before (up to the newest one, which <proc>/loadavg names; threads
// take ids too) and of one known process per browser. Every process is read again when that
// cannot be done (no loadavg, the ids wrapped round, more than `maxNewIds` new ones, which would
// cost more than reading a thousand processes) and when the last known process of a browser has
// gone, so a browser is never lost while one of its processes runs. A process that turns into a
// browser after it was read (a launcher script that runs the browser's program) is found through
// the processes that browser starts.
class RunningBrowsers
{
public:
    explicit RunningBrowsers(QString procRoot = QStringLiteral("/proc"));

    QSet<BrowserKind> check();

    static constexpr qint64 maxNewIds = 1024;
    // Known processes kept per browser: enough that a browser is rarely looked for anew.
    static constexpr std::size_t maxKnown = 16;

private:
    std::optional<qint64> newestId() const;
    void readAll(std::optional<qint64> newest);
    void note(qint64 pid, BrowserKind kind);

    QString m_root;
    bool m_read = false;
    qint64 m_newest = 0;                                 // the newest id read
    std::map<BrowserKind, std::vector<qint64>> m_known; // oldest first
};

}
