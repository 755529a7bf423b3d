#include "Platform/LibraryFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

LibraryFunctions::LibraryFunctions(const QString &name, int version)
    : m_library(name, version)
{
    m_loaded = m_library.load();
    if (!m_loaded)
        m_error = m_library.errorString();
}

QString LibraryFunctions::programModule(const QString &fileName)
{
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(fileName);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(program.filePath(QStringLiteral(NUVEK_MODULES_FROM_PROGRAM "/") + fileName));
}
