#include "Platform/NativeHostManifest.h"

#include "Platform/BrowserProcesses.h"
#include "Platform/FileRead.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcBrowserManifest, "app.nuvek.browser")

QString NativeHostManifest::hostName()
{
    return QStringLiteral("app.nuvek.browser_host");
}

QString NativeHostManifest::extensionId()
{
    return QStringLiteral("knjedpngkkackjiiahfbjpfpheojfleb");
}

QString NativeHostManifest::allowedOrigin()
{
    return QStringLiteral("chrome-extension://") + extensionId() + QLatin1Char('/');
}

QByteArray NativeHostManifest::contents(const QString &hostPath)
{
    const QJsonObject manifest{
        {QStringLiteral("name"), hostName()},
        {QStringLiteral("description"), QStringLiteral("Nuvek call controls")},
        {QStringLiteral("path"), hostPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
        {QStringLiteral("allowed_origins"), QJsonArray{allowedOrigin()}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

bool NativeHostManifest::installInto(const QString &browserConfigFolder, const QString &hostPath)
{
    const QString folder = browserConfigFolder + QStringLiteral("/NativeMessagingHosts");
    const QString path = folder + QLatin1Char('/') + hostName() + QStringLiteral(".json");
    const QByteArray wanted = contents(hostPath);
    // Ours is a few hundred bytes: a larger file is not read into memory, and is not ours.
    const FileRead current = readWholeFile(path, 64 * 1024);
    if (current.outcome == FileRead::Outcome::read && current.bytes == wanted)
        return true;
    if (current.isUnread()) {
        qCWarning(lcBrowserManifest, "The browser's host manifest %s cannot be read (%s), so it was left as it is: make it "
                                     "readable or remove it, then start Nuvek again.",
                  qUtf8Printable(path), qUtf8Printable(current.error));
        return false;
    }
    if (!QDir().mkpath(folder)) {
        qCWarning(lcBrowserManifest) << "cannot create" << folder;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit()) {
        qCWarning(lcBrowserManifest) << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

QList<BrowserKind> NativeHostManifest::installFor(const QList<BrowserKind> &browsers, const QString &hostPath)
{
    QList<BrowserKind> done;
    for (BrowserKind kind : browsers) {
        if (installInto(BrowserProcesses::configFolder(kind), hostPath))
            done << kind;
    }
    return done;
}
