#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString AppPaths::dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString path = base + QLatin1Char('/') + QLatin1String(bundleName);
    if (!QDir().mkpath(path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
