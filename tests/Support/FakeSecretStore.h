#pragma once

#include "Platform/SecretStore.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <coroutine>
#include <vector>

// An in-memory secret store. Tests can make the next operations fail with a given status.
class FakeSecretStore final : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<ReadAllResult> readAll(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

    // Every later operation of that kind fails with `status` until set back to ok.
    void failReads(Status status) { m_readFailure = status; }
    void failWrites(Status status) { m_writeFailure = status; }
    void failRemoves(Status status) { m_removeFailure = status; }

    // While held, reads (read and readAll) wait, as for a keyring that asks the user first; they
    // answer with what the store holds when released.
    void holdReads() { m_readGate.held = true; }
    void releaseReads();
    int heldReads() const { return int(m_readGate.waiting.size()); }

    QMap<QPair<QString, QString>, QByteArray> items;
    // Further items that answer for the same pair in readAll, after the one in `items` (as in
    // a password manager with two databases open, each holding one).
    QMap<QPair<QString, QString>, QList<QByteArray>> moreItems;
    int reads = 0;

private:
    struct Gate
    {
        bool held = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct GateAwaiter
    {
        Gate &gate;
        bool await_ready() const noexcept { return !gate.held; }
        void await_suspend(std::coroutine_handle<> handle) { gate.waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    Status m_readFailure = Status::ok;
    Status m_writeFailure = Status::ok;
    Status m_removeFailure = Status::ok;
    Gate m_readGate;
};
