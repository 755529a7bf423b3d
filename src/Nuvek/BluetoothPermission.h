#pragma once

#include "Platform/Clock.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

// Whether Bluetooth can be used, as the permission row asks it once a second while it shows.
// Asking BlueZ may take up to a second, so the question runs on a worker thread: allowed()
// answers the last reading at once and starts a new reading when the last one is older than
// maxAge (none before the first reading is in). Main thread only.
class BluetoothPermission
{
public:
    static constexpr double maxAge = 3.0;

    // `read` is asked on a worker thread; it must not touch main-thread objects.
    BluetoothPermission(Clock &clock, std::function<std::optional<bool>()> read);
    ~BluetoothPermission();

    std::optional<bool> allowed();
    // Reads now, waiting for the answer (for a one-off such as the diagnostics).
    std::optional<bool> readNow();

private:
    struct State;
    Clock &m_clock;
    std::function<std::optional<bool>()> m_read;
    std::shared_ptr<State> m_state;
};
