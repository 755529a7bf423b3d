#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask a process to end (SIGTERM from a logout or `kill`, SIGINT, SIGHUP)
// into quitRequested() on the main thread, so the application ends through its ordinary quit
// path (the other instances told, files flushed) instead of dying on the spot.
//
// One per process. Destroying it restores the default handlers.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
