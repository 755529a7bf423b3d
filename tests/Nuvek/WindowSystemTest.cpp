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
        QTest::addColumn<bool>("platformArgument");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("x11Display");
        QTest::addColumn<QtPlatformChoice>("choice");
        using C = QtPlatformChoice;
        QTest::newRow("X11 session") << QByteArray() << false << QByteArray() << QByteArray("x11") << QByteArray(":0") << C::asIs;
        QTest::newRow("Wayland with XWayland") << QByteArray() << false << QByteArray("wayland-0") << QByteArray("wayland")
                                               << QByteArray(":1") << C::throughXWayland;
        QTest::newRow("compositor without a session type") << QByteArray() << false << QByteArray("wayland-0")
                                                           << QByteArray() << QByteArray(":1") << C::throughXWayland;
        QTest::newRow("session type alone") << QByteArray() << false << QByteArray() << QByteArray("wayland")
                                            << QByteArray(":1") << C::throughXWayland;
        QTest::newRow("Wayland without XWayland") << QByteArray() << false << QByteArray("wayland-0")
                                                  << QByteArray("wayland") << QByteArray() << C::needsXWayland;
        QTest::newRow("the user's QT_QPA_PLATFORM") << QByteArray("wayland") << false << QByteArray("wayland-0")
                                                    << QByteArray("wayland") << QByteArray() << C::asIs;
        QTest::newRow("the user's -platform") << QByteArray() << true << QByteArray("wayland-0") << QByteArray("wayland")
                                              << QByteArray(":1") << C::asIs;
    }
    void choice()
    {
        QFETCH(QByteArray, qtPlatform);
        QFETCH(bool, platformArgument);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, x11Display);
        QFETCH(QtPlatformChoice, choice);
        QCOMPARE(chooseQtPlatform(SessionDisplay{qtPlatform, platformArgument, waylandDisplay, sessionType, x11Display}),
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
