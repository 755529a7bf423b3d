#pragma once

#include "Domain/ActivityValues.h"
#include "Platform/Clock.h"

#include <QObject>

#include <optional>

// The Bluetooth audio device the closed notch shows for a few seconds after it connects.
// `device` notifies only when it changes. Main thread only.
class DeviceActivity : public QObject
{
    Q_OBJECT
public:
    static constexpr double hideDelay = 5.0;

    explicit DeviceActivity(Clock &clock, QObject *parent = nullptr);

    // Shows `device`. With `keep` false it is hidden hideDelay after this call (each call
    // restarts the wait, also for an equal device); with `keep` true it stays until the next show.
    void show(const ConnectedDevice &device, bool keep);

    const std::optional<ConnectedDevice> &device() const { return m_device; }

Q_SIGNALS:
    void deviceChanged();

private:
    void setDevice(std::optional<ConnectedDevice> device);

    Clock &m_clock;
    std::optional<ConnectedDevice> m_device;
    ClockTimer m_hide;
};

class DeviceService;

// Shows every newly connected device of `service` on `activity` for hideDelay, until the stream
// ends or the activity is destroyed. Requests the stream: call once, with the service.
void watchDevices(DeviceService &service, DeviceActivity &activity);
