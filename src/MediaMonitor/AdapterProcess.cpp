#include "MediaMonitor/AdapterProcess.h"

#include "Platform/ChildProcess.h"

#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMediaAdapter, "app.nuvek.media")

AdapterProcess::AdapterProcess(Clock &clock, QString program, QStringList arguments, qsizetype lineCap,
                               QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_lineCap(lineCap)
{
}

AdapterProcess::~AdapterProcess()
{
    m_stopping = true;
    m_restart.cancel();
    m_deadline.cancel();
    m_watch.cancel();
    if (QProcess *p = m_process.data()) {
        p->disconnect(this);
        // The adapter ends by itself at the end of its input; the signal is for a stuck one.
        p->closeWriteChannel();
        p->terminate();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        delete p;
    }
}

qint64 AdapterProcess::processId() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

void AdapterProcess::start()
{
    if (m_stopping || (m_process && m_process->state() != QProcess::NotRunning))
        return;
    m_restart.cancel();
    launch();
}

void AdapterProcess::launch()
{
    if (m_process)
        m_process->deleteLater();
    auto *process = new QProcess(this);
    m_process = process;
    m_reader = std::make_unique<AdapterLineReader>(m_lineCap);
    m_awaiting = false;
    m_deadline.cancel();
    m_lastCheck = QDateTime();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::prepare(*process, ChildProcess::Streams::kept);
    process->setProgram(m_program);
    process->setArguments(m_arguments);

    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readOutput(process); });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != m_process || m_stopping)
            return;
        m_awaiting = false;
        m_deadline.cancel();
        Q_EMIT ended();
        m_restart = m_clock.after(restartDelay, [this] { launch(); });
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != m_process || error != QProcess::FailedToStart)
            return;
        // Nothing to restart: the program is missing or not runnable. A later start() tries again.
        qCWarning(lcMediaAdapter) << "media adapter could not start:" << process->errorString();
    });
    process->start(QIODevice::ReadWrite);
    if (process->waitForStarted(5000))
        Q_EMIT started(process->processId());
}

void AdapterProcess::readOutput(QProcess *process)
{
    if (process != m_process)
        return;
    const QByteArray bytes = process->readAllStandardOutput();
    for (const QByteArray &line : m_reader->feed(bytes)) {
        if (auto payload = AdapterLineReader::payloadOf(line))
            Q_EMIT this->payload(*payload);
        else if (m_awaiting && AdapterLineReader::isPong(line))
            answered();
    }
}

void AdapterProcess::send(const QByteArray &line)
{
    if (!m_process || m_process->state() != QProcess::Running)
        return;
    m_process->write(line + '\n');
    // The user waits for the effect: make sure there is an adapter to bring it.
    m_lastCheck = QDateTime();
    check();
}

void AdapterProcess::check()
{
    if (!m_process || m_process->state() != QProcess::Running || m_awaiting)
        return;
    const QDateTime now = m_clock.now();
    if (m_lastCheck.isValid() && m_lastCheck.msecsTo(now) < qint64(checkInterval * 1000))
        return;
    m_lastCheck = now;
    m_awaiting = true;
    m_process->write("ping\n");
    m_deadline = m_clock.after(m_allowed, [this] { unresponsive(); });
}

void AdapterProcess::answered()
{
    m_awaiting = false;
    m_deadline.cancel();
    m_allowed = answerTimeout;
}

void AdapterProcess::unresponsive()
{
    m_awaiting = false;
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    qCWarning(lcMediaAdapter, "media adapter gave no answer within %g s; restarting it", m_allowed);
    // A hung adapter is replaced; one that is only slow (a bus crowded with names, a loaded
    // machine) would be as slow after its restart, so the next one is given longer.
    m_allowed = std::min(m_allowed * 2, longestAnswerTimeout);
    // Its end takes the path of every other end: reported, then restarted after the delay.
    m_process->kill();
}

void AdapterProcess::setWatched(bool watched)
{
    if (watched == m_watched)
        return;
    m_watched = watched;
    if (watched)
        armWatch();
    else
        m_watch.cancel();
}

void AdapterProcess::armWatch()
{
    m_watch = m_clock.after(checkInterval, [this] {
        check();
        armWatch();
    });
}
