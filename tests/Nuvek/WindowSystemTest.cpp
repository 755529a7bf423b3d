// Which platform Qt runs on, as the session's variables and the user's own choice decide it,
// and which displays answer.
#include "Nuvek/WindowSystem.h"
#include "Platform/NotchSpace.h"
#include "Support/CapturedMessages.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(QtPlatformChoice)

namespace {

// What the probes of the decision test say of the stale compositor "nope".
const QString nope = QStringLiteral("the Wayland compositor nope (WAYLAND_DISPLAY) cannot be reached: nothing at nope");

}

class WindowSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("qtPlatform");
        QTest::addColumn<QByteArray>("platformArgument");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("x11Display");
        QTest::addColumn<QByteArray>("displayArgument");
        QTest::addColumn<QtPlatformChoice>("choice");
        using C = QtPlatformChoice;
        using B = QByteArray;
        QTest::newRow("X11 session") << B() << B() << B() << B("x11") << B(":0") << B() << C::asIs;
        QTest::newRow("Wayland with XWayland") << B() << B() << B("wayland-0") << B("wayland") << B(":1") << B()
                                               << C::throughXWayland;
        QTest::newRow("compositor without a session type") << B() << B() << B("wayland-0") << B() << B(":1") << B()
                                                           << C::throughXWayland;
        QTest::newRow("session type alone") << B() << B() << B() << B("wayland") << B(":1") << B()
                                            << C::throughXWayland;
        QTest::newRow("Wayland without XWayland") << B() << B() << B("wayland-0") << B("wayland") << B() << B()
                                                  << C::needsXWayland;
        QTest::newRow("the user's QT_QPA_PLATFORM") << B("wayland") << B() << B("wayland-0") << B("wayland") << B()
                                                    << B() << C::asIs;
        QTest::newRow("the user's -platform") << B() << B("wayland") << B("wayland-0") << B("wayland") << B(":1")
                                              << B() << C::asIs;
        // Without DISPLAY and WAYLAND_DISPLAY only a platform that draws on no display can run.
        QTest::newRow("no display") << B() << B() << B() << B() << B() << B() << C::noDisplay;
        QTest::newRow("no display, Wayland session type") << B() << B() << B() << B("wayland") << B() << B()
                                                          << C::noDisplay;
        QTest::newRow("no display, xcb chosen") << B("xcb") << B() << B() << B("x11") << B() << B() << C::noDisplay;
        QTest::newRow("no display, only display platforms") << B("wayland;xcb") << B() << B() << B() << B() << B()
                                                            << C::noDisplay;
        QTest::newRow("no display, -platform xcb over offscreen") << B("offscreen") << B("xcb") << B() << B() << B()
                                                                  << B() << C::noDisplay;
        QTest::newRow("no display, offscreen") << B("offscreen") << B() << B() << B() << B() << B() << C::asIs;
        QTest::newRow("no display, -platform with options") << B() << B("offscreen:size=800x600") << B() << B() << B()
                                                            << B() << C::asIs;
        QTest::newRow("no display, a fallback without one") << B("xcb;vnc") << B() << B() << B() << B() << B()
                                                            << C::asIs;
        QTest::newRow("no DISPLAY, -display") << B() << B() << B() << B() << B() << B(":1") << C::asIs;
    }
    void choice()
    {
        QFETCH(QByteArray, qtPlatform);
        QFETCH(QByteArray, platformArgument);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, x11Display);
        QFETCH(QByteArray, displayArgument);
        QFETCH(QtPlatformChoice, choice);
        QCOMPARE(chooseQtPlatform(SessionDisplay{qtPlatform, platformArgument, waylandDisplay, sessionType, x11Display,
                                                 displayArgument}),
                 choice);
    }

    // Where a display the choice relies on does not answer, the program says which and why rather
    // than let Qt abort; only the displays Qt would draw on are probed (asking the X display
    // alone can start a compositor's XWayland). `answering` are the displays with a server.
    void decision_data()
    {
        QTest::addColumn<QByteArray>("qtPlatform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("x11Display");
        QTest::addColumn<QByteArray>("displayArgument");
        QTest::addColumn<QByteArrayList>("answering");
        QTest::addColumn<QtPlatformChoice>("choice");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("staleCompositor");
        QTest::addColumn<QStringList>("probed");
        using C = QtPlatformChoice;
        using B = QByteArray;
        using L = QStringList;
        const QByteArrayList all{":0", ":1", "wayland-0", "wayland-1"};
        const QString x99 = QStringLiteral("the X display :99 (DISPLAY) cannot be reached: nothing at :99");
        const QString noX = QStringLiteral("DISPLAY is not set");
        QTest::newRow("X11 session") << B() << B() << B("x11") << B(":0") << B() << all << C::asIs << L() << false
                                     << L{"x11 :0"};
        QTest::newRow("stale DISPLAY") << B() << B() << B() << B(":99") << B() << all << C::unreachable << L{x99}
                                       << false << L{"x11 :99"};
        QTest::newRow("stale -display beside a DISPLAY") << B() << B() << B() << B(":0") << B(":99") << all
                                                         << C::unreachable
                                                         << L{"the X display :99 (-display) cannot be reached: nothing at :99"}
                                                         << false << L{"x11 :99"};
        QTest::newRow("Wayland with XWayland") << B() << B("wayland-1") << B("wayland") << B(":1") << B() << all
                                               << C::throughXWayland << L() << false << L{"wayland wayland-1", "x11 :1"};
        QTest::newRow("XWayland gone") << B() << B("wayland-1") << B("wayland") << B(":99") << B() << all
                                       << C::unreachable << L{x99} << false << L{"wayland wayland-1", "x11 :99"};
        QTest::newRow("Wayland without XWayland") << B() << B("wayland-1") << B("wayland") << B() << B() << all
                                                  << C::needsXWayland << L() << false << L{"wayland wayland-1"};
        QTest::newRow("stale WAYLAND_DISPLAY alone") << B() << B("nope") << B() << B() << B() << all << C::unreachable
                                                     << L{nope, noX} << false << L{"wayland nope"};
        QTest::newRow("both stale") << B() << B("nope") << B("wayland") << B(":99") << B() << all << C::unreachable
                                    << L{x99, nope} << false << L{"wayland nope", "x11 :99"};
        QTest::newRow("stale WAYLAND_DISPLAY, X answers") << B() << B("nope") << B() << B(":0") << B() << all
                                                          << C::asIs << L() << true << L{"wayland nope", "x11 :0"};
        QTest::newRow("stale WAYLAND_DISPLAY, Wayland session type, X answers")
            << B() << B("nope") << B("wayland") << B(":0") << B() << all << C::throughXWayland << L() << true
            << L{"wayland nope", "x11 :0"};
        // The user's platforms, tried in order as Qt tries them.
        QTest::newRow("the user's Wayland platform") << B("wayland") << B("wayland-1") << B("wayland") << B(":1") << B()
                                                     << all << C::asIs << L() << false << L{"wayland wayland-1"};
        QTest::newRow("the user's Wayland platform, stale") << B("wayland") << B("nope") << B("wayland") << B(":1")
                                                            << B() << all << C::unreachable << L{nope} << false
                                                            << L{"wayland nope"};
        QTest::newRow("the user's Wayland platform, no WAYLAND_DISPLAY")
            << B("wayland-egl") << B() << B() << B(":1") << B() << QByteArrayList{":1"} << C::unreachable
            << L{"the Wayland compositor wayland-0 (WAYLAND_DISPLAY is not set) cannot be reached: nothing at "
                 "wayland-0"}
            << false << L{"wayland wayland-0"};
        QTest::newRow("the user's fallback to X") << B("wayland;xcb") << B("nope") << B("wayland") << B(":1") << B()
                                                  << all << C::asIs << L() << true << L{"wayland nope", "x11 :1"};
        QTest::newRow("the user's xcb, no DISPLAY") << B("xcb") << B("wayland-1") << B("wayland") << B() << B() << all
                                                    << C::unreachable << L{noX} << false << L{"wayland wayland-1"};
        QTest::newRow("offscreen beside stale displays") << B("offscreen") << B("nope") << B("wayland") << B(":99")
                                                         << B() << all << C::asIs << L() << false << L();
        QTest::newRow("no display") << B() << B() << B() << B() << B() << all << C::noDisplay << L() << false << L();
    }
    void decision()
    {
        QFETCH(QByteArray, qtPlatform);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, x11Display);
        QFETCH(QByteArray, displayArgument);
        QFETCH(QByteArrayList, answering);
        QFETCH(QtPlatformChoice, choice);
        QFETCH(QStringList, faults);
        QFETCH(bool, staleCompositor);
        QFETCH(QStringList, probed);
        QStringList asked;
        const auto probe = [&](const char *kind) {
            return [&, kind](const QByteArray &name) -> std::optional<QString> {
                asked << QLatin1String(kind) + QLatin1Char(' ') + QString::fromLatin1(name);
                if (answering.contains(name))
                    return std::nullopt;
                return QStringLiteral("nothing at ") + QString::fromLatin1(name);
            };
        };
        const QtPlatformDecision decision = decideQtPlatform(
            SessionDisplay{qtPlatform, {}, waylandDisplay, sessionType, x11Display, displayArgument},
            DisplayProbes{probe("x11"), probe("wayland")});
        QCOMPARE(decision.choice, choice);
        QCOMPARE(decision.faults, faults);
        QCOMPARE(decision.staleCompositor, staleCompositor ? nope : QString());
        QCOMPARE(asked, probed);
    }

    // The X display's probe on the test's own X server (one screen): a screen that the server
    // does not have fails, as it would in Qt's xcb platform (which aborts, or crashes where the
    // number is negative).
    void x11Probe_data()
    {
        QTest::addColumn<QByteArray>("screen"); // after the display's name
        QTest::addColumn<QString>("fault");
        QTest::newRow("the display") << QByteArray() << QString();
        QTest::newRow("screen 0") << QByteArray(".0") << QString();
        QTest::newRow("screen 1") << QByteArray(".1") << QStringLiteral("the X server has no screen 1, only screen 0");
        QTest::newRow("screen -1") << QByteArray(".-1") << QStringLiteral("the X server has no screen -1, only screen 0");
    }
    void x11Probe()
    {
        QFETCH(QByteArray, screen);
        QFETCH(QString, fault);
        QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            QSKIP("needs an X display");
        if (const qsizetype dot = display.indexOf('.', display.lastIndexOf(':')); dot >= 0)
            display.truncate(dot); // without a screen of its own
        const std::optional<QString> found = DisplayProbes::system().x11(display + screen);
        endDisplayProbes();
        QCOMPARE(found.value_or(QString()), fault);
    }

    // What the start says about the platform reads as written: a value is followed by its
    // bracket or colon, with no space between.
    void platformLines()
    {
        const QList<const char *> names{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
        QList<std::optional<QByteArray>> before;
        for (const char *name : names)
            before.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                before[i] ? qputenv(names[i], *before[i]) : qunsetenv(names[i]);
        });
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("DISPLAY", ":7");

        const CapturedMessages messages;
        char program[] = "nuvek";
        char *arguments[] = {program, nullptr};
        const auto answers = [](const QByteArray &) -> std::optional<QString> { return std::nullopt; };
        QVERIFY(prepareQtPlatform(1, arguments, {answers, answers}));
        QVERIFY(makeNotchSpace(WindowSystem::other));
        const QStringList lines = messages.of(QStringLiteral("app.nuvek.app"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("Wayland session: Nuvek runs on X11 through XWayland (display :7) so that "),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("Qt draws on " + QGuiApplication::platformName() + ": the notch is "),
                 qPrintable(lines[1]));
    }
};

QTEST_MAIN(WindowSystemTest)
#include "WindowSystemTest.moc"
