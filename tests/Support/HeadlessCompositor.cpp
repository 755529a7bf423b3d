#include "Support/HeadlessCompositor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;
}

HeadlessCompositor::~HeadlessCompositor()
{
    stop();
}

void HeadlessCompositor::stop()
{
    if (!m_process)
        return;
    // The compositor ends its own clients (weston's shell, XWayland) as it quits.
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QString HeadlessCompositor::start(Kind kind, bool xwayland)
{
    m_kind = kind;
    if (!m_runtime.isValid())
        return QStringLiteral("no temporary folder");
    const QString runtime = m_runtime.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), runtime);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QString program;
    QStringList arguments;
    QString socketName = QStringLiteral("wayland-test");
    switch (kind) {
    case Kind::weston:
        program = QStringLiteral("weston");
        arguments = {"--backend=headless-backend.so", "--socket=" + socketName, "--width=1280", "--height=800",
                     "--idle-time=0", "--no-config"};
        if (xwayland)
            arguments << "--xwayland";
        break;
    case Kind::sway: {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty())
            return QStringLiteral("sway is not installed");
        const QString config = QDir(runtime).filePath(QStringLiteral("config"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write sway's configuration");
        file.write(xwayland ? "xwayland enable\n" : "xwayland disable\n");
        file.close();
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        program = QStringLiteral("sway");
        arguments = {"-c", config};
        socketName.clear(); // sway names its socket itself
        if (geteuid() == 0) {
            // sway refuses to run as root: it runs as nobody, in a runtime folder it owns.
            if (chown(runtime.toLocal8Bit().constData(), kNobody, kNobody) != 0
                || chown(config.toLocal8Bit().constData(), kNobody, kNobody) != 0)
                return QStringLiteral("cannot hand the runtime folder to nobody");
            arguments.prepend(program);
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + arguments;
            program = QStringLiteral("setpriv");
        }
        break;
    }
    case Kind::kwin: {
        const QString kwin = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
        if (kwin.isEmpty())
            return QStringLiteral("kwin_wayland is not installed");
        // Debian gives the program a file capability that a sandbox may not grant: a copy has none.
        program = QDir(runtime).filePath(QStringLiteral("kwin_wayland"));
        if (!QFile::copy(kwin, program))
            return QStringLiteral("cannot copy kwin_wayland");
        arguments = {"--virtual", "--socket", socketName, "--no-lockscreen", "--no-global-shortcuts",
                     "--no-kactivities", "--width", "1280", "--height", "800"};
        if (xwayland)
            arguments << "--xwayland";
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q")); // QPainter: no GPU needed
        break;
    }
    }
    m_process->setProcessEnvironment(env);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(10000))
        return QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
    if (QString error = waitForSocket(socketName); !error.isEmpty()) {
        stop();
        return error;
    }
    if (kind == Kind::weston && xwayland) {
        // XWayland starts at the first X client; weston names its display at once.
        const QDeadlineTimer deadline(15000);
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        while (m_x11Display.isEmpty() && !deadline.hasExpired()) {
            m_log += QString::fromLocal8Bit(m_process->readAll());
            if (const auto match = listening.match(m_log); match.hasMatch())
                m_x11Display = match.captured(1).toLatin1();
            else
                QTest::qWait(50);
        }
        if (m_x11Display.isEmpty()) {
            stop();
            return QStringLiteral("weston started no XWayland:\n") + m_log.right(2000);
        }
    }
    return {};
}

QString HeadlessCompositor::waitForSocket(const QString &name)
{
    const QDeadlineTimer deadline(20000);
    const QDir runtime(m_runtime.path());
    while (!deadline.hasExpired()) {
        QStringList sockets = name.isEmpty()
            ? runtime.entryList({QStringLiteral("wayland-*")}, QDir::System).filter(QRegularExpression("^wayland-\\d+$"))
            : QStringList();
        if (!name.isEmpty() && QFileInfo::exists(runtime.filePath(name)))
            sockets = {name};
        if (!sockets.isEmpty()) {
            m_socket = runtime.filePath(sockets.first()).toLocal8Bit();
            return {};
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    m_log += QString::fromLocal8Bit(m_process->readAll());
    return QStringLiteral("the compositor did not open its socket:\n") + m_log.right(2000);
}

QProcessEnvironment HeadlessCompositor::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLocal8Bit(m_socket));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (m_x11Display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_x11Display));
    return env;
}

QByteArray HeadlessCompositor::swaymsg(const QStringList &arguments) const
{
    const QStringList sockets = QDir(m_runtime.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (sockets.isEmpty())
        return {};
    QProcess process;
    QProcessEnvironment env = clientEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), QDir(m_runtime.path()).filePath(sockets.first()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("swaymsg"), arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}
