#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The desktop's secret storage: one secret per (service, account) pair, kept encrypted by the
// session's secret service. There is no plain-text fallback: when no secret service answers,
// every operation fails with `noBackend`. An item that the service holds locked is never
// `notFound`: it is `locked`.
//
// Operations run in the order they were started, one after another, so a removal followed by a
// write of the same item always ends with the written secret.
class SecretStore
{
public:
    // Status codes of the operations; 0 is success. The numbers appear in user-facing messages
    // ("... failed (4)"), so they never change.
    enum class Status {
        ok = 0,
        notFound = 1,
        couldNotDelete = 2,
        accessDeniedByUser = 3,
        accessDenied = 4,
        noBackend = 5,
        notImplemented = 6,
        otherError = 7,
        // The keyring is locked, or none is set up, and was not unlocked or set up (its prompt
        // was cancelled or could not be shown).
        locked = 8,
    };

    struct ReadResult
    {
        Status status = Status::ok;
        std::optional<QByteArray> data; // present exactly when status is ok
    };

    virtual ~SecretStore() = default;

    // The stored secret; `notFound` when the item does not exist.
    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    // Creates the item or replaces its secret in one step: a failed write leaves the previous
    // secret in place.
    virtual QCoro::Task<Status> write(QString service, QString account, QByteArray secret) = 0;
    // Deletes the item; `ok` also when there was none.
    virtual QCoro::Task<Status> remove(QString service, QString account) = 0;
};
