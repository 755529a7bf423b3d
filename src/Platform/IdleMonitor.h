#pragma once

#include <QObject>

#include <optional>

// How present the user is: the time since the last keyboard or pointer input, whether the
// displays are powered down, and one signal at the next input. Nothing runs between reads
// unless watchNextInput() was called. X11IdleMonitor reads the XScreenSaver and DPMS
// extensions (one round trip a read) and waits on a SYNC alarm of the server's idle counter;
// on Wayland sessions the compositor or GNOME tells when the user has been idle for a
// threshold (ThresholdIdleMonitor); tests use FakeIdleMonitor. Main thread only.
class IdleMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IdleMonitor() override = default;

    // Seconds since the last input of any device; none when it cannot be read. A source that
    // hears only of a threshold answers 0 below it (ThresholdIdleMonitor).
    virtual std::optional<double> idleSeconds() = 0;
    // Whether the displays are in a power-saving state (standby, suspend or off). False when
    // it cannot be read.
    virtual bool displaysAsleep() = 0;
    // Emits inputResumed() once, at the next input after this call. Calling it again while
    // armed changes nothing; cancelWatch() disarms it.
    virtual void watchNextInput() = 0;
    virtual void cancelWatch() = 0;

Q_SIGNALS:
    void inputResumed();
};
