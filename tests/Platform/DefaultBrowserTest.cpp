// The default browser as the desktop finds it: folder layouts of config and data folders, each
// read by a process of its own and by xdg-mime in the same environment.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Files = QMap<QString, QString>; // path in the fixture -> content

namespace {

const QString cache = QStringLiteral("sysdata/applications/mimeinfo.cache");
const QString userList = QStringLiteral("config/mimeapps.list");

QString entry(const char *name, const char *exec)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %U\n"
                          "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n")
        .arg(QLatin1String(name), QLatin1String(exec));
}

QString group(const char *name, const char *entries)
{
    return QStringLiteral("[%1]\nx-scheme-handler/https=%2\n").arg(QLatin1String(name), QLatin1String(entries));
}

// A desktop with three browsers that Nuvek supports and Firefox installed (their programs on
// PATH), and an entry whose program is not found.
struct Desktop
{
    QTemporaryDir dir;

    bool write(const QString &path, const QString &text, bool program = false) const
    {
        const QString file = dir.filePath(path);
        QFile f(file);
        if (!QDir().mkpath(QFileInfo(file).path()) || !f.open(QIODevice::WriteOnly))
            return false;
        f.write(text.toUtf8());
        return !program || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool make() const
    {
        bool ok = dir.isValid() && QDir(dir.path()).mkpath("home");
        for (const char *name : {"chromium", "google-chrome", "brave-browser", "firefox"}) {
            ok = ok && write(QStringLiteral("bin/") + QLatin1String(name), QStringLiteral("#!/bin/sh\n"), true);
            ok = ok && write(QStringLiteral("sysdata/applications/%1.desktop").arg(QLatin1String(name)), entry(name, name));
        }
        return ok && write("sysdata/applications/gone-program.desktop", entry("gone-program", "no-such-program"));
    }
    QProcessEnvironment environment(const QString &desktop) const
    {
        QProcessEnvironment env;
        env.insert("PATH", dir.filePath("bin") + ":/usr/bin:/bin");
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", dir.filePath("sysconfig"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_DATA_DIRS", dir.filePath("sysdata"));
        env.insert("XDG_CURRENT_DESKTOP", desktop);
        return env;
    }
};

// The lines a program printed in the environment, or an empty list when it failed.
QStringList run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
}

}

class DefaultBrowserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asTheDesktopFindsIt_data();
    void asTheDesktopFindsIt();
};

// `xdgMime`: xdg-mime (1.1.3, whose shell code every desktop but KDE with its trader uses) gives
// the same answer. It does not follow the standard in the rows marked false: it reads neither
// Added nor Removed Associations, only the first entry of a default's list, and without a cache
// that names a handler it takes any desktop file that lists the scheme.
void DefaultBrowserTest::asTheDesktopFindsIt_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("desktopId");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<bool>("xdgMime");

    const QString generic = QStringLiteral("X-Generic");
    const QString cached = group("MIME Cache", "firefox.desktop;chromium.desktop;");
    QTest::newRow("the system's cache only")
        << generic << Files{{cache, group("MIME Cache", "chromium.desktop;")}} << "chromium.desktop" << "chromium" << true;
    const Files perDesktop{{cache, cached},
                           {"config/gnome-mimeapps.list", group("Default Applications", "brave-browser.desktop")},
                           {userList, group("Default Applications", "firefox.desktop")},
                           {"sysconfig/ubuntu-mimeapps.list", group("Default Applications", "google-chrome.desktop")}};
    QTest::newRow("desktop-specific lists, each folder in the desktops' order")
        << "ubuntu:GNOME" << perDesktop << "brave-browser.desktop" << "brave" << true;
    QTest::newRow("another desktop's list is not read")
        << generic << perDesktop << "firefox.desktop" << "" << true;
    QTest::newRow("a data folder's desktop-specific list")
        << "KDE"
        << Files{{cache, cached},
                 {"sysdata/applications/kde-mimeapps.list", group("Default Applications", "google-chrome.desktop")},
                 {"sysdata/applications/mimeapps.list", group("Default Applications", "brave-browser.desktop")}}
        << "google-chrome.desktop" << "chrome" << true;
    QTest::newRow("a data folder's mimeapps.list")
        << generic
        << Files{{cache, cached}, {"sysdata/applications/mimeapps.list", group("Default Applications", "google-chrome.desktop")}}
        << "google-chrome.desktop" << "chrome" << true;
    QTest::newRow("config folders before data folders")
        << generic
        << Files{{cache, cached},
                 {"data/applications/mimeapps.list", group("Default Applications", "brave-browser.desktop")},
                 {"sysconfig/mimeapps.list", group("Default Applications", "google-chrome.desktop")}}
        << "google-chrome.desktop" << "chrome" << true;
    QTest::newRow("a default whose desktop file is gone")
        << generic << Files{{cache, cached}, {userList, group("Default Applications", "opera.desktop")}}
        << "firefox.desktop" << "" << true;
    QTest::newRow("a default whose program is not found")
        << generic
        << Files{{cache, group("MIME Cache", "chromium.desktop;")}, {userList, group("Default Applications", "gone-program.desktop")}}
        << "chromium.desktop" << "chromium" << true;
    QTest::newRow("an entry of its own that starts a browser")
        << generic
        << Files{{cache, cached},
                 {"data/applications/work-browser.desktop", entry("Work", "brave-browser --profile-directory=Work")},
                 {userList, group("Default Applications", "work-browser.desktop")}}
        << "work-browser.desktop" << "brave" << true;
    QTest::newRow("a removed association")
        << generic << Files{{cache, cached}, {userList, group("Removed Associations", "firefox.desktop;")}}
        << "chromium.desktop" << "chromium" << false;
    QTest::newRow("an added association")
        << generic << Files{{cache, cached}, {userList, group("Added Associations", "brave-browser.desktop;")}}
        << "brave-browser.desktop" << "brave" << false;
    QTest::newRow("the first installed entry of a default's list")
        << generic
        << Files{{cache, cached}, {userList, group("Default Applications", "opera.desktop;google-chrome.desktop;")}}
        << "google-chrome.desktop" << "chrome" << false;
    QTest::newRow("no cache names a handler") << generic << Files{} << "" << "" << false;
}

void DefaultBrowserTest::asTheDesktopFindsIt()
{
    QFETCH(QString, desktop);
    QFETCH(Files, files);
    QFETCH(QString, desktopId);
    QFETCH(QString, browser);
    QFETCH(bool, xdgMime);
    Desktop fixture;
    QVERIFY(fixture.make());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(fixture.write(it.key(), it.value()));
    const QProcessEnvironment env = fixture.environment(desktop);

    const QStringList found = run(QStringLiteral(DEFAULT_BROWSER_PROBE), {}, env);
    QCOMPARE(found.mid(0, 2), (QStringList{desktopId, browser}));

    const QString xdgMimeProgram = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    QVERIFY2(!xdgMimeProgram.isEmpty(), "xdg-mime (xdg-utils) is not installed");
    const QStringList answer = run(xdgMimeProgram, {"query", "default", "x-scheme-handler/https"}, env);
    QVERIFY(!answer.isEmpty());
    if (xdgMime)
        QCOMPARE(answer.first(), desktopId);
    else
        qDebug() << "xdg-mime answers" << answer.first();
}

QTEST_GUILESS_MAIN(DefaultBrowserTest)
#include "DefaultBrowserTest.moc"
