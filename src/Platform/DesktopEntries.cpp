#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxEntrySize = 256 * 1024; // desktop entries are small; anything larger is not read

QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        default: out.append(n); break;
        }
    }
    return out;
}

// The program of an Exec line: its first word (quotes honoured), past an "env VAR=value" prefix.
QString programOf(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size() && words.size() < 16; ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            word.append(exec.at(++i));
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !word.isEmpty())
                words.append(word);
            word.clear();
            any = false;
        } else {
            word.append(c);
        }
    }
    if (any || !word.isEmpty())
        words.append(word);
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words[i]).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words[i].contains(u'='))
            ++i;
    }
    return i < words.size() ? QFileInfo(words[i]).fileName() : QString();
}

struct Parsed
{
    bool application = false;
    bool hidden = false;
    DesktopEntry entry;
};

std::optional<Parsed> parse(const QString &path, const QString &id, const QString &locale)
{
    QFile file(path);
    if (file.size() > kMaxEntrySize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(kMaxEntrySize));
    // Name keys from the most to the least specific form of the locale ("de_AT" → de_AT, de).
    QStringList nameKeys;
    if (!locale.isEmpty()) {
        nameKeys << QStringLiteral("Name[%1]").arg(locale);
        const QString language = locale.section(u'_', 0, 0);
        if (language != locale)
            nameKeys << QStringLiteral("Name[%1]").arg(language);
    }
    QHash<QString, QString> values;
    bool inMain = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (!values.contains(key))
            values.insert(key, unescape(line.mid(eq + 1).trimmed().toString()));
    }
    Parsed parsed;
    parsed.application = values.value(QStringLiteral("Type")) == QLatin1String("Application");
    parsed.hidden = values.value(QStringLiteral("Hidden")) == QLatin1String("true");
    parsed.entry.id = id;
    for (const QString &key : std::as_const(nameKeys))
        if (const QString v = values.value(key); !v.isEmpty()) {
            parsed.entry.name = v;
            break;
        }
    if (parsed.entry.name.isEmpty())
        parsed.entry.name = values.value(QStringLiteral("Name"));
    parsed.entry.icon = values.value(QStringLiteral("Icon"));
    parsed.entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    parsed.entry.program = programOf(values.value(QStringLiteral("TryExec")));
    if (parsed.entry.program.isEmpty())
        parsed.entry.program = programOf(values.value(QStringLiteral("Exec")));
    return parsed;
}

}

DesktopEntries::DesktopEntries(QString locale)
    : m_locale(locale.isEmpty() ? QLocale::system().name() : std::move(locale))
{
    load();
}

QStringList DesktopEntries::applicationFolders()
{
    // GenericDataLocation lists $XDG_DATA_HOME, then $XDG_DATA_DIRS (with the defaults when unset).
    QStringList folders;
    for (const QString &base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = QDir(base).filePath(QStringLiteral("applications"));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void DesktopEntries::load()
{
    m_entries.clear();
    m_folderStamps.clear();
    QSet<QString> seen;
    for (const QString &folder : applicationFolders()) {
        const QFileInfo info(folder);
        m_folderStamps.append({folder, info.exists() ? info.lastModified() : QDateTime()});
        if (!info.isDir())
            continue;
        // Names are compared here rather than through a name filter, which would compile a
        // pattern for the lot.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(u".desktop", Qt::CaseInsensitive))
                continue;
            // The identifier is the path below the folder with "/" replaced by "-".
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const std::optional<Parsed> parsed = parse(path, id, m_locale);
            if (parsed && parsed->application && !parsed->hidden)
                m_entries.insert(id, parsed->entry);
        }
    }
}

void DesktopEntries::refreshIfChanged()
{
    // Folders gain or lose entries when applications are installed or removed; their
    // modification times tell, without reading any file.
    for (const auto &[folder, stamp] : std::as_const(m_folderStamps)) {
        const QFileInfo info(folder);
        if ((info.exists() ? info.lastModified() : QDateTime()) != stamp) {
            load();
            return;
        }
    }
}

std::optional<DesktopEntry> DesktopEntries::find(const QString &id)
{
    if (!m_entries.contains(id))
        refreshIfChanged();
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? std::nullopt : std::optional(*it);
}

std::optional<DesktopEntry> DesktopEntries::match(const WindowIdentity &window)
{
    const auto lookup = [&]() -> std::optional<DesktopEntry> {
        if (!window.applicationId.isEmpty())
            if (const auto it = m_entries.constFind(window.applicationId); it != m_entries.cend())
                return *it;
        const QStringList classes = {window.className, window.instanceName};
        for (const QString &cls : classes) {
            if (cls.isEmpty())
                continue;
            for (const DesktopEntry &e : std::as_const(m_entries))
                if (e.startupWMClass == cls)
                    return e;
        }
        for (const QString &cls : classes) {
            if (cls.isEmpty())
                continue;
            for (const DesktopEntry &e : std::as_const(m_entries))
                if (e.id.compare(cls, Qt::CaseInsensitive) == 0
                    || e.id.section(u'.', -1).compare(cls, Qt::CaseInsensitive) == 0)
                    return e;
        }
        if (!window.program.isEmpty())
            for (const DesktopEntry &e : std::as_const(m_entries))
                if (e.program == window.program)
                    return e;
        return std::nullopt;
    };
    if (auto found = lookup())
        return found;
    refreshIfChanged();
    return lookup();
}
