// Which platform Qt runs on, as the session's variables and the user's own choice decide it.
#include "Nuvek/WindowSystem.h"
#include "Platform/NotchSpace.h"
#include "Support/CapturedMessages.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(QtPlatformChoice)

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
        QTest::addColumn<bool>("displayArgument");
        QTest::addColumn<QtPlatformChoice>("choice");
        using C = QtPlatformChoice;
        using B = QByteArray;
        QTest::newRow("X11 session") << B() << B() << B() << B("x11") << B(":0") << false << C::asIs;
        QTest::newRow("Wayland with XWayland") << B() << B() << B("wayland-0") << B("wayland") << B(":1") << false
                                               << C::throughXWayland;
        QTest::newRow("compositor without a session type") << B() << B() << B("wayland-0") << B() << B(":1") << false
                                                           << C::throughXWayland;
        QTest::newRow("session type alone") << B() << B() << B() << B("wayland") << B(":1") << false
                                            << C::throughXWayland;
        QTest::newRow("Wayland without XWayland") << B() << B() << B("wayland-0") << B("wayland") << B() << false
                                                  << C::needsXWayland;
        QTest::newRow("the user's QT_QPA_PLATFORM") << B("wayland") << B() << B("wayland-0") << B("wayland") << B()
                                                    << false << C::asIs;
        QTest::newRow("the user's -platform") << B() << B("wayland") << B("wayland-0") << B("wayland") << B(":1")
                                              << false << C::asIs;
        // Without DISPLAY and WAYLAND_DISPLAY only a platform that draws on no display can run.
        QTest::newRow("no display") << B() << B() << B() << B() << B() << false << C::noDisplay;
        QTest::newRow("no display, Wayland session type") << B() << B() << B() << B("wayland") << B() << false
                                                          << C::noDisplay;
        QTest::newRow("no display, xcb chosen") << B("xcb") << B() << B() << B("x11") << B() << false << C::noDisplay;
        QTest::newRow("no display, only display platforms") << B("wayland;xcb") << B() << B() << B() << B() << false
                                                            << C::noDisplay;
        QTest::newRow("no display, -platform xcb over offscreen") << B("offscreen") << B("xcb") << B() << B() << B()
                                                                  << false << C::noDisplay;
        QTest::newRow("no display, offscreen") << B("offscreen") << B() << B() << B() << B() << false << C::asIs;
        QTest::newRow("no display, -platform with options") << B() << B("offscreen:size=800x600") << B() << B() << B()
                                                            << false << C::asIs;
        QTest::newRow("no display, a fallback without one") << B("xcb;vnc") << B() << B() << B() << B() << false
                                                            << C::asIs;
        QTest::newRow("no DISPLAY, -display") << B() << B() << B() << B() << B() << true << C::asIs;
    }
    void choice()
    {
        QFETCH(QByteArray, qtPlatform);
        QFETCH(QByteArray, platformArgument);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, x11Display);
        QFETCH(bool, displayArgument);
        QFETCH(QtPlatformChoice, choice);
        QCOMPARE(chooseQtPlatform(SessionDisplay{qtPlatform, platformArgument, waylandDisplay, sessionType, x11Display,
                                                 displayArgument}),
                 choice);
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
        QVERIFY(prepareQtPlatform(1, arguments));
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
