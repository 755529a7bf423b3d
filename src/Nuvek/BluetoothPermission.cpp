#include "Nuvek/BluetoothPermission.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

struct BluetoothPermission::State
{
    std::optional<bool> answer;
    bool answered = false;
    QDateTime askedAt;
    bool reading = false;
};

namespace {

BluetoothState stateOf(bool answered, std::optional<bool> answer)
{
    if (!answered)
        return BluetoothState::unknown;
    if (!answer)
        return BluetoothState::noService;
    return *answer ? BluetoothState::ready : BluetoothState::noAdapter;
}

}

BluetoothPermission::BluetoothPermission(Clock &clock, std::function<std::optional<bool>()> read)
    : m_clock(clock)
    , m_read(std::move(read))
    , m_state(std::make_shared<State>())
{
}

BluetoothPermission::~BluetoothPermission() = default;

BluetoothState BluetoothPermission::state()
{
    const QDateTime now = m_clock.now();
    const bool stale = !m_state->askedAt.isValid() || m_state->askedAt.msecsTo(now) > qint64(maxAge * 1000);
    if (stale && !m_state->reading && m_read) {
        m_state->reading = true;
        m_state->askedAt = now;
        // The answer comes back through the application object, which outlives every reader;
        // a permission destroyed meanwhile leaves nobody to hear it.
        const std::weak_ptr<State> weak = m_state;
        QThreadPool::globalInstance()->start([read = m_read, weak] {
            const std::optional<bool> answer = read();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, answer] {
                    if (const auto state = weak.lock()) {
                        state->answer = answer;
                        state->answered = true;
                        state->reading = false;
                    }
                },
                Qt::QueuedConnection);
        });
    }
    return stateOf(m_state->answered, m_state->answer);
}

std::optional<bool> BluetoothPermission::readNow()
{
    if (!m_read)
        return std::nullopt;
    m_state->answer = m_read();
    m_state->answered = true;
    m_state->askedAt = m_clock.now();
    return m_state->answer;
}
