#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// An unbounded, ordered push stream with one producer (StreamSender) and one consumer
// (AsyncStream) on the main thread. Values queue without limit until the consumer takes them.
// The stream finishes when the producer finishes it or drops its sender; the producer can see
// when the consumer has gone away.
//
//   auto [stream, sender] = makeAsyncStream<int>();
//   while (auto v = co_await stream.next()) { ... }   // nullopt once finished
//
// A waiting consumer is resumed on a later turn of the event loop, never inside send().

namespace AsyncStreamDetail {
template<typename T>
struct State
{
    std::deque<T> queue;
    bool finished = false;
    bool consumerGone = false;
    bool resumeScheduled = false;
    std::coroutine_handle<> waiter;

    static void wake(const std::shared_ptr<State> &self)
    {
        if (!self->waiter || self->resumeScheduled)
            return;
        self->resumeScheduled = true;
        std::weak_ptr<State> weak = self;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                auto s = weak.lock();
                if (!s)
                    return;
                s->resumeScheduled = false;
                if (auto h = std::exchange(s->waiter, {}))
                    h.resume();
            },
            Qt::QueuedConnection);
    }
};
}

template<typename T>
class StreamSender
{
public:
    StreamSender() = default;
    explicit StreamSender(std::shared_ptr<AsyncStreamDetail::State<T>> state)
        : m_state(std::move(state))
    {
    }
    StreamSender(StreamSender &&) noexcept = default;
    StreamSender &operator=(StreamSender &&other) noexcept
    {
        if (this != &other) {
            finish();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    StreamSender(const StreamSender &) = delete;
    StreamSender &operator=(const StreamSender &) = delete;
    ~StreamSender() { finish(); }

    // Queues a value for the consumer. Returns false when nobody will read it any more.
    bool send(T value)
    {
        if (!isOpen())
            return false;
        m_state->queue.push_back(std::move(value));
        AsyncStreamDetail::State<T>::wake(m_state);
        return true;
    }

    // Ends the stream: the consumer takes what is queued and then sees the end.
    void finish()
    {
        if (!m_state)
            return;
        m_state->finished = true;
        AsyncStreamDetail::State<T>::wake(m_state);
        m_state.reset();
    }

    // True while the stream is unfinished and its consumer still exists.
    bool isOpen() const { return m_state && !m_state->finished && !m_state->consumerGone; }

private:
    std::shared_ptr<AsyncStreamDetail::State<T>> m_state;
};

template<typename T>
class AsyncStream
{
public:
    AsyncStream() = default;
    explicit AsyncStream(std::shared_ptr<AsyncStreamDetail::State<T>> state)
        : m_state(std::move(state))
    {
    }
    AsyncStream(AsyncStream &&) noexcept = default;
    AsyncStream &operator=(AsyncStream &&other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    AsyncStream(const AsyncStream &) = delete;
    AsyncStream &operator=(const AsyncStream &) = delete;
    ~AsyncStream() { release(); }

    struct NextAwaiter
    {
        std::shared_ptr<AsyncStreamDetail::State<T>> state;
        bool await_ready() const noexcept { return !state || !state->queue.empty() || state->finished; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
        std::optional<T> await_resume()
        {
            if (!state || state->queue.empty())
                return std::nullopt;
            T value = std::move(state->queue.front());
            state->queue.pop_front();
            return value;
        }
    };

    // The next value, or nullopt once the stream has finished and is drained.
    [[nodiscard]] NextAwaiter next() { return NextAwaiter{m_state}; }

    // Takes a queued value without waiting (for tests and polling consumers).
    std::optional<T> tryNext()
    {
        if (!m_state || m_state->queue.empty())
            return std::nullopt;
        T value = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        return value;
    }
    bool isFinished() const { return !m_state || (m_state->finished && m_state->queue.empty()); }

private:
    void release()
    {
        if (m_state) {
            m_state->consumerGone = true;
            m_state->waiter = {};
            m_state.reset();
        }
    }
    std::shared_ptr<AsyncStreamDetail::State<T>> m_state;
};

template<typename T>
std::pair<AsyncStream<T>, StreamSender<T>> makeAsyncStream()
{
    auto state = std::make_shared<AsyncStreamDetail::State<T>>();
    return {AsyncStream<T>(state), StreamSender<T>(state)};
}

// The latest-stream rule: only the most recently requested stream receives values; a new
// request finishes the previous stream.
template<typename T>
class LatestStream
{
public:
    AsyncStream<T> request()
    {
        auto [stream, sender] = makeAsyncStream<T>();
        m_sender = std::move(sender);
        return std::move(stream);
    }
    void send(const T &value) { m_sender.send(value); }
    bool hasSubscriber() const { return m_sender.isOpen(); }
    void finish() { m_sender.finish(); }

private:
    StreamSender<T> m_sender;
};

// The one-stream-per-subscriber rule: every stream requested receives every value sent after
// its request; streams whose consumer has gone are dropped.
template<typename T>
class StreamFanout
{
public:
    AsyncStream<T> request()
    {
        auto [stream, sender] = makeAsyncStream<T>();
        m_senders.push_back(std::move(sender));
        return std::move(stream);
    }
    void send(const T &value)
    {
        std::erase_if(m_senders, [](const StreamSender<T> &s) { return !s.isOpen(); });
        for (auto &s : m_senders)
            s.send(value);
    }
    int subscriberCount() const
    {
        int n = 0;
        for (const auto &s : m_senders)
            n += s.isOpen() ? 1 : 0;
        return n;
    }

private:
    std::vector<StreamSender<T>> m_senders;
};

// Runs `handler` for every value of `stream` on the main thread until the stream finishes
// or `context` is destroyed. The loop is the stream's one consumer.
template<typename T, typename Handler>
QCoro::Task<> consumeStream(AsyncStream<T> stream, QPointer<QObject> context, Handler handler)
{
    while (true) {
        auto value = co_await stream.next();
        if (!value || !context)
            co_return;
        handler(std::move(*value));
    }
}
