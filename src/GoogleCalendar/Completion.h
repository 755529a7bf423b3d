#pragma once

#include "Platform/CancelToken.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A result that one coroutine awaits and someone else supplies once. The waiter is resumed on a
// later turn of the event loop, never inside complete(), so the completing code finishes first.
template<typename T>
class Completion
{
    // Declared before Awaiter names it (clang does not look ahead in member declarations).
    struct State;

public:
    Completion()
        : m_state(std::make_shared<State>())
    {
    }

    // Supplies the result; later calls are ignored. Returns whether this call supplied it.
    bool complete(T value) const
    {
        if (m_state->result)
            return false;
        m_state->result.emplace(std::move(value));
        std::weak_ptr<State> weak = m_state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (auto s = weak.lock())
                    if (auto h = std::exchange(s->waiter, {}))
                        h.resume();
            },
            Qt::QueuedConnection);
        return true;
    }
    bool isComplete() const { return m_state->result.has_value(); }

    struct Awaiter
    {
        std::shared_ptr<typename Completion::State> state;
        bool await_ready() const noexcept { return state->result.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        T await_resume() { return std::move(*state->result); }
    };
    // Awaited by one coroutine.
    Awaiter wait() const { return Awaiter{m_state}; }

    // Like wait(), but when `cancel` is cancelled first the waiter is resumed at once, inside
    // CancelToken::cancel(), with no result; a later complete() then resumes nobody. An owner
    // that cancels in its destructor thus leaves no coroutine waiting behind it.
    struct CancellableAwaiter
    {
        std::shared_ptr<typename Completion::State> state;
        CancelToken cancel;
        CancelToken::Subscription subscription{};
        bool await_ready() const noexcept { return state->result.has_value() || cancel.isCancelled(); }
        void await_suspend(std::coroutine_handle<> h)
        {
            state->waiter = h;
            subscription = cancel.onCancel([s = state.get()] {
                if (auto waiter = std::exchange(s->waiter, {}))
                    waiter.resume();
            });
        }
        std::optional<T> await_resume()
        {
            subscription = {};
            if (cancel.isCancelled())
                return std::nullopt;
            return std::move(*state->result);
        }
    };
    CancellableAwaiter wait(const CancelToken &cancel) const { return CancellableAwaiter{m_state, cancel}; }

private:
    struct State
    {
        std::optional<T> result;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};
