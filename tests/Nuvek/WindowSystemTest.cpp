// Which platform Qt runs on, as the session's variables and the user's own choice decide it.
#include "Nuvek/WindowSystem.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(WindowSystemTest)
#include "WindowSystemTest.moc"
