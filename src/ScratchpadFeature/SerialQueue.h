#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs work items one at a time, in the order they were added. The
// thread sleeps while the queue is empty. Destroying the queue finishes every item already
// added, then ends the thread.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // Adds `work` behind everything already added and returns at once.
    void async(std::function<void()> work);
    // Adds `work` behind everything already added and returns when it has run.
    void sync(std::function<void()> work);
    // Returns once everything added before the call has run.
    void waitUntilIdle() { sync([] {}); }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_stopping = false;
    std::thread m_thread;
};
