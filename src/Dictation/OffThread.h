#pragma once

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Runs `work` on Qt's global thread pool and resumes the awaiting coroutine on its own thread,
// through the event loop, with the result: for slow file and recogniser work that must not freeze
// the main thread. `work` must own everything it touches (capture by value or shared pointer).
// The result arrives through a watcher's signal rather than a future continuation, which would
// resume the coroutine on the pool thread while the future is still locked.
// Callers keep the work in a named variable and move it in: g++ 12 destroys a lambda temporary
// of a co_await expression twice.
template<typename T>
QCoro::Task<T> awaitWatchedFuture(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return watcher.result();
}

template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(Work &&work)
{
    return awaitWatchedFuture(QtConcurrent::run(std::forward<Work>(work)));
}
