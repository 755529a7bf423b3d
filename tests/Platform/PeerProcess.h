#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

// A BusPeer process (see BusPeer.h), started and spoken to line by line.
class PeerProcess
{
public:
    // Starts `program` with `arguments` and waits for its "ready" line. False when it did not come.
    bool start(const QString &program, const QStringList &arguments = {},
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const QString line = readLine();
        if (!line.startsWith(QLatin1String("ready ")))
            return false;
        m_uniqueName = line.mid(6);
        return true;
    }

    // Sends one command and returns its answer ("ok", "failed"; empty when none came).
    QString send(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        return readLine();
    }

    // Ends the process without a goodbye (its connection closes with it).
    void exit()
    {
        m_process.write("exit\n");
        m_process.waitForFinished(5000);
    }

    QString uniqueName() const { return m_uniqueName; }

    ~PeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString readLine()
    {
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QString m_uniqueName;
};
