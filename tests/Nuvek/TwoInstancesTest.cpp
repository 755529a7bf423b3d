// The two roles of the program as real processes: a notch instance and settings instances of
// the built `nuvek`, on a session bus of their own, with their own home and data folders. The
// test watches the bus and the processes' log, and presses the settings window's buttons
// through the accessibility bus, as assistive software would.
#include "Platform/PeerProcess.h"
#include "ProgramDesktop.h"
#include "RunningProgram.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <memory>

namespace {
const QString bundleID = QStringLiteral("app.nuvek.Nuvek");
}

class TwoInstancesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void settingsOpensAtItsPageAndIsShownOnReady();
    void aSecondSettingsLaunchHandsOverToTheFirst();
    void anActionFromAnotherProgramIsRefused();
    void theBrowserRowHasTheGuideRunInTheNotchInstance();
    void anActionOfTheSettingsWindowIsPerformedAndItsQuitReloads();
    void quittingTheNotchInstanceEndsTheSettingsInstance();

    // Notifications seen on the bus: "<kind> <object>" ("-" for none), with the time they came.
    void notification(const QDBusMessage &message);

private:
    QString owner(const QString &role) const;
    int seen(const QString &entry, int from = 0) const;
    std::unique_ptr<RunningProgram> start(const QStringList &arguments);
    bool pressInSettingsWindow(const QString &name);

    ProgramDesktop m_desktop;
    QDBusConnection m_bus{QString()};
    QProcessEnvironment m_environment;
    QElapsedTimer m_clock;
    QList<QPair<QString, qint64>> m_notifications;
    std::unique_ptr<RunningProgram> m_notch;
    std::unique_ptr<RunningProgram> m_settings;
};

void TwoInstancesTest::initTestCase()
{
    if (!ProgramDesktop::available())
        QSKIP("needs Xvfb; run through scripts/test.sh");
    // Their own display keeps their notch panels (and the accessibility bus's address, which its
    // launcher puts on the display) off the displays of other tests; their own bus keeps the
    // program's names from the other tests on the shared test bus, which claim them too.
    const QString error = m_desktop.start(QStringLiteral("twoInstances"), false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_bus = m_desktop.bus();
    m_environment = m_desktop.environment();
    // Chromium is installed (a program of that name that does nothing) and the default browser.
    const QString bin = m_environment.value("HOME") + QStringLiteral("/bin");
    QFile chromium(bin + QStringLiteral("/chromium"));
    QVERIFY(QDir().mkpath(bin) && chromium.open(QIODevice::WriteOnly));
    chromium.write("#!/bin/sh\n");
    chromium.close();
    QVERIFY(chromium.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    m_environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + m_environment.value("PATH"));
    QFile mimeapps(m_environment.value("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    QVERIFY(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\nx-scheme-handler/https=chromium.desktop\n");
    mimeapps.close();
    // The notch instance's reload and each settings action it performs are debug lines.
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                         QStringLiteral("app.nuvek.app.debug=true;app.nuvek.actions.debug=true"));
    QVERIFY(m_bus.connect(QString(), QStringLiteral("/app/nuvek/Nuvek"), bundleID + QStringLiteral(".settings"),
                          QString(), this, SLOT(notification(QDBusMessage))));
    m_clock.start();

    m_notch = start({});
    QTRY_VERIFY_WITH_TIMEOUT(!owner("Notch").isEmpty(), 30000);
}

void TwoInstancesTest::cleanupTestCase()
{
    m_settings.reset();
    m_notch.reset();
    m_desktop.stop();
}

void TwoInstancesTest::settingsOpensAtItsPageAndIsShownOnReady()
{
    const int before = m_notifications.size();
    m_settings = start({"--settings", "About"});
    QTRY_VERIFY_WITH_TIMEOUT(!owner("Settings").isEmpty(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_settings->has("settings window shows About"), qPrintable(m_settings->output()), 20000);
    // "ready" is answered with "show" without a page, which keeps About.
    QTRY_VERIFY_WITH_TIMEOUT(seen("show -", seen("ready -", before)) >= 0, 20000);
    QVERIFY(m_settings->running());
}

void TwoInstancesTest::aSecondSettingsLaunchHandsOverToTheFirst()
{
    const QString first = owner("Settings");
    auto second = start({"--settings", "Sessions"});
    QTRY_VERIFY_WITH_TIMEOUT(!second->running(), 30000);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QCOMPARE(owner("Settings"), first);
    QTRY_VERIFY2_WITH_TIMEOUT(m_settings->has("settings window shows Sessions"), qPrintable(m_settings->output()),
                              10000);
}

// The settings window's browser row asks the notch instance, which holds the browser bridge, to
// run the call-controls guide; its panel comes up there.
void TwoInstancesTest::theBrowserRowHasTheGuideRunInTheNotchInstance()
{
    auto show = QDBusMessage::createSignal("/app/nuvek/Nuvek", bundleID + ".settings", "show");
    show << QStringList{"General"};
    QVERIFY(m_bus.send(show));
    QTRY_VERIFY_WITH_TIMEOUT(m_settings->has("settings window shows General"), 10000);
    bool pressed = false;
    QTRY_VERIFY_WITH_TIMEOUT(pressed || (pressed = pressInSettingsWindow(QStringLiteral("Allow\u2026"))), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("settings action callControls$"), qPrintable(m_notch->output()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.find(m_notch->process().processId(), QStringLiteral("Turn on call controls")),
                             20000);
}

void TwoInstancesTest::anActionFromAnotherProgramIsRefused()
{
    const QString file = m_environment.value("XDG_DATA_HOME") + QStringLiteral("/Nuvek/settings-action");
    QFile handOff(file);
    QVERIFY(handOff.open(QIODevice::WriteOnly));
    handOff.write("deleteScreenTime");
    handOff.close();

    PeerProcess foreign;
    QVERIFY(foreign.start(QStringLiteral(FOREIGN_PEER), {"/app/nuvek/Nuvek"}, m_environment));
    QCOMPARE(foreign.send("post " + bundleID + ".settings.action"), QStringLiteral("ok"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("ignored .*settings.action.* not this program"),
                              qPrintable(m_notch->output()), 10000);
    QVERIFY(QFile::exists(file));
    QVERIFY(!m_notch->has("settings action"));
}

void TwoInstancesTest::anActionOfTheSettingsWindowIsPerformedAndItsQuitReloads()
{
    const int before = m_notifications.size();
    // The About page's "Welcome Tour": the tour plays in the notch and the settings window goes.
    // "show" comes from anyone; it only turns the page.
    const int aboutShown = m_settings->count("settings window shows About");
    auto show = QDBusMessage::createSignal("/app/nuvek/Nuvek", bundleID + ".settings", "show");
    show << QStringList{"About"};
    QVERIFY(m_bus.send(show));
    QTRY_VERIFY_WITH_TIMEOUT(m_settings->count("settings window shows About") > aboutShown, 10000);
    // Pressed once: the macro evaluates its expression again after it came true.
    bool pressed = false;
    QTRY_VERIFY_WITH_TIMEOUT(pressed || (pressed = pressInSettingsWindow(QStringLiteral("Welcome Tour"))), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("settings action tour$"), qPrintable(m_notch->output()), 10000);
    QVERIFY(!QFile::exists(m_environment.value("XDG_DATA_HOME") + QStringLiteral("/Nuvek/settings-action")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_settings->running(), 10000);
    QCOMPARE(m_settings->process().exitCode(), 0);

    // Its quit announced a change; the notch instance reloads 0.3 s after it.
    const int changed = seen("changed -", before);
    QVERIFY(changed >= 0);
    const qint64 changedAt = m_notifications.at(changed).second;
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("reloading preferences and calendar accounts"), qPrintable(m_notch->output()),
                              10000);
    // Both clocks started near each other; the line comes through a pipe.
    const qint64 reloadAt = m_notch->lineAt("reloading preferences and calendar accounts")
                            + (m_clock.elapsed() - m_notch->elapsed());
    QVERIFY2(reloadAt - changedAt >= 250, qPrintable(QString::number(reloadAt - changedAt)));
    QVERIFY2(reloadAt - changedAt < 3000, qPrintable(QString::number(reloadAt - changedAt)));
    QTRY_VERIFY(owner("Settings").isEmpty());
}

void TwoInstancesTest::quittingTheNotchInstanceEndsTheSettingsInstance()
{
    const int before = m_notifications.size();
    m_settings = start({"--settings"});
    QTRY_VERIFY_WITH_TIMEOUT(seen("ready -", before) >= 0, 30000);
    ::kill(pid_t(m_notch->process().processId()), SIGTERM);
    // Exits take long under the sanitizers' leak check on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(!m_notch->running(), 30000);
    QCOMPARE(m_notch->process().exitStatus(), QProcess::NormalExit);
    QTRY_VERIFY2_WITH_TIMEOUT(!m_settings->running(), qPrintable(m_settings->output()), 30000);
    QCOMPARE(m_settings->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_settings->process().exitCode(), 0);
}

void TwoInstancesTest::notification(const QDBusMessage &message)
{
    const QStringList object = message.arguments().value(0).toStringList();
    m_notifications.append({message.member() + ' ' + (object.isEmpty() ? QStringLiteral("-") : object.first()),
                            m_clock.elapsed()});
}

QString TwoInstancesTest::owner(const QString &role) const
{
    const QDBusReply<QString> reply = m_bus.interface()->serviceOwner(bundleID + '.' + role);
    return reply.isValid() ? reply.value() : QString();
}

int TwoInstancesTest::seen(const QString &entry, int from) const
{
    if (from < 0)
        return -1;
    for (int i = from; i < m_notifications.size(); ++i) {
        if (m_notifications.at(i).first == entry)
            return i;
    }
    return -1;
}

std::unique_ptr<RunningProgram> TwoInstancesTest::start(const QStringList &arguments)
{
    return std::make_unique<RunningProgram>(m_environment, arguments);
}

bool TwoInstancesTest::pressInSettingsWindow(const QString &name)
{
    const auto target = m_desktop.find(m_settings->process().processId(), name);
    if (!target)
        return false;
    // The settings instance may be gone before it answers: the tour ends it.
    m_desktop.press(*target);
    return true;
}

QTEST_GUILESS_MAIN(TwoInstancesTest)
#include "TwoInstancesTest.moc"
