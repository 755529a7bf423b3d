// The program's command line: what each form makes of the launch, and the built program's
// answers to --help and --version, to a start without a display or with one that is not there,
// and beside a running notch; and the variables a program started from inside it inherits.
#include "GoogleCalendar/GoogleConfiguration.h"
#include "Nuvek/CommandLine.h"
#include "RunningProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <algorithm>
#include <cstring>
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

// Counts the names the program claims on the test's bus while this lives.
class NameClaims
{
public:
    NameClaims()
    {
        m_watcher.addWatchedService(QStringLiteral("app.nuvek.Nuvek.Settings"));
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QDBusServiceWatcher m_watcher{QStringLiteral("app.nuvek.Nuvek.Notch"), QDBusConnection::sessionBus(),
                                  QDBusServiceWatcher::WatchForRegistration};
    int m_count = 0;
};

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

    // A program that ended with an error made no window, claimed no name on the bus (counted in
    // `claims` while it ran) and wrote no file in `home`.
    static void verifyNothingMade(const NameClaims &claims, const QTemporaryDir &home)
    {
        // A name claimed while the program ran has reached this process once the bus answered.
        QDBusConnection::sessionBus().interface()->registeredServiceNames();
        QCoreApplication::processEvents();
        QCOMPARE(claims.count(), 0);
        QVERIFY(!QDir(home.filePath(QStringLiteral("data"))).exists());
        QVERIFY(!QDir(home.filePath(QStringLiteral("config"))).exists());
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
        const NameClaims claims;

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
        if (exitCode != 0)
            verifyNothingMade(claims, home);
    }

    // Displays that are not there (a stale DISPLAY, a closed SSH forward, a compositor that
    // ended): the program names the one it could not reach and exits 1, as without a display,
    // rather than end in Qt's abort; so for a screen the X server does not have. A stale
    // WAYLAND_DISPLAY beside an X display that answers is set aside: the notch runs on that
    // display. `variables` are set on an environment without any display; "OWNX" stands for an
    // X display of the test's own (one screen), "STALE" for one where no X server runs.
    void displays_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("runs"); // else it exits 1
        QTest::addColumn<QString>("line"); // the end of a line of standard error
        const QString start = QStringLiteral(". Start Nuvek in a graphical session, or set DISPLAY to the X display to use.");
        const QString stale = QStringLiteral("the X display STALE (DISPLAY) cannot be reached: no X server answers there, "
                                             "or it refused the connection");
        const QString nope = QStringLiteral("the Wayland compositor nope (WAYLAND_DISPLAY) cannot be reached: "
                                            "RUNTIME/nope: No such file or directory");
        const QStringList none;
        QTest::newRow("stale DISPLAY") << QStringList{"DISPLAY=STALE"} << none << false
                                       << QStringLiteral("Nuvek needs a display: ") + stale + start;
        QTest::newRow("stale DISPLAY, settings") << QStringList{"DISPLAY=STALE"} << QStringList{"--settings"} << false
                                                 << QStringLiteral("Nuvek needs a display: ") + stale + start;
        QTest::newRow("stale WAYLAND_DISPLAY, no DISPLAY")
            << QStringList{"WAYLAND_DISPLAY=nope"} << none << false
            << QStringLiteral("Nuvek needs a display: ") + nope + QStringLiteral("; DISPLAY is not set") + start;
        QTest::newRow("both stale") << QStringList{"DISPLAY=STALE", "WAYLAND_DISPLAY=nope", "XDG_SESSION_TYPE=wayland"}
                                    << none << false
                                    << QStringLiteral("Nuvek needs a display: ") + stale + QStringLiteral("; ") + nope + start;
        QTest::newRow("stale -display") << none << QStringList{"-display", "STALE"} << false
                                        << QStringLiteral("Nuvek needs a display: the X display STALE (-display) cannot be "
                                                          "reached: no X server answers there, or it refused the connection")
                   + start;
        QTest::newRow("the user's Wayland platform, stale")
            << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=nope", "DISPLAY=OWNX"} << none << false
            << QStringLiteral("Nuvek needs a display: ") + nope + start;
        const QString noScreen = QStringLiteral("cannot be reached: the X server has no screen 1, only screen 0");
        QTest::newRow("a screen the X server lacks")
            << QStringList{"DISPLAY=OWNX.1"} << none << false
            << QStringLiteral("Nuvek needs a display: the X display OWNX.1 (DISPLAY) ") + noScreen + start;
        QTest::newRow("-display, a screen the X server lacks")
            << QStringList{"DISPLAY=OWNX"} << QStringList{"-display", "OWNX.1"} << false
            << QStringLiteral("Nuvek needs a display: the X display OWNX.1 (-display) ") + noScreen + start;
        QTest::newRow("help beside a stale DISPLAY") << QStringList{"DISPLAY=STALE"} << QStringList{"--help"} << true
                                                     << QString();
        QTest::newRow("offscreen beside stale displays")
            << QStringList{"DISPLAY=STALE", "WAYLAND_DISPLAY=nope", "QT_QPA_PLATFORM=offscreen"} << none << true
            << QString();
        QTest::newRow("stale WAYLAND_DISPLAY beside an X display")
            << QStringList{"DISPLAY=OWNX", "WAYLAND_DISPLAY=nope"} << none << true
            << QStringLiteral("The ") + nope.mid(4) + QStringLiteral("; Nuvek runs on the X display OWNX without it");
    }
    void displays()
    {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, arguments);
        QFETCH(bool, runs);
        QFETCH(QString, line);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
        const NameClaims claims;

        const QTemporaryDir home;
        QProcessEnvironment env = environment(home, true);
        // A display number with no server, and the test's own X display where a row needs one.
        int unused = 7000;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
            ++unused;
        const QString staleName = QStringLiteral(":%1").arg(unused);
        const auto named = [&](QString text) {
            if (text.contains(QLatin1String("OWNX")))
                text.replace(QLatin1String("OWNX"), ownDisplay());
            return text.replace(QLatin1String("STALE"), staleName).replace(QLatin1String("RUNTIME"), home.path());
        };
        for (const QString &variable : variables) {
            const QString value = named(variable);
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            env.insert(value.left(equals), value.mid(equals + 1));
        }
        if ((variables + arguments).join(QLatin1Char(' ')).contains(QLatin1String("OWNX")) && ownDisplay().isEmpty())
            QSKIP("needs Xvfb");
        line = named(line);
        for (QString &argument : arguments)
            argument = named(argument);

        if (!runs) {
            const Finished finished = run(arguments, env);
            QVERIFY(finished.normalExit);
            QCOMPARE(finished.exitCode, 1);
            QVERIFY2(finished.err.size() == 1 && finished.err.constFirst().endsWith(line),
                     qPrintable(finished.err.join(QLatin1Char('\n'))));
            verifyNothingMade(claims, home);
            return;
        }
        // The notch runs (it has claimed its name) and is ended here, its launch being no matter
        // of this test; --help ends by itself.
        RunningProgram program(env, arguments);
        if (arguments.isEmpty()) {
            QTRY_VERIFY2_WITH_TIMEOUT(roleTaken(QStringLiteral("Notch")), qPrintable(program.output()), 20000);
            QVERIFY2(program.running(), qPrintable(program.output()));
            program.process().kill();
            QVERIFY(program.process().waitForFinished(10000));
        } else {
            QVERIFY2(program.process().waitForFinished(20000), qPrintable(program.output()));
            QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process().exitCode(), 0);
        }
        QVERIFY2(!program.has(QStringLiteral("needs a display|Reinstalling")), qPrintable(program.output()));
        if (!line.isEmpty())
            QVERIFY2(program.hasEnding(line), qPrintable(program.output()));
    }

    // What Nuvek set for Qt's start is the user's again in programs started from inside the
    // process, whoever starts them: here the session bus that libdbus autolaunches where no bus
    // address is set (dbus-launch starts a dbus-daemon for the X display and writes its pid
    // under HOME). On a Wayland session with a stale compositor, Qt runs with
    // QT_QPA_PLATFORM=xcb and QT_XCB_NO_MITSHM=1, without WAYLAND_DISPLAY.
    void programsStartedInsideGetTheUsersVariables_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("notch") << QStringList();
        QTest::newRow("settings") << QStringList{"--settings"};
    }
    void programsStartedInsideGetTheUsersVariables()
    {
        QFETCH(QStringList, arguments);
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
            QSKIP("needs dbus-launch");
        // A display for the row alone: a bus autolaunched for a display is found there again.
        QProcess xvfb;
        const QString display = startXvfb(xvfb);
        if (display.isEmpty())
            QSKIP("needs Xvfb");
        const auto endXvfb = qScopeGuard([&xvfb] {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        });
        const QTemporaryDir home;
        QProcessEnvironment env = environment(home, true);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("QT_XCB_NO_MITSHM"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("nope"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        RunningProgram program(env, arguments);

        const QDir buses(home.filePath(QStringLiteral(".dbus/session-bus")));
        const auto busPid = [&buses] {
            for (const QString &name : buses.entryList(QDir::Files)) {
                QFile file(buses.filePath(name));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray &line : file.read(1 << 16).split('\n')) {
                    if (line.startsWith("DBUS_SESSION_BUS_PID="))
                        return line.mid(int(std::strlen("DBUS_SESSION_BUS_PID="))).toInt();
                }
            }
            return 0;
        };
        pid_t bus = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((bus = busPid()) > 0, qPrintable(program.output()), 20000);
        const auto endBus = qScopeGuard([bus] { ::kill(bus, SIGTERM); });
        QFile inherited(QStringLiteral("/proc/%1/environ").arg(bus));
        QVERIFY(inherited.open(QIODevice::ReadOnly));
        QStringList variables;
        for (const QByteArray &entry : inherited.read(1 << 20).split('\0')) {
            for (const char *name : {"QT_QPA_PLATFORM=", "QT_XCB_NO_MITSHM=", "WAYLAND_DISPLAY="}) {
                if (entry.startsWith(name))
                    variables << QString::fromLocal8Bit(entry);
            }
        }
        QCOMPARE(variables.join(QLatin1Char(' ')), QStringLiteral("WAYLAND_DISPLAY=nope"));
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
    void cleanupTestCase()
    {
        m_notch.reset();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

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

    // An X display of the test's own (Xvfb, no client of its own), started on first use; empty
    // where it cannot start.
    QString ownDisplay()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            m_xvfbName = startXvfb(m_xvfb);
        return m_xvfbName;
    }

    // Starts `xvfb` on a free display with one screen: the display's name, empty where it
    // cannot start.
    static QString startXvfb(QProcess &xvfb)
    {
        xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(10000))
            return QString();
        return QLatin1Char(':') + QString::fromUtf8(xvfb.readLine()).trimmed();
    }

    int m_ready = 0;
    QProcess m_xvfb;
    QString m_xvfbName;
    // The notch the launches above meet, started by the first of them.
    std::unique_ptr<QTemporaryDir> m_notchHome;
    std::unique_ptr<RunningProgram> m_notch;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
