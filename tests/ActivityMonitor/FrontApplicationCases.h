#pragma once

// The cases every FrontApplicationMonitor backend passes, and what the monitor stored over them: which window counts as which
// installed application. X11 windows carry WM_CLASS (and maybe a GTK application id); Wayland
// toplevels carry one application id, the GTK id where the row has one, else the class.
#include "Domain/ActivityStore.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

struct FrontApplicationCase
{
    const char *row;
    QString instance;      // WM_CLASS, first part
    QString className;     // WM_CLASS, second part
    QString applicationId; // _GTK_APPLICATION_ID
    bool dialog = false;
    bool launched = false; // the window's program is "launched-window", known only by its process
    QString id;            // the application; empty: none
    QString name;

    QString waylandAppId() const { return applicationId.isEmpty() ? className : applicationId; }
};

inline QList<FrontApplicationCase> frontApplicationCases()
{
    return {
        {"StartupWMClass", "editor", "EditorWindow", {}, false, false, "org.example.Editor", "Editor"},
        {"application id", "x", "Y", "org.example.Mail", false, false, "org.example.Mail", "Mail"},
        {"class is the id's last part", "notes", "Notes", {}, false, false, "org.example.Notes", "Notes"},
        {"program", "launched", "Launched-Window", {}, false, true, "org.example.Launched", "Launched"},
        {"no desktop entry", "stranger", "Stranger", {}, false, false, {}, {}},
        {"a dialog", "editor", "EditorWindow", {}, true, false, {}, {}},
    };
}

// The installed applications of those cases, and this program's own entry, in `data`'s
// share/applications; `window` is copied to share/launched-window for the "program" row.
inline void installFrontApplicationEntries(const QString &data, const QString &window)
{
    const QString apps = QDir(data).filePath(QStringLiteral("share/applications"));
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(QDir().mkpath(QDir(data).filePath(QStringLiteral("home"))));
    const auto entry = [&apps](const QString &id, const QByteArray &body) {
        QFile file(QDir(apps).filePath(id + QStringLiteral(".desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + body);
    };
    entry("org.example.Editor", "Name=Editor\nExec=editor %F\nStartupWMClass=EditorWindow\n");
    entry("org.example.Mail", "Name=Mail\nExec=mail\n");
    entry("org.example.Notes", "Name=Notes\nExec=notes\n");
    entry("org.example.Launched", "Name=Launched\nExec=env A=1 launched-window --new\n");
    entry("app.nuvek.Nuvek", "Name=Nuvek\nExec=nuvek\nStartupWMClass=nuvek\n");
    const QString launched = QDir(data).filePath(QStringLiteral("share/launched-window"));
    QFile::remove(launched);
    QVERIFY(QFile::copy(window, launched));
    qputenv("XDG_DATA_HOME", QDir(data).filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_DIRS", QDir(data).filePath(QStringLiteral("share")).toUtf8());
}

// The day's stored intervals as "<label> <seconds>", in order.
inline QStringList storedIntervals(ActivityStore &store, const QDateTime &day)
{
    QStringList stored;
    for (const ActivityInterval &i : store.intervals(day))
        stored << QStringLiteral("%1 %2").arg(i.label).arg(i.start.secsTo(i.end));
    return stored;
}
