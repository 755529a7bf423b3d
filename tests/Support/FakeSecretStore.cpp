#include "Support/FakeSecretStore.h"

#include <utility>

namespace {

struct HeldRead
{
    QList<std::coroutine_handle<>> &held;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { held << h; }
    void await_resume() const noexcept {}
};

}

void FakeSecretStore::releaseReads()
{
    m_holdReads = false;
    for (const std::coroutine_handle<> h : std::exchange(m_heldReads, {}))
        h.resume();
}

QCoro::Task<SecretStore::ReadResult> FakeSecretStore::read(QString service, QString account)
{
    ++reads;
    if (m_holdReads)
        co_await HeldRead{m_heldReads};
    if (m_readFailure != Status::ok)
        co_return ReadResult{m_readFailure, std::nullopt};
    const auto it = items.constFind({service, account});
    if (it == items.cend())
        co_return ReadResult{Status::notFound, std::nullopt};
    co_return ReadResult{Status::ok, *it};
}

QCoro::Task<SecretStore::Status> FakeSecretStore::write(QString service, QString account, QByteArray secret)
{
    if (m_writeFailure != Status::ok)
        co_return m_writeFailure;
    items.insert({service, account}, secret);
    co_return Status::ok;
}

QCoro::Task<SecretStore::Status> FakeSecretStore::remove(QString service, QString account)
{
    if (m_removeFailure != Status::ok)
        co_return m_removeFailure;
    items.remove({service, account});
    co_return Status::ok;
}
