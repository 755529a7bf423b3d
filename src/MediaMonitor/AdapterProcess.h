#pragma once

#include "MediaMonitor/AdapterLineReader.h"
#include "MediaMonitor/MediaPayload.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QProcess;

// The long-running media adapter process: started on request, its output read line by line
// into payloads, restarted 2 s after every exit, and stopped with this object. An adapter that
// stops answering counts as one that ended: `check()` asks it for a sign of life ("ping", to
// which it answers {"pong":true}), and one that gives none within 5 s is killed, so the restart
// brings a working one back. Each adapter killed so gives the next one twice as long (up to
// 80 s) until one answers, so a slowness that every new adapter meets is not met by killing
// adapters again and again.
class AdapterProcess final : public QObject
{
    Q_OBJECT
public:
    static constexpr double restartDelay = 2.0;
    static constexpr double answerTimeout = 5.0;
    static constexpr double longestAnswerTimeout = 80.0;
    // `check()` asks at most this often; `setWatched(true)` asks this often.
    static constexpr double checkInterval = 10.0;

    AdapterProcess(Clock &clock, QString program, QStringList arguments, qsizetype lineCap,
                   QObject *parent = nullptr);
    ~AdapterProcess() override;

    // Starts the adapter unless one runs. A program that cannot be started is logged and not
    // retried until the next start().
    void start();
    // The running adapter's process id, 0 when none runs.
    qint64 processId() const;
    // Sends one command line to a running adapter, and checks that it still answers.
    void send(const QByteArray &line);
    // Asks a running adapter for a sign of life (unless it was asked in the last 10 s).
    void check();
    // While watched (something is playing, so news is expected), the adapter is asked every 10 s.
    void setWatched(bool watched);
    bool awaitingAnswer() const { return m_awaiting; }

Q_SIGNALS:
    void payload(const MediaPayload &payload);
    void started(qint64 pid);
    void ended();

private:
    void launch();
    void readOutput(QProcess *process);
    void answered();
    void unresponsive();
    void armWatch();

    Clock &m_clock;
    QString m_program;
    QStringList m_arguments;
    qsizetype m_lineCap;
    QPointer<QProcess> m_process;
    std::unique_ptr<AdapterLineReader> m_reader;
    ClockTimer m_restart;
    ClockTimer m_deadline;
    ClockTimer m_watch;
    bool m_awaiting = false;
    double m_allowed = answerTimeout;
    bool m_watched = false;
    QDateTime m_lastCheck;
    bool m_stopping = false;
};
