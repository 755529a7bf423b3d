#pragma once

#include "Domain/TimeMath.h"

#include <QDateTime>

#include <coroutine>
#include <functional>
#include <memory>

// A pending callback scheduled with Clock::after. Destroying or reassigning the handle
// cancels the callback if it has not run yet; cancelling from inside the callback is safe.
class [[nodiscard]] ClockTimer
{
public:
    ClockTimer() = default;
    explicit ClockTimer(std::function<void()> cancel);
    ClockTimer(ClockTimer &&other) noexcept;
    ClockTimer &operator=(ClockTimer &&other) noexcept;
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;
    ~ClockTimer();

    void cancel();

private:
    std::function<void()> m_cancel;
};

// Everything that reads the time or waits goes through a Clock, so tests can run on
// virtual time. All callbacks run on the thread that owns the clock (the main thread).
class Clock
{
public:
    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime now() const = 0;

    // Runs `callback` once, `seconds` from now (at once on the next turn for 0 or less).
    virtual ClockTimer after(double seconds, std::function<void()> callback) = 0;

    // Awaitable pause: `co_await clock.sleep(5);` resumes the coroutine 5 s later.
    // The sleep cannot be cancelled; callers re-check their own cancellation after it.
    struct SleepAwaiter
    {
        Clock &clock;
        double seconds;
        ClockTimer timer{};
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            timer = clock.after(seconds, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    [[nodiscard]] SleepAwaiter sleep(double seconds) { return SleepAwaiter{*this, seconds}; }
};

// The real clock: the system time and QTimer.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    ClockTimer after(double seconds, std::function<void()> callback) override;
};
