#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

// Cooperative cancellation: the owner cancels, work checks isCancelled() after each suspension
// and can be told at once through onCancel (for example to abort a network request).
class CancelToken
{
public:
    // A token that is never cancelled.
    CancelToken() = default;
    static CancelToken make() { CancelToken t; t.m_state = std::make_shared<State>(); return t; }

    void cancel() const
    {
        if (!m_state || m_state->cancelled)
            return;
        m_state->cancelled = true;
        auto callbacks = std::exchange(m_state->callbacks, {});
        for (auto &[id, callback] : callbacks)
            callback();
    }
    bool isCancelled() const { return m_state && m_state->cancelled; }

    // Runs `callback` when the token is cancelled, unless the returned handle was destroyed first.
    // Does not run it when the token is already cancelled: check isCancelled() first.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<void> state, std::function<void()> remove)
            : m_state(std::move(state)), m_remove(std::move(remove)) {}
        Subscription(Subscription &&other) noexcept
            : m_state(std::move(other.m_state)), m_remove(std::exchange(other.m_remove, {})) {}
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::move(other.m_state);
                m_remove = std::exchange(other.m_remove, {});
            }
            return *this;
        }
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { release(); }

    private:
        void release()
        {
            if (auto remove = std::exchange(m_remove, {}); remove && m_state.lock())
                remove();
        }

        std::weak_ptr<void> m_state;
        std::function<void()> m_remove;
    };
    [[nodiscard]] Subscription onCancel(std::function<void()> callback) const
    {
        if (!m_state || m_state->cancelled)
            return {};
        const int id = m_state->nextID++;
        m_state->callbacks.emplace(id, std::move(callback));
        State *raw = m_state.get();
        return Subscription(m_state, [raw, id] { raw->callbacks.erase(id); });
    }

private:
    struct State
    {
        bool cancelled = false;
        int nextID = 0;
        std::map<int, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> m_state;
};
