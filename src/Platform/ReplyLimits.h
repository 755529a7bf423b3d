#pragma once

#include "Platform/Clock.h"
#include "Platform/HttpTransport.h"

#include <QPointer>

#include <functional>
#include <memory>

// The limits of one HTTP exchange: it is aborted once `timeoutSeconds` pass on the clock, once
// its body grows past `maxBytes`, or when its owner stops it for a reason of its own (a cancel).
// The first reason it was stopped for is kept, so the owner can tell its error apart from a
// transport failure. The time limit ends with this object or with finished().
class ReplyLimits
{
public:
    enum class Stop { none, timeout, tooLarge, cancel };

    ReplyLimits(HttpExchange *reply, Clock &clock, double timeoutSeconds, qint64 maxBytes)
        : m_state(std::make_shared<State>(State{Stop::none, reply}))
    {
        m_timer = clock.after(timeoutSeconds, [stop = stopper()] { stop(Stop::timeout); });
        QObject::connect(reply, &HttpExchange::downloadProgress, reply, [stop = stopper(), maxBytes](qint64 received) {
            if (received > maxBytes)
                stop(Stop::tooLarge);
        });
    }
    ReplyLimits(const ReplyLimits &) = delete;
    ReplyLimits &operator=(const ReplyLimits &) = delete;

    // Aborts the reply for `why` (the first reason given is kept); safe to call after the reply
    // and this object are gone.
    std::function<void(Stop)> stopper() const
    {
        return [state = m_state](Stop why) {
            if (state->stop == Stop::none)
                state->stop = why;
            if (state->reply)
                state->reply->abort();
        };
    }
    // The reason, shared with whoever must read it as the reply finishes.
    std::shared_ptr<const Stop> reason() const { return {m_state, &m_state->stop}; }
    Stop stop() const { return m_state->stop; }
    // The reply has finished: the time limit has nothing left to end.
    void finished() { m_timer.cancel(); }

private:
    struct State
    {
        Stop stop;
        QPointer<HttpExchange> reply;
    };
    std::shared_ptr<State> m_state;
    ClockTimer m_timer;
};
