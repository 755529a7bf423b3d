#include "DeviceFeature/DeviceActivity.h"

#include "Domain/DeviceService.h"

#include <QCoro/QCoroTask>
#include <QPointer>

DeviceActivity::DeviceActivity(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

void DeviceActivity::show(const ConnectedDevice &device, bool keep)
{
    setDevice(device);
    m_hide.cancel();
    if (keep)
        return;
    // Owned by the activity, so the hide dies with it.
    m_hide = m_clock.after(hideDelay, [this] { setDevice(std::nullopt); });
}

void DeviceActivity::setDevice(std::optional<ConnectedDevice> device)
{
    if (device == m_device)
        return;
    m_device = std::move(device);
    Q_EMIT deviceChanged();
}

namespace {

QCoro::Task<> feedDevices(AsyncStream<ConnectedDevice> stream, QPointer<DeviceActivity> activity)
{
    while (true) {
        auto device = co_await stream.next();
        if (!device || !activity)
            co_return;
        activity->show(*device, false);
    }
}

} // namespace

void watchDevices(DeviceService &service, DeviceActivity &activity)
{
    feedDevices(service.connectedDevices(), QPointer<DeviceActivity>(&activity));
}
