#include "PulseTestServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

PulseTestServer::~PulseTestServer()
{
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000))
            m_server->kill();
        m_server->waitForFinished();
    }
}

bool PulseTestServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

QString PulseTestServer::start(const QString &script)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QFile file(m_dir->filePath(QStringLiteral("test.pa")));
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the server script");
    file.write(QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n")
                   .arg(m_dir->path())
                   .toUtf8());
    file.write(script.toUtf8());
    file.close();

    m_server = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
        env.insert(QLatin1String(name), m_dir->path());
    // No session bus: the server would claim org.PulseAudio1 there and end when the name is
    // taken, which it is while another test's server runs. Without an address libdbus would
    // find, or start, the one of the X display, shared by every test: so an address that leads
    // nowhere, and no display.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-session-bus")));
    env.remove(QStringLiteral("DISPLAY"));
    m_server->setProcessEnvironment(env);
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--log-level=error"), QStringLiteral("-F"), file.fileName()});
    if (!m_server->waitForStarted())
        return QStringLiteral("pulseaudio did not start");
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(m_dir->filePath(QStringLiteral("native")))) {
        if (deadline.hasExpired() || m_server->state() != QProcess::Running)
            return QStringLiteral("pulseaudio did not open its socket");
        QThread::msleep(20);
    }
    return {};
}

QString PulseTestServer::address() const
{
    return QStringLiteral("unix:") + m_dir->filePath(QStringLiteral("native"));
}

void PulseTestServer::useAsDefault() const
{
    qputenv("PULSE_SERVER", address().toUtf8());
}
