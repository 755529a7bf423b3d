#pragma once

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// Runs `work` on Qt's global thread pool and resumes the awaiting coroutine on its own thread
// with the result: for slow file and recogniser work that must not freeze the main thread.
// `work` must own everything it touches (capture by value or shared pointer).
template<typename Work>
auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    co_return co_await QtConcurrent::run(std::move(work));
}
