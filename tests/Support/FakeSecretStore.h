#pragma once

#include "Platform/SecretStore.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <coroutine>

// An in-memory secret store. Tests can make the next operations fail with a given status.
class FakeSecretStore final : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

    // Every later operation of that kind fails with `status` until set back to ok.
    void failReads(Status status) { m_readFailure = status; }
    void failWrites(Status status) { m_writeFailure = status; }
    void failRemoves(Status status) { m_removeFailure = status; }

    // Reads wait, as for a keyring's prompt, until released.
    void holdReads() { m_holdReads = true; }
    void releaseReads();

    QMap<QPair<QString, QString>, QByteArray> items;
    int reads = 0;

private:
    Status m_readFailure = Status::ok;
    Status m_writeFailure = Status::ok;
    Status m_removeFailure = Status::ok;
    bool m_holdReads = false;
    QList<std::coroutine_handle<>> m_heldReads;
};
