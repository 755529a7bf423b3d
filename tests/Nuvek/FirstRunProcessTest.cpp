// The first run in the running program: the built `nuvek` on an X display and a session bus of
// its own, with fresh home and data folders. The test presses the notch's and the onboarding
// window's buttons through the accessibility bus, as assistive software would, and follows the
// program's log. With NUVEK_SHOTS_DIR set it leaves screenshots of the display there.
#include "ProgramDesktop.h"
#include "RunningProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

namespace {

// A value of the defaults file as stored (undefined when absent).
QJsonValue storedDefault(const QString &file, const QString &key)
{
    QFile defaults(file);
    if (!defaults.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(defaults.readAll()).object().value(key);
}

}

class FirstRunProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstRunFromWelcomeToDone();

private:
    bool press(RunningProgram &program, const QString &name);
    bool present(RunningProgram &program, const QString &name);
    void screenshot(const QString &name);
    void paintDesktop();
    bool waitForLine(RunningProgram &program, const QString &line, int timeout = 20000);

    ProgramDesktop m_desktop;
    QProcessEnvironment m_environment;
};

void FirstRunProcessTest::initTestCase()
{
    if (!ProgramDesktop::available())
        QSKIP("needs Xvfb; run through scripts/test.sh");
    // A window manager, so the onboarding window has its title bar as on a desktop.
    const QString error = m_desktop.start(QStringLiteral("firstRun"), true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_environment = m_desktop.environment();
    // The tour's stops are followed by the program's debug lines.
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.nuvek.app.debug=true"));
}

void FirstRunProcessTest::cleanupTestCase()
{
    m_desktop.stop();
}

void FirstRunProcessTest::firstRunFromWelcomeToDone()
{
    paintDesktop();
    const QString defaultsFile = m_environment.value("XDG_CONFIG_HOME") + QStringLiteral("/Nuvek/defaults.json");
    {
        RunningProgram nuvek(m_environment, {});
        // The first launch opens the notch on the welcome page.
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: the notch opens on the welcome page")));
        QTRY_VERIFY_WITH_TIMEOUT(present(nuvek, QStringLiteral("Get Started")), 30000);
        screenshot(QStringLiteral("1-welcome"));

        // "Get Started": the notch collapses and the tour opens it at its first stop.
        QVERIFY(press(nuvek, QStringLiteral("Get Started")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: get started")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour at timer")));
        screenshot(QStringLiteral("2-tour-timer"));

        // "Next" walks the stops; the last one's button is "Done".
        for (const char *stop : {"calendar", "screentime", "scratchpad", "ready"}) {
            QVERIFY(press(nuvek, QStringLiteral("Next")));
            QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour at ") + QLatin1String(stop)));
        }
        screenshot(QStringLiteral("3-tour-ready"));
        // The desktop gets its default browser only now, long after the launch.
        QFile mimeapps(m_environment.value("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
        QVERIFY(mimeapps.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mimeapps.write("[Default Applications]\nx-scheme-handler/http=chromium.desktop\n"
                       "x-scheme-handler/https=chromium.desktop\n");
        mimeapps.close();
        QCOMPARE(storedDefault(defaultsFile, QStringLiteral("onboarding.done")), QJsonValue(QJsonValue::Undefined));

        // The tour's end opens the onboarding window; "Continue" finishes the onboarding.
        QVERIFY(press(nuvek, QStringLiteral("Done")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour ended")));
        QTRY_VERIFY_WITH_TIMEOUT(present(nuvek, QStringLiteral("Continue")), 20000);
        // Where Chromium is installed, the window has a row for it.
        const QStringList path = m_environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (!QStandardPaths::findExecutable(QStringLiteral("chromium"), path).isEmpty())
            QVERIFY(present(nuvek, QStringLiteral("Chromium")));
        screenshot(QStringLiteral("4-onboarding-window"));
        QVERIFY(press(nuvek, QStringLiteral("Continue")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: onboarding done")));
        // The defaults file keeps each value with its type.
        QTRY_COMPARE_WITH_TIMEOUT(storedDefault(defaultsFile, QStringLiteral("onboarding.done")),
                                  QJsonValue(QJsonObject{{"bool", true}}), 5000);
        QVERIFY2(nuvek.quit(), qPrintable(nuvek.output()));
        // The notch was made key at launch and at every stop of the tour, and the program quit: no
        // window that takes no focus was asked to activate.
        QVERIFY2(!nuvek.has(QStringLiteral("requestActivate")), qPrintable(nuvek.output()));
    }

    // A second launch starts closed: no welcome page and no tour.
    RunningProgram again(m_environment, {});
    QTRY_VERIFY_WITH_TIMEOUT(present(again, QStringLiteral("Timer")), 30000); // the section bar is there
    screenshot(QStringLiteral("5-second-launch"));
    QVERIFY(!present(again, QStringLiteral("Get Started")));
    QVERIFY2(!again.hasEnding(QStringLiteral("first run: the notch opens on the welcome page")), qPrintable(again.output()));
    QVERIFY(!again.hasEnding(QStringLiteral("first run: tour at timer")));
    QVERIFY2(again.quit(), qPrintable(again.output()));
}

bool FirstRunProcessTest::waitForLine(RunningProgram &program, const QString &line, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!program.hasEnding(line) && timer.elapsed() < timeout && program.running())
        QTest::qWait(50);
    if (!program.hasEnding(line))
        qWarning().noquote() << "no line" << line << "in:\n" << program.output();
    return program.hasEnding(line);
}

bool FirstRunProcessTest::present(RunningProgram &program, const QString &name)
{
    return m_desktop.find(program.process().processId(), name).has_value();
}

bool FirstRunProcessTest::press(RunningProgram &program, const QString &name)
{
    const auto target = m_desktop.find(program.process().processId(), name);
    return target && m_desktop.press(*target);
}

void FirstRunProcessTest::paintDesktop()
{
    // A grey desktop, so the black notch stands out in the screenshots.
    xcb_connection_t *connection = xcb_connect(qPrintable(m_desktop.displayName()), nullptr);
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t grey = 0x5b6470;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &grey);
        xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
}

void FirstRunProcessTest::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("NUVEK_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // The notch's springs settle within a second.
    QTest::qWait(1200);
    xcb_connection_t *connection = xcb_connect(qPrintable(m_desktop.displayName()), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                      screen->height_in_pixels, ~0u);
    if (xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr)) {
        const QImage image(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                           QImage::Format_RGB32);
        QDir().mkpath(folder);
        image.copy().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        free(reply);
    }
    xcb_disconnect(connection);
}

QTEST_GUILESS_MAIN(FirstRunProcessTest)
#include "FirstRunProcessTest.moc"
