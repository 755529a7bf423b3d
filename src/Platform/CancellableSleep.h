#pragma once

#include "Platform/CancelToken.h"
#include "Platform/Clock.h"

#include <coroutine>

// A pause on the Clock that a cancellation ends at once: the coroutine is resumed inside
// CancelToken::cancel(), so an owner that cancels in its destructor leaves no coroutine
// waiting behind it. Check the token after the pause.
//   co_await sleepUnlessCancelled(clock, 300, token);
struct CancellableSleep
{
    Clock &clock;
    double seconds;
    CancelToken cancel;
    ClockTimer timer{};
    CancelToken::Subscription subscription{};

    bool await_ready() const noexcept { return cancel.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Whichever comes first resumes; the awaiter, and with it the other one, is gone then.
        timer = clock.after(seconds, [handle] { handle.resume(); });
        subscription = cancel.onCancel([handle] { handle.resume(); });
    }
    void await_resume()
    {
        timer.cancel();
        subscription = {};
    }
};

inline CancellableSleep sleepUnlessCancelled(Clock &clock, double seconds, const CancelToken &cancel)
{
    return CancellableSleep{clock, seconds, cancel};
}
