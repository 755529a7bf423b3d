#include "Support/FakeSecretStore.h"

#include <utility>

QCoro::Task<SecretStore::ReadResult> FakeSecretStore::read(QString service, QString account)
{
    ++reads;
    co_await GateAwaiter{m_readGate};
    if (m_readFailure != Status::ok)
        co_return ReadResult{m_readFailure, std::nullopt};
    const auto it = items.constFind({service, account});
    if (it == items.cend())
        co_return ReadResult{Status::notFound, std::nullopt};
    co_return ReadResult{Status::ok, *it};
}

QCoro::Task<SecretStore::ReadAllResult> FakeSecretStore::readAll(QString service, QString account)
{
    ++reads;
    co_await GateAwaiter{m_readGate};
    if (m_readFailure != Status::ok)
        co_return ReadAllResult{m_readFailure, {}};
    QList<QByteArray> secrets;
    if (const auto it = items.constFind({service, account}); it != items.cend())
        secrets << *it;
    secrets << moreItems.value({service, account});
    co_return ReadAllResult{secrets.isEmpty() ? Status::notFound : Status::ok, secrets};
}

void FakeSecretStore::releaseReads()
{
    m_readGate.held = false;
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_readGate.waiting, {});
    for (const std::coroutine_handle<> handle : waiting)
        handle.resume();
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
