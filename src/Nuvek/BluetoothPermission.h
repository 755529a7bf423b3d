#pragma once

#include "Platform/Clock.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

// What the desktop's Bluetooth service says.
enum class BluetoothState {
    unknown,   // not read yet
    noService, // no Bluetooth service answers
    noAdapter, // the service answers without an adapter
    ready,     // the service answers with an adapter
};

// Whether Bluetooth can be used, as the permission row asks it once a second while it shows.
// Asking BlueZ may take up to a second, so the question runs on a worker thread: state()
// answers the last reading at once and starts a new reading when the last one is older than
// maxAge. Calling state() before a row is drawn starts the first reading, so the row knows the
// answer when it shows. Main thread only.
class BluetoothPermission
{
public:
    static constexpr double maxAge = 3.0;

    // `read` is asked on a worker thread; it must not touch main-thread objects. It answers
    // whether there is an adapter, none when no service answers.
    BluetoothPermission(Clock &clock, std::function<std::optional<bool>()> read);
    ~BluetoothPermission();

    BluetoothState state();
    // Reads now, waiting for the answer (for a one-off such as the diagnostics).
    std::optional<bool> readNow();

private:
    struct State;
    Clock &m_clock;
    std::function<std::optional<bool>()> m_read;
    std::shared_ptr<State> m_state;
};
