#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

// The built `nuvek` (NUVEK_PROGRAM) running with `environment`, its output kept line by line,
// each line with the time it came (ms since the start). A program still running when this goes
// is asked to quit, and killed when it has not within 5 s.
class RunningProgram
{
public:
    RunningProgram(const QProcessEnvironment &environment, const QStringList &arguments,
                   const QString &program = QStringLiteral(NUVEK_PROGRAM))
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append({line, m_clock.elapsed()});
            }
        });
        m_clock.start();
        m_process.start(program, arguments);
    }
    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // The time of the first line matching `pattern`; -1 when there is none.
    qint64 lineAt(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        for (const auto &[line, at] : m_lines) {
            if (re.match(line).hasMatch())
                return at;
        }
        return -1;
    }
    bool has(const QString &pattern) const { return lineAt(pattern) >= 0; }
    // Whether a line ends with `text` (the log puts its category in front).
    bool hasEnding(const QString &text) const { return has(QRegularExpression::escape(text) + QLatin1Char('$')); }
    int count(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        return int(std::count_if(m_lines.begin(), m_lines.end(),
                                 [&re](const auto &entry) { return re.match(entry.first).hasMatch(); }));
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    QString output() const
    {
        QStringList lines;
        for (const auto &entry : m_lines)
            lines << entry.first;
        return lines.join(QLatin1Char('\n'));
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess &process() { return m_process; }

    // Ends the program as the session does (SIGTERM) and waits up to 10 s: whether it ended
    // normally in that time.
    bool quit()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit;
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QList<QPair<QString, qint64>> m_lines;
};
