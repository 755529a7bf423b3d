#include "Platform/BrowserProcesses.h"

#include "Platform/DefaultApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<BrowserKind> BrowserProcesses::kindOfExecutable(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // A program replaced by an update while it runs is named "<path> (deleted)".
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    if (name == QLatin1String("chrome") || name == QLatin1String("google-chrome")
        || name == QLatin1String("google-chrome-stable"))
        return BrowserKind::chrome;
    if (name == QLatin1String("chromium") || name == QLatin1String("chromium-browser"))
        return BrowserKind::chromium;
    if (name == QLatin1String("msedge") || name == QLatin1String("microsoft-edge")
        || name == QLatin1String("microsoft-edge-stable"))
        return BrowserKind::edge;
    if (name == QLatin1String("brave") || name == QLatin1String("brave-browser"))
        return BrowserKind::brave;
    return std::nullopt;
}

QStringList BrowserProcesses::launchers(BrowserKind kind)
{
    switch (kind) {
    case BrowserKind::chrome:
        return {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")};
    case BrowserKind::chromium:
        return {QStringLiteral("chromium"), QStringLiteral("chromium-browser")};
    case BrowserKind::edge:
        return {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")};
    case BrowserKind::brave:
        return {QStringLiteral("brave-browser"), QStringLiteral("brave")};
    }
    return {};
}

QString BrowserProcesses::findLauncher(BrowserKind kind)
{
    for (const QString &name : launchers(kind)) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString BrowserProcesses::configFolder(BrowserKind kind)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    switch (kind) {
    case BrowserKind::chrome:
        return base + QStringLiteral("/google-chrome");
    case BrowserKind::chromium:
        return base + QStringLiteral("/chromium");
    case BrowserKind::edge:
        return base + QStringLiteral("/microsoft-edge");
    case BrowserKind::brave:
        return base + QStringLiteral("/BraveSoftware/Brave-Browser");
    }
    return {};
}

namespace {

// The browser whose program a process runs. Only our own processes can be read; the link of
// another user's process, or of one that has ended, gives none.
std::optional<BrowserKind> kindOfProcess(const QByteArray &procRoot, qint64 pid)
{
    const QByteArray link = procRoot + '/' + QByteArray::number(pid) + "/exe";
    char target[4096];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    return BrowserProcesses::kindOfExecutable(QFile::decodeName(QByteArray(target, n)));
}

// Calls `found` with the id and browser of each process that runs a supported browser.
template<typename Found>
void eachBrowserProcess(const QString &procRoot, Found found)
{
    const QByteArray root = QFile::encodeName(procRoot);
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        if (const auto kind = kindOfProcess(root, pid))
            found(pid, *kind);
    }
}

}

QList<qint64> BrowserProcesses::processIds(BrowserKind kind, const QString &procRoot)
{
    QList<qint64> pids;
    eachBrowserProcess(procRoot, [&pids, kind](qint64 pid, BrowserKind found) {
        if (found == kind)
            pids << pid;
    });
    return pids;
}

QSet<BrowserKind> BrowserProcesses::runningKinds(const QString &procRoot)
{
    QSet<BrowserKind> kinds;
    eachBrowserProcess(procRoot, [&kinds](qint64, BrowserKind found) { kinds.insert(found); });
    return kinds;
}

std::optional<BrowserKind> BrowserProcesses::defaultBrowser()
{
    const auto handler = DefaultApplication::forScheme(QStringLiteral("https"));
    if (!handler)
        return std::nullopt;
    QString name = handler->desktopId;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    if (const auto kind = kindOfExecutable(name))
        return kind;
    // An entry of another name that starts a supported browser's program.
    return handler->program.isEmpty() ? std::nullopt : kindOfExecutable(handler->program);
}

namespace BrowserProcesses {

LauncherCache::Stamp LauncherCache::stampOf(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino), quint64(st.st_dev)};
}

std::vector<LauncherCache::Stamp> LauncherCache::stamps() const
{
    std::vector<Stamp> list;
    for (const QString &folder : m_folders)
        list.push_back(stampOf(folder));
    for (const auto &[kind, launcher] : m_launchers) {
        if (!launcher.isEmpty())
            list.push_back(stampOf(launcher));
    }
    return list;
}

void LauncherCache::refresh()
{
    const QString path = qEnvironmentVariable("PATH");
    if (m_searched && path == m_path && stamps() == m_stamps)
        return;
    m_path = path;
    m_folders = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The folders are stamped before the search: a program added meanwhile shows next time.
    m_launchers.clear();
    m_stamps = stamps();
    for (BrowserKind kind : BrowserKinds::all())
        m_launchers[kind] = BrowserProcesses::findLauncher(kind);
    for (const auto &[kind, launcher] : m_launchers) {
        if (!launcher.isEmpty())
            m_stamps.push_back(stampOf(launcher));
    }
    m_searched = true;
}

QList<BrowserKind> LauncherCache::installed()
{
    refresh();
    QList<BrowserKind> kinds;
    for (BrowserKind kind : BrowserKinds::all()) {
        if (!m_launchers[kind].isEmpty())
            kinds << kind;
    }
    return kinds;
}

QString LauncherCache::find(BrowserKind kind)
{
    refresh();
    return m_launchers[kind];
}

RunningBrowsers::RunningBrowsers(QString procRoot)
    : m_root(std::move(procRoot))
{
}

std::optional<qint64> RunningBrowsers::newestId() const
{
    // "0.42 0.31 0.25 2/613 48213": the last field is the id most recently given out.
    char text[128];
    const int fd = ::open(QFile::encodeName(m_root + QStringLiteral("/loadavg")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = QByteArray(text, n).simplified().split(' ');
    bool ok = false;
    const qint64 id = fields.size() == 5 ? fields.at(4).toLongLong(&ok) : 0;
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

void RunningBrowsers::note(qint64 pid, BrowserKind kind)
{
    std::vector<qint64> &pids = m_known[kind];
    if (pids.size() < maxKnown)
        pids.push_back(pid);
}

void RunningBrowsers::readAll(std::optional<qint64> newest)
{
    std::map<BrowserKind, std::vector<qint64>> found;
    eachBrowserProcess(m_root, [&found](qint64 pid, BrowserKind kind) { found[kind].push_back(pid); });
    m_known.clear();
    for (auto &[kind, pids] : found) {
        // The oldest processes (a browser's first one lives as long as it does) are kept.
        std::sort(pids.begin(), pids.end());
        for (qint64 pid : pids)
            note(pid, kind);
    }
    m_read = true;
    m_newest = newest.value_or(0);
}

QSet<BrowserKind> RunningBrowsers::check()
{
    const QByteArray root = QFile::encodeName(m_root);
    const std::optional<qint64> newest = newestId();
    bool readEverything = !m_read || !newest || *newest < m_newest || *newest - m_newest > maxNewIds;
    if (readEverything) {
        readAll(newest);
    } else {
        for (qint64 pid = m_newest + 1; pid <= *newest; ++pid) {
            if (const auto kind = kindOfProcess(root, pid))
                note(pid, *kind);
        }
        m_newest = *newest;
    }
    // Each browser holds while its oldest known process still runs its program.
    for (bool again = true; again;) {
        again = false;
        for (auto it = m_known.begin(); it != m_known.end();) {
            std::vector<qint64> &pids = it->second;
            while (!pids.empty() && kindOfProcess(root, pids.front()) != it->first)
                pids.erase(pids.begin());
            if (!pids.empty()) {
                ++it;
                continue;
            }
            it = m_known.erase(it);
            // Its processes were not all known: look at every process once more.
            if (!readEverything) {
                readAll(newest);
                readEverything = again = true;
                break;
            }
        }
    }
    QSet<BrowserKind> running;
    for (const auto &[kind, pids] : m_known)
        running.insert(kind);
    return running;
}

}
