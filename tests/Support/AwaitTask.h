#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

// Runs the event loop until the task finishes and returns its result, or nothing when it has not
// finished after `realSeconds` of wall-clock time (a hung test then fails instead of blocking).
// Unlike QCoro::waitFor, the result type need not be default-constructible.
namespace AwaitTaskDetail {
template<typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T> &result, QEventLoop &loop)
{
    result.emplace(co_await std::move(task));
    loop.quit();
}
inline QCoro::Task<> storeVoid(QCoro::Task<> task, bool &done, QEventLoop &loop)
{
    co_await std::move(task);
    done = true;
    loop.quit();
}
}

template<typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, int realSeconds = 20)
{
    std::optional<T> result;
    QEventLoop loop;
    auto runner = AwaitTaskDetail::store(std::move(task), result, loop);
    if (!result) {
        QTimer::singleShot(realSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

inline bool awaitTask(QCoro::Task<> task, int realSeconds = 20)
{
    bool done = false;
    QEventLoop loop;
    auto runner = AwaitTaskDetail::storeVoid(std::move(task), done, loop);
    if (!done) {
        QTimer::singleShot(realSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done;
}
