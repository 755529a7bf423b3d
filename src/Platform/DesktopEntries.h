#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// An installed application as its desktop entry describes it.
struct DesktopEntry
{
    QString id;             // the desktop file identifier: "org.example.Editor" for org.example.Editor.desktop
    QString name;           // Name in the user's language, else the untranslated Name
    QString icon;           // Icon: a theme icon name or an absolute path; may be empty
    QString startupWMClass; // StartupWMClass; may be empty
    QString program;        // the file name of the program that Exec (or TryExec) starts
};

// What a window tells about the application that made it.
struct WindowIdentity
{
    QString applicationId; // _GTK_APPLICATION_ID (or a similar explicit identifier)
    QString instanceName;  // WM_CLASS, first part
    QString className;     // WM_CLASS, second part
    QString program;       // the file name of the executable of the window's process
};

// The desktop entries of the installed applications, read from the "applications" folders
// of $XDG_DATA_HOME and $XDG_DATA_DIRS (an earlier folder hides an entry of the same
// identifier in a later one, and a Hidden entry hides it altogether). Only entries of type
// Application count. Files are read once and again only after a folder changed.
class DesktopEntries
{
public:
    // `locale` is the user's language as "ll_CC" (empty: the system's).
    explicit DesktopEntries(QString locale = {});

    std::optional<DesktopEntry> find(const QString &id);
    // The entry that best matches a window, in this order: the window's application
    // identifier, StartupWMClass, an identifier equal to WM_CLASS (ignoring case, also its last
    // dotted part), and last the program that the entry starts.
    std::optional<DesktopEntry> match(const WindowIdentity &window);

    // Folders searched, most important first.
    static QStringList applicationFolders();

private:
    void refreshIfChanged();
    void load();

    QString m_locale;
    QHash<QString, DesktopEntry> m_entries;
    QList<QPair<QString, QDateTime>> m_folderStamps;
};
