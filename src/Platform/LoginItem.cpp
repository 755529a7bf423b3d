#include "Platform/LoginItem.h"

#include "Platform/FileRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// Far beyond any entry: a larger file is not read into memory.
constexpr qint64 maxEntrySize = 1024 * 1024;

// Quoting of an Exec argument for a desktop entry: double quotes, with ", `, $ and \ escaped.
// Exec is a string value, whose own escaping (a backslash is written \\) is undone before the
// quoting is read, so every backslash of the quoted form is doubled in the file.
QString quoteExecArgument(const QString &arg)
{
    QString escaped;
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A literal % must be doubled in Exec, after quoting.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The first control character of a text, if any. A desktop entry is read line by line and its
// values may hold no control characters: a line break in the program's path would end the Exec
// line and make the rest of the path lines of their own, keys included.
std::optional<QChar> controlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return c;
    }
    return std::nullopt;
}
}

AutostartLoginItem::AutostartLoginItem(QString executable, QString fileName)
    : m_executable(std::move(executable))
    , m_fileName(std::move(fileName))
{
}

QString AutostartLoginItem::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + m_fileName;
}

bool AutostartLoginItem::isEnabled() const
{
    const FileRead entry = readWholeFile(entryPath(), maxEntrySize);
    if (entry.outcome != FileRead::Outcome::read)
        return false;
    // An entry switched off by the desktop's own settings does not count.
    const QList<QByteArray> lines = entry.bytes.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

std::optional<QString> AutostartLoginItem::enable()
{
    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    if (const auto c = controlCharacter(executable))
        return QStringLiteral("The program's path holds a control character (U+%1), which an autostart entry "
                              "cannot carry.")
            .arg(QString::number(c->unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    const QString path = entryPath();
    // An entry that cannot be read may hold the user's own changes: it is not written over.
    if (const FileRead current = readWholeFile(path, maxEntrySize); current.isUnread())
        return QStringLiteral("The autostart entry %1 cannot be read (%2), so it was left as it is. Make it readable or "
                              "remove it, then try again.")
            .arg(path, current.error);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Nuvek\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoteExecArgument(executable));
    file.write(entry.toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> AutostartLoginItem::disable()
{
    const QString path = entryPath();
    // What cannot be read through may hold the user's own changes: it is not removed either.
    const FileRead current = probeFile(path, maxEntrySize);
    if (current.outcome == FileRead::Outcome::missing)
        return std::nullopt;
    if (current.isUnread())
        return QStringLiteral("The autostart entry %1 cannot be read (%2), so it was left as it is. Make it readable or "
                              "remove it, then try again.")
            .arg(path, current.error);
    QFile file(path);
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}
