#pragma once

#include <QObject>

// Tells whether the machine has a usable network path. After start(), `pathChanged` reports the
// current state once, soon (never inside start()), and then every change. Where the system
// cannot tell, the path counts as satisfied, so a missing reachability service never makes
// the application believe it is offline.
class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkMonitor() override = default;

    virtual void start() = 0;

Q_SIGNALS:
    void pathChanged(bool satisfied);
};
