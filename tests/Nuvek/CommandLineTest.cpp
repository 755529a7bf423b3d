// The program's command line: what each form makes of the launch, and the built program's
// answers to --help and --version, to a start without a display, and beside a running notch.
#include "GoogleCalendar/GoogleConfiguration.h"
#include "Nuvek/CommandLine.h"
#include "RunningProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(CommandLine::Request)

namespace {

const QString scheme = QStringLiteral("com.googleusercontent.apps.123-abc");
const QString redirect = scheme + QStringLiteral(":/oauth2redirect?code=4/x&state=s");

struct Finished
{
    int exitCode = -1;
    bool normalExit = false;
    QStringList out;
    QStringList err;
};

QStringList lines(const QByteArray &text)
{
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}

class CommandLineTest : public QObject
{
    Q_OBJECT

    // The test's session bus and a home of its own in `home`; no X display. The test runs on
    // Qt's offscreen platform, which the program keeps unless `withoutDisplay`.
    static QProcessEnvironment environment(const QTemporaryDir &home, bool withoutDisplay)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path()); // Qt says where it missed one
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        if (withoutDisplay)
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    static Finished run(const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(NUVEK_PROGRAM), arguments);
        Finished finished;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
        finished.exitCode = process.exitCode();
        finished.normalExit = process.exitStatus() == QProcess::NormalExit;
        finished.out = lines(process.readAllStandardOutput());
        finished.err = lines(process.readAllStandardError());
        return finished;
    }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Request>("request");
        QTest::addColumn<QStringList>("ignored");
        using R = CommandLine::Request;
        const QStringList none;
        QTest::newRow("the notch") << none << R::run << none;
        QTest::newRow("settings") << QStringList{"--settings"} << R::run << none;
        QTest::newRow("settings at a page") << QStringList{"--settings", "About"} << R::run << none;
        QTest::newRow("the last page counts") << QStringList{"--settings", "About", "Sessions"} << R::run
                                              << QStringList{"About"};
        QTest::newRow("a page before settings") << QStringList{"About", "--settings"} << R::run
                                                << QStringList{"About"};
        QTest::newRow("a page in lower case") << QStringList{"--settings", "about"} << R::run << QStringList{"about"};
        QTest::newRow("an empty page") << QStringList{"--settings", ""} << R::run << QStringList{""};
        QTest::newRow("settings twice") << QStringList{"--settings", "--settings", "About"} << R::run << none;
        QTest::newRow("help after settings") << QStringList{"--settings", "--help"} << R::run
                                             << QStringList{"--help"};
        QTest::newRow("a redirect to settings") << QStringList{"--settings", redirect} << R::run
                                                << QStringList{redirect};
        QTest::newRow("the browser's redirect") << QStringList{redirect} << R::run << none;
        QTest::newRow("the redirect's scheme in capitals") << QStringList{redirect.toUpper()} << R::run << none;
        QTest::newRow("two redirects") << QStringList{redirect, redirect} << R::run << QStringList{redirect};
        QTest::newRow("another URL") << QStringList{"https://example.com/"} << R::run
                                     << QStringList{"https://example.com/"};
        for (const char *notSettings : {"--settings=About", "-settings", "--Settings", "--settingsX", "x--settings",
                                        "foo", "--bogus"})
            QTest::newRow(notSettings) << QStringList{notSettings} << R::run << QStringList{notSettings};
        QTest::newRow("help") << QStringList{"--help"} << R::help << none;
        QTest::newRow("-h") << QStringList{"-h"} << R::help << none;
        QTest::newRow("help among other arguments") << QStringList{"foo", "--help", "--bogus"} << R::help << none;
        QTest::newRow("version") << QStringList{"--version"} << R::version << none;
        QTest::newRow("-v") << QStringList{"-v"} << R::version << none;
        QTest::newRow("the first of help and version") << QStringList{"-v", "--help"} << R::version << none;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Request, request);
        QFETCH(QStringList, ignored);
        const QStringList given = QStringList{"/usr/bin/nuvek"} + arguments;
        const CommandLine line = parseCommandLine(given, scheme);
        QCOMPARE(line.request, request);
        QCOMPARE(line.program, QStringLiteral("nuvek"));
        QCOMPARE(line.arguments, given);
        QCOMPARE(line.ignored, ignored);
        // Before Qt took its options the same is asked, and nothing is named yet.
        const CommandLine early = parseCommandLine(given, scheme, QtOptions::notYetTaken);
        QCOMPARE(early.request, request);
        QCOMPARE(early.ignored, QStringList());
    }

    // A build without a sign-in takes no URL: it is an argument like any other.
    void noRedirectWithoutSignIn()
    {
        const CommandLine line = parseCommandLine({"nuvek", redirect}, QString());
        QCOMPARE(line.request, CommandLine::Request::run);
        QCOMPARE(line.ignored, QStringList{redirect});
        QVERIFY(!line.takesRedirect);
    }

    // --help names the redirect form only in a build that takes it.
    void helpNamesTheRedirectWithSignIn_data()
    {
        QTest::addColumn<QString>("redirectScheme");
        QTest::addColumn<bool>("named");
        QTest::newRow("sign-in") << scheme << true;
        QTest::newRow("no sign-in") << QString() << false;
    }
    void helpNamesTheRedirectWithSignIn()
    {
        QFETCH(QString, redirectScheme);
        QFETCH(bool, named);
        const QString help = helpText(parseCommandLine({"nuvek", "--help"}, redirectScheme));
        QVERIFY2(help.startsWith(QStringLiteral("Usage: nuvek [--settings [General|Sessions|About]]")), qPrintable(help));
        QCOMPARE(help.contains(QStringLiteral("nuvek URL")), named);
    }

    // The built program, where it ends by itself: what it prints and how it ends. What ends
    // with an error makes no window, claims no name on the bus and writes no file.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withoutDisplay");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // the start of a line of standard output
        QTest::addColumn<QStringList>("err"); // standard error, whole
        const QString noDisplay = QStringLiteral("Nuvek needs a display: neither DISPLAY nor "
                                                 "WAYLAND_DISPLAY is set. Start Nuvek in a graphical session, or set "
                                                 "DISPLAY to the X display to use.");
        const QString usage = QStringLiteral("Usage: nuvek [--settings [General|Sessions|About]]");
        const QStringList none;
        QTest::newRow("no display") << none << true << 1 << QString() << QStringList{noDisplay};
        QTest::newRow("settings, no display") << QStringList{"--settings"} << true << 1 << QString()
                                              << QStringList{noDisplay};
        QTest::newRow("an argument, no display") << QStringList{"foo"} << true << 1 << QString()
                                                 << QStringList{noDisplay};
        QTest::newRow("help, no display") << QStringList{"--help"} << true << 0 << usage << none;
        QTest::newRow("version, no display") << QStringList{"--version"} << true << 0
                                             << "nuvek " NUVEK_EXPECTED_VERSION << none;
        QTest::newRow("help after Qt's option") << QStringList{"-platform", "offscreen", "--help"} << true << 0
                                                << usage << none;
        QTest::newRow("help among other arguments") << QStringList{"--bogus", "--help"} << false << 0 << usage << none;
        // This build's sign-in takes its redirect (handed to no one here).
        if (!GoogleConfiguration::clientID().isEmpty())
            QTest::newRow("the browser's redirect") << QStringList{redirect} << false << 0 << QString() << none;
    }
    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withoutDisplay);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
        QDBusServiceWatcher watcher(QStringLiteral("app.nuvek.Nuvek.Notch"), QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        watcher.addWatchedService(QStringLiteral("app.nuvek.Nuvek.Settings"));
        int claims = 0;
        connect(&watcher, &QDBusServiceWatcher::serviceRegistered, this, [&claims] { ++claims; });

        const QTemporaryDir home;
        const Finished finished = run(arguments, environment(home, withoutDisplay));
        QVERIFY(finished.normalExit);
        QCOMPARE(finished.exitCode, exitCode);
        // The log puts its category in front of the program's own words.
        QCOMPARE(finished.err.size(), err.size());
        for (qsizetype i = 0; i < err.size(); ++i)
            QVERIFY2(finished.err.at(i).endsWith(err.at(i)), qPrintable(finished.err.at(i)));
        if (!out.isEmpty())
            QVERIFY2(std::any_of(finished.out.begin(), finished.out.end(),
                                 [&out](const QString &line) { return line.startsWith(out); }),
                     qPrintable(finished.out.join(QLatin1Char('\n'))));
        else
            QCOMPARE(finished.out, QStringList());
        if (exitCode != 0) {
            // A name claimed while the program ran has reached this process once the bus answered.
            QDBusConnection::sessionBus().interface()->registeredServiceNames();
            QCoreApplication::processEvents();
            QCOMPARE(claims, 0);
            QVERIFY(!QDir(home.filePath(QStringLiteral("data"))).exists());
            QVERIFY(!QDir(home.filePath(QStringLiteral("config"))).exists());
        }
    }

    // With a notch running: "--settings" anywhere opens the settings window at the page the last
    // argument names (General when it names none); everything else is a plain start, which ends
    // at once. What decides nothing is named and changes nothing.
    void withANotchRunning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("page"); // the settings window's; empty for a plain start
        QTest::addColumn<QString>("ignored"); // the line naming what is ignored; empty for none
        QTest::newRow("settings") << QStringList{"--settings"} << "General" << QString();
        QTest::newRow("settings at a page") << QStringList{"--settings", "About"} << "About" << QString();
        QTest::newRow("two pages") << QStringList{"--settings", "About", "Sessions"} << "Sessions" << "'About'";
        QTest::newRow("a page before settings") << QStringList{"About", "--settings"} << "General" << "'About'";
        QTest::newRow("a page in lower case") << QStringList{"--settings", "about"} << "General" << "'about'";
        QTest::newRow("an empty page") << QStringList{"--settings", ""} << "General" << "''";
        for (const char *notSettings : {"--settings=About", "-settings", "--Settings", "--settingsX", "x--settings",
                                        "foo", "--bogus"})
            QTest::newRow(notSettings) << QStringList{notSettings} << QString()
                                       << QStringLiteral("'%1'").arg(QLatin1String(notSettings));
        QTest::newRow("plain") << QStringList() << QString() << QString();
    }
    void withANotchRunning()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, page);
        QFETCH(QString, ignored);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
        if (!m_notch) {
            m_notchHome = std::make_unique<QTemporaryDir>();
            m_notch = std::make_unique<RunningProgram>(environment(*m_notchHome, false), QStringList());
            QTRY_VERIFY2_WITH_TIMEOUT(roleTaken(QStringLiteral("Notch")), qPrintable(m_notch->output()), 20000);
        }
        RunningProgram launch(environment(*m_notchHome, false), arguments);
        const QString ignoredLine = QStringLiteral("nuvek: ignoring ") + ignored;
        if (page.isEmpty()) {
            QVERIFY2(launch.process().waitForFinished(20000), qPrintable(launch.output()));
            QCOMPARE(launch.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(launch.process().exitCode(), 0);
            QVERIFY(!roleTaken(QStringLiteral("Settings")));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(launch.hasEnding(QStringLiteral("settings window shows ") + page),
                                      qPrintable(launch.output()), 20000);
            QCOMPARE(launch.count(QStringLiteral("settings window shows ")), 1);
            QVERIFY2(launch.quit(), qPrintable(QStringLiteral("exit %1 status %2\n").arg(launch.process().exitCode()).arg(int(launch.process().exitStatus())) + launch.output()));
        }
        QCOMPARE(launch.count(QStringLiteral("ignoring")), ignored.isEmpty() ? 0 : 1);
        if (!ignored.isEmpty())
            QVERIFY2(launch.has(QLatin1Char('^') + QRegularExpression::escape(ignoredLine) + QLatin1Char('$')),
                     qPrintable(launch.output()));
        QVERIFY2(m_notch->running(), qPrintable(m_notch->output()));
    }
    void cleanupTestCase() { m_notch.reset(); }

    // The settings form still opens the settings window, at its page.
    void settingsAtAPage()
    {
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/app/nuvek/Nuvek"),
                                                      QStringLiteral("app.nuvek.Nuvek.settings"),
                                                      QStringLiteral("ready"), this, SLOT(readyPosted())));
        QProcess process;
        const QTemporaryDir home;
        process.setProcessEnvironment(environment(home, false));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(NUVEK_PROGRAM), {"--settings", "About"});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains("settings window shows About"), 20000);
        // Ended once it has told that it is ready, as a user closes it.
        QTRY_VERIFY_WITH_TIMEOUT(m_ready > 0, 20000);
        QVERIFY(process.state() == QProcess::Running);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

public Q_SLOTS:
    void readyPosted() { ++m_ready; }

private:
    static bool roleTaken(const QString &role)
    {
        const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
        return names.contains(QStringLiteral("app.nuvek.Nuvek.") + role);
    }

    int m_ready = 0;
    // The notch the launches above meet, started by the first of them.
    std::unique_ptr<QTemporaryDir> m_notchHome;
    std::unique_ptr<RunningProgram> m_notch;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
