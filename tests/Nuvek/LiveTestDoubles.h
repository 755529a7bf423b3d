#pragma once

#include "../MusicFeature/MusicFakes.h"

#include "Domain/DeviceService.h"
#include "MediaMonitor/AudioSystem.h"

// A sound server without devices.
class FakeAudio final : public AudioSystem
{
    Q_OBJECT
public:
    AudioRoute currentRoute() const override { return {}; }
    QStringList outputApplications() const override { return {}; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
};

// Bluetooth devices sent by the test.
class FakeDeviceService final : public DeviceService
{
public:
    AsyncStream<ConnectedDevice> connectedDevices() override
    {
        auto [stream, sender] = makeAsyncStream<ConnectedDevice>();
        this->sender = std::move(sender);
        return std::move(stream);
    }
    StreamSender<ConnectedDevice> sender;
};
