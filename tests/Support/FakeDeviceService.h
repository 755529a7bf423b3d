#pragma once

#include "Domain/DeviceService.h"

// Connected Bluetooth devices sent by the test through `sender`.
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
