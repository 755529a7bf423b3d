#pragma once

#include "Domain/ActivityValues.h"
#include "Domain/AsyncStream.h"

// Bluetooth audio devices as they connect. Not observable; main thread only.
class DeviceService
{
public:
    virtual ~DeviceService() = default;

    // Latest stream: only the most recent request receives values; one value each time a
    // Bluetooth audio device connects. Requesting it starts nothing.
    virtual AsyncStream<ConnectedDevice> connectedDevices() = 0;

protected:
    DeviceService() = default;
    Q_DISABLE_COPY_MOVE(DeviceService)
};
