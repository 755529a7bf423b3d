// The program's command line: what each form makes of the launch, and the built program's
// answers to a wrong one, to --help and --version, and to a start without a display.
#include "GoogleCalendar/GoogleConfiguration.h"
#include "Nuvek/CommandLine.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(CommandLine::Request)

namespace {

const QString scheme = QStringLiteral("com.googleusercontent.apps.123-abc");
const QString redirect = scheme + QStringLiteral(":/oauth2redirect?code=4/x&state=s");
const QString usage = QStringLiteral("usage: nuvek [--settings [General|Sessions|About]]");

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
        QTest::addColumn<bool>("qtTookItsOptions");
        QTest::addColumn<CommandLine::Request>("request");
        QTest::addColumn<QStringList>("launch"); // run: what the launch is given, after "nuvek"
        QTest::addColumn<QString>("problem");
        using R = CommandLine::Request;
        const QStringList none;
        QTest::newRow("the notch") << none << true << R::run << none << QString();
        QTest::newRow("settings") << QStringList{"--settings"} << true << R::run << QStringList{"--settings"}
                                  << QString();
        QTest::newRow("settings at a page") << QStringList{"--settings", "About"} << true << R::run
                                            << QStringList{"--settings", "About"} << QString();
        QTest::newRow("page first") << QStringList{"Sessions", "--settings"} << true << R::run
                                    << QStringList{"--settings", "Sessions"} << QString();
        // The notch's dictation page asks for its own page in builds with dictation.
        QTest::newRow("the dictation page") << QStringList{"--settings", "Widgets"} << true << R::run
                                            << QStringList{"--settings", "Widgets"} << QString();
        QTest::newRow("the browser's redirect") << QStringList{redirect} << true << R::run << QStringList{redirect}
                                                << QString();
        QTest::newRow("the redirect's scheme in capitals") << QStringList{redirect.toUpper()} << true << R::run
                                                           << QStringList{redirect.toUpper()} << QString();
        QTest::newRow("help") << QStringList{"--help"} << true << R::help << none << QString();
        QTest::newRow("-h") << QStringList{"-h"} << false << R::help << none << QString();
        QTest::newRow("help over a stray argument") << QStringList{"--help", "foo"} << true << R::help << none
                                                    << QString();
        QTest::newRow("version") << QStringList{"--version"} << false << R::version << none << QString();
        QTest::newRow("-v") << QStringList{"-v"} << true << R::version << none << QString();

        QTest::newRow("unknown option") << QStringList{"--bogus"} << true << R::refused << none
                                        << "unknown option '--bogus'";
        QTest::newRow("settings with one dash") << QStringList{"-settings"} << true << R::refused << none
                                                << "unknown option '-settings'";
        QTest::newRow("an unknown option wins over help") << QStringList{"--help", "--bogus"} << true << R::refused
                                                          << none << "unknown option '--bogus'";
        QTest::newRow("a value to settings") << QStringList{"--settings=About"} << true << R::refused << none
                                             << "unexpected value after '--settings'";
        QTest::newRow("stray argument") << QStringList{"foo"} << true << R::refused << none
                                        << "unexpected argument 'foo'";
        QTest::newRow("the option inside an argument") << QStringList{"x--settings"} << true << R::refused << none
                                                       << "unexpected argument 'x--settings'";
        QTest::newRow("after --") << QStringList{"--", "--settings"} << true << R::refused << none
                                  << "unexpected argument '--settings'";
        QTest::newRow("unknown page") << QStringList{"--settings", "Nonsense"} << true << R::refused << none
                                      << "unknown settings page 'Nonsense'";
        QTest::newRow("page in lower case") << QStringList{"--settings", "about"} << true << R::refused << none
                                            << "unknown settings page 'about'";
        QTest::newRow("two pages") << QStringList{"--settings", "About", "General"} << true << R::refused << none
                                   << "unexpected argument 'General'";
        QTest::newRow("a redirect to settings") << QStringList{"--settings", redirect} << true << R::refused << none
                                                << "unknown settings page '" + redirect + "'";
        QTest::newRow("another URL") << QStringList{"https://example.com/"} << true << R::refused << none
                                     << "unexpected argument 'https://example.com/'";
        QTest::newRow("two redirects") << QStringList{redirect, redirect} << true << R::refused << none
                                       << "unexpected argument '" + redirect + "'";

        // Before Qt took its options, what may hold one of them waits until it has.
        QTest::newRow("Qt's option, then help") << QStringList{"-platform", "offscreen", "--help"} << false << R::run
                                                << none << QString();
        QTest::newRow("Qt's option with settings") << QStringList{"-style", "fusion", "--settings", "About"} << false
                                                   << R::run << none << QString();
        QTest::newRow("an unknown option, before Qt") << QStringList{"--bogus"} << false << R::run << none << QString();
        QTest::newRow("stray argument, before Qt") << QStringList{"foo"} << false << R::refused << none
                                                   << "unexpected argument 'foo'";
        QTest::newRow("unknown page, before Qt") << QStringList{"--settings", "Nonsense"} << false << R::refused << none
                                                 << "unknown settings page 'Nonsense'";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, qtTookItsOptions);
        QFETCH(CommandLine::Request, request);
        QFETCH(QStringList, launch);
        QFETCH(QString, problem);
        const CommandLine line = parseCommandLine(QStringList{"/usr/bin/nuvek"} + arguments, scheme,
                                                  qtTookItsOptions ? QtOptions::taken : QtOptions::notYetTaken);
        QCOMPARE(line.request, request);
        QCOMPARE(line.problem, problem);
        QCOMPARE(line.program, QStringLiteral("nuvek"));
        if (request == CommandLine::Request::run && qtTookItsOptions)
            QCOMPARE(line.arguments, QStringList{"/usr/bin/nuvek"} + launch);
    }

    // A build without a sign-in takes no URL.
    void noRedirectWithoutSignIn()
    {
        const CommandLine line = parseCommandLine({"nuvek", redirect}, QString());
        QCOMPARE(line.request, CommandLine::Request::refused);
        QCOMPARE(line.problem, "unexpected argument '" + redirect + "'");
    }

    // The built program: what it prints and how it ends. Nothing it was refused makes a window,
    // claims a name on the bus or writes a file.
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
        const QStringList none;
        QTest::newRow("no display") << none << true << 1 << QString() << QStringList{noDisplay};
        QTest::newRow("settings, no display") << QStringList{"--settings"} << true << 1 << QString()
                                              << QStringList{noDisplay};
        QTest::newRow("help, no display") << QStringList{"--help"} << true << 0
                                          << "Usage: nuvek [--settings [General|Sessions|About]]" << none;
        QTest::newRow("version, no display") << QStringList{"--version"} << true << 0
                                             << "nuvek " NUVEK_EXPECTED_VERSION << none;
        QTest::newRow("help after Qt's option") << QStringList{"-platform", "offscreen", "--help"} << true << 0
                                                << "Usage: nuvek [--settings [General|Sessions|About]]" << none;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << false << 2 << QString()
                                        << QStringList{"nuvek: unknown option '--bogus'; " + usage};
        QTest::newRow("stray argument, no display") << QStringList{"foo"} << true << 2 << QString()
                                                    << QStringList{"nuvek: unexpected argument 'foo'; " + usage};
        QTest::newRow("unknown page") << QStringList{"--settings", "Nonsense"} << false << 2 << QString()
                                      << QStringList{"nuvek: unknown settings page 'Nonsense'; " + usage};
        // This build's sign-in takes its redirect (handed to no one here); without a sign-in the
        // build takes no URL.
        const bool signIn = !GoogleConfiguration::clientID().isEmpty();
        QTest::newRow("the browser's redirect") << QStringList{redirect} << false << (signIn ? 0 : 2) << QString()
                                                << (signIn ? none : QStringList{"nuvek: unexpected argument '" + redirect
                                                                                + "'; " + usage});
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
    int m_ready = 0;
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
