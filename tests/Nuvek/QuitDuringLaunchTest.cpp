// Quitting the real program at moments across its launch, as the end of a session or Ctrl+C does
// (SIGTERM), with a settings instance running beside it: both end without a crash and leave no
// crash record for the next launch to report. Each round has a session bus and a home of its own,
// so several run side by side.
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// How many rounds run at once, and how long one may take before it counts as hung.
constexpr int roundsAtOnce = 4;
constexpr int roundLimitMs = 30000;

// One quit: a bus and a home, the settings instance, then the notch instance, which is sent
// SIGTERM `moment` seconds after it started. done() once both have ended.
class Round : public QObject
{
    Q_OBJECT
public:
    explicit Round(double moment)
        : m_moment(moment)
    {
    }
    ~Round() override
    {
        for (QProcess *process : {&m_notch, &m_settings, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForReadyRead(10000))
            return fail(QStringLiteral("dbus-daemon did not start"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_bus.readLine()).trimmed());
        // Offscreen windows: no display is needed, and none is used.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(folder), path);
        }
        for (QProcess *process : {&m_settings, &m_notch}) {
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::MergedChannels);
            connect(process, &QProcess::finished, this, &Round::ended);
        }
        // The notch instance starts once the settings window shows.
        connect(&m_settings, &QProcess::readyRead, this, [this] {
            m_settingsOutput += m_settings.readAll();
            if (m_notch.state() == QProcess::NotRunning && !m_notchStarted
                && m_settingsOutput.contains("settings window shows"))
                startNotch();
        });
        connect(&m_notch, &QProcess::readyRead, this, [this] { m_notchOutput += m_notch.readAll(); });
        m_settings.start(QStringLiteral(NUVEK_PROGRAM), {QStringLiteral("--settings")});
        QTimer::singleShot(roundLimitMs, this, [this] { fail(QStringLiteral("the round did not end in time")); });
    }

    bool isDone() const { return m_done; }
    QString failure() const { return m_failure; }

Q_SIGNALS:
    void done();

private:
    void startNotch()
    {
        m_notchStarted = true;
        m_notch.start(QStringLiteral(NUVEK_PROGRAM), {});
        QTimer::singleShot(int(m_moment * 1000), this, [this] {
            if (m_notch.state() != QProcess::NotRunning)
                ::kill(pid_t(m_notch.processId()), SIGTERM);
        });
    }

    void ended()
    {
        if (m_done)
            return;
        // A notch instance that quit ends the settings instance itself; one ended by the signal
        // before it could hear it does not, and the settings instance is asked here.
        if (m_notchStarted && m_notch.state() == QProcess::NotRunning && m_settings.state() != QProcess::NotRunning
            && !ranItsQuit(m_notch))
            m_settings.terminate();
        if (m_notch.state() != QProcess::NotRunning || m_settings.state() != QProcess::NotRunning)
            return;
        if (!m_notchStarted)
            return fail(QStringLiteral("the settings instance ended before its window showed"));
        QStringList problems;
        if (!endedSoundly(m_notch))
            problems << QStringLiteral("notch instance: %1").arg(endOf(m_notch));
        if (!endedSoundly(m_settings))
            problems << QStringLiteral("settings instance: %1").arg(endOf(m_settings));
        const QStringList records = QDir(m_home.filePath(QStringLiteral("xdg_data_home/Nuvek")))
                                        .entryList({QStringLiteral("crash-*")}, QDir::Files);
        if (!records.isEmpty())
            problems << QStringLiteral("crash records %1").arg(records.join(u' '));
        if (!problems.isEmpty())
            return fail(problems.join(QStringLiteral("; ")));
        finish();
    }

    // It heard the signal and ended through the program's own quit (exit code 0).
    static bool ranItsQuit(const QProcess &process)
    {
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // Its own quit, or the signal's default action before the program could follow it.
    static bool endedSoundly(const QProcess &process)
    {
        return ranItsQuit(process) || (process.exitStatus() == QProcess::CrashExit && process.exitCode() == SIGTERM);
    }
    static QString endOf(const QProcess &process)
    {
        return process.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(process.exitCode())
                                                            : QStringLiteral("signal %1").arg(process.exitCode());
    }

    void fail(const QString &why)
    {
        if (m_done)
            return;
        m_failure = QStringLiteral("quit at %1 s: %2\n--- notch instance:\n%3\n--- settings instance:\n%4")
                        .arg(m_moment)
                        .arg(why, QString::fromUtf8(m_notchOutput), QString::fromUtf8(m_settingsOutput));
        finish();
    }

    void finish()
    {
        m_done = true;
        m_bus.kill();
        Q_EMIT done();
    }

    double m_moment;
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_settings;
    QProcess m_notch;
    QByteArray m_settingsOutput;
    QByteArray m_notchOutput;
    bool m_notchStarted = false;
    bool m_done = false;
    QString m_failure;
};

}

class QuitDuringLaunchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quitAtAnyMomentOfTheLaunch()
    {
        // Seconds after the notch instance started: before it follows the signal, during the
        // closed notch's making, across the later steps (about 0.1 to 0.5 s here), and after.
        const QList<double> moments{0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.6, 0.8, 1.2, 2.0};
        constexpr int runsOfEach = 3;
        QList<double> waiting;
        for (int run = 0; run < runsOfEach; ++run)
            waiting += moments;

        std::vector<std::unique_ptr<Round>> rounds;
        QEventLoop allDone;
        int running = 0;
        const std::function<void()> startNext = [&] {
            while (running < roundsAtOnce && !waiting.isEmpty()) {
                rounds.push_back(std::make_unique<Round>(waiting.takeFirst()));
                ++running;
                connect(rounds.back().get(), &Round::done, this, [&] {
                    --running;
                    startNext();
                    if (running == 0)
                        allDone.quit();
                }, Qt::QueuedConnection);
                rounds.back()->start();
            }
        };
        startNext();
        allDone.exec();
        QStringList failures;
        for (const auto &round : rounds) {
            if (!round->failure().isEmpty())
                failures << round->failure();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rounds:\n").arg(failures.size()).arg(rounds.size())
                                                + failures.join(QStringLiteral("\n\n"))));
    }
};

QTEST_GUILESS_MAIN(QuitDuringLaunchTest)
#include "QuitDuringLaunchTest.moc"
