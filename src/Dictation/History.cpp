#include "Dictation/History.h"

#include "Domain/DictationJson.h"
#include "Platform/FileRead.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

History::History(const QString &folder)
    : m_file(QDir(folder).filePath(QStringLiteral("dictation-history.json")))
{
}

QList<DictationEntry> History::load(const QDateTime &now)
{
    // Far beyond thirty days of dictation: a larger file is not read into memory.
    constexpr qint64 maxFileSize = 64 * 1024 * 1024;
    const FileRead file = readWholeFile(m_file, maxFileSize);
    m_keptBecause.clear();
    if (file.isUnread()) {
        m_keptBecause = file.error;
        return {};
    }
    if (file.bytes.trimmed().isEmpty())
        return {};
    auto decoded = fromJsonBytes<QList<DictationEntry>>(file.bytes);
    if (!decoded) {
        m_keptBecause = QStringLiteral("it holds no history this version can read");
        return {};
    }
    const QDateTime cutoff = now.addMSecs(-qint64(keptSeconds * 1000));
    QList<DictationEntry> kept;
    for (const DictationEntry &entry : decoded.value()) {
        if (entry.date > cutoff)
            kept.append(entry);
    }
    return kept;
}

bool History::write(const QList<DictationEntry> &entries) const
{
    return m_keptBecause.isEmpty() && replace(entries);
}

bool History::clear()
{
    if (!replace({}))
        return false;
    m_keptBecause.clear();
    return true;
}

bool History::replace(const QList<DictationEntry> &entries) const
{
    auto bytes = toJsonBytes(entries);
    if (!bytes)
        return false;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The temporary file becomes the history file: make it private before any text is in it
    // (QSaveFile would otherwise copy the umask's or an older file's wider mode).
    if (::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0) {
        f.cancelWriting();
        return false;
    }
    if (f.write(bytes.value()) != bytes.value().size())
        return false;
    return f.commit();
}
