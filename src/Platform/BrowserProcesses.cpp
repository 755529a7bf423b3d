#include "Platform/BrowserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

// Calls `found` with the id and browser of each process that runs a supported browser.
template<typename Found>
void eachBrowserProcess(const QString &procRoot, Found found)
{
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // Only our own processes can be read; the others give an empty link.
        const QString exe = QFile::symLinkTarget(procRoot + QLatin1Char('/') + entry + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        if (const auto kind = BrowserProcesses::kindOfExecutable(exe))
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

std::optional<BrowserKind> BrowserProcesses::defaultBrowserFrom(const QStringList &files)
{
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inDefaults = line == QLatin1String("[Default Applications]");
                continue;
            }
            if (!inDefaults || !line.startsWith(QLatin1String("x-scheme-handler/https")))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).trimmed() != QLatin1String("x-scheme-handler/https"))
                continue;
            const QString entry = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
            if (entry.isEmpty())
                continue;
            QString name = entry;
            if (name.endsWith(QLatin1String(".desktop")))
                name.chop(8);
            return kindOfExecutable(name);
        }
    }
    return std::nullopt;
}

std::optional<BrowserKind> BrowserProcesses::defaultBrowser()
{
    QStringList files;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    return defaultBrowserFrom(files);
}
