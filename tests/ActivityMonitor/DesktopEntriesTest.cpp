// Desktop entries: which entry names a window, in the user's language.
#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>

class DesktopEntriesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    void write(const QString &relative, const QByteArray &body)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // $XDG_DATA_HOME first, then the two folders of $XDG_DATA_DIRS in order.
        qputenv("XDG_DATA_HOME", m_dir.filePath("home").toUtf8());
        qputenv("XDG_DATA_DIRS", (m_dir.filePath("first") + ':' + m_dir.filePath("second")).toUtf8());
        write("second/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Old Editor\nExec=editor\n");
        write("first/applications/org.example.Editor.desktop",
              "# comment\n[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editor AT\n"
              "Exec=\"/opt/My Editor/editor\" %F\nStartupWMClass=EditorWin\n\n[Desktop Action New]\nName=Neu\n");
        write("first/applications/vendor/tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Vendor\\sTool\nExec=env LANG=C tool-bin --x\n");
        write("first/applications/org.example.Hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=hidden\n");
        write("home/applications/org.example.Hidden.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
        write("first/applications/org.example.Link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
        write("first/applications/org.example.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
    }

    void names_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name"); // empty: no such application
        QTest::newRow("untranslated") << "en_US" << "org.example.Editor" << "Editor";
        QTest::newRow("language") << "de_DE" << "org.example.Editor" << "Bearbeiter";
        QTest::newRow("language and country") << "de_AT" << "org.example.Editor" << "Editor AT";
        QTest::newRow("subfolder id, escapes") << "en_US" << "vendor-tool" << "Vendor Tool";
        QTest::newRow("hidden in the user's folder") << "en_US" << "org.example.Hidden" << QString();
        QTest::newRow("not an application") << "en_US" << "org.example.Link" << QString();
    }
    void names()
    {
        QFETCH(QString, locale);
        QFETCH(QString, id);
        QFETCH(QString, name);
        DesktopEntries entries(locale);
        const std::optional<DesktopEntry> entry = entries.find(id);
        QCOMPARE(entry.has_value(), !name.isEmpty());
        if (entry)
            QCOMPARE(entry->name, name);
    }

    void match_data()
    {
        QTest::addColumn<WindowIdentity>("window");
        QTest::addColumn<QString>("id");
        QTest::newRow("application id") << WindowIdentity{"org.example.Notes", "editorwin", "EditorWin", "editor"} << "org.example.Notes";
        QTest::newRow("StartupWMClass") << WindowIdentity{"org.unknown", "x", "EditorWin", {}} << "org.example.Editor";
        QTest::newRow("class is the id") << WindowIdentity{{}, "org.example.notes", "Whatever", {}} << "org.example.Notes";
        QTest::newRow("class is the id's last part") << WindowIdentity{{}, "notes", "Notes", {}} << "org.example.Notes";
        QTest::newRow("quoted program") << WindowIdentity{{}, "a", "B", "editor"} << "org.example.Editor";
        QTest::newRow("program after env") << WindowIdentity{{}, "a", "B", "tool-bin"} << "vendor-tool";
        QTest::newRow("nothing") << WindowIdentity{{}, "a", "B", "env"} << QString();
    }
    void match()
    {
        QFETCH(WindowIdentity, window);
        QFETCH(QString, id);
        DesktopEntries entries(QStringLiteral("en_US"));
        const std::optional<DesktopEntry> entry = entries.match(window);
        QCOMPARE(entry ? entry->id : QString(), id);
    }

    // An application installed while running is found at its first window.
    void findsNewEntries()
    {
        DesktopEntries entries(QStringLiteral("en_US"));
        QVERIFY(!entries.find(QStringLiteral("org.example.New")));
        // Folder times have a resolution of the file system's; make the change visible.
        const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimes(QFile::encodeName(m_dir.filePath("first/applications")).constData(), old), 0);
        entries = DesktopEntries(QStringLiteral("en_US"));
        write("first/applications/org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\nExec=new\n");
        QCOMPARE(entries.find(QStringLiteral("org.example.New"))->name, QStringLiteral("New"));
    }
};

QTEST_GUILESS_MAIN(DesktopEntriesTest)
#include "DesktopEntriesTest.moc"
