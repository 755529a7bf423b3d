#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

// The desktop's secret storage: one secret per (service, account) pair, kept encrypted by the
// session's secret service. There is no plain-text fallback: when no secret service is there,
// every operation fails with `noBackend`. An item is `notFound` only when the keyring says so: it
// answered, and nothing that holds or would hold the item is locked. A keyring that is locked,
// that hides its items while locked, that has nowhere to keep the item, or that does not answer
// makes an operation `locked`, never `notFound`.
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
        // The keyring cannot be used now: it is locked, or none is set up, and was not unlocked
        // or set up (its prompt was dismissed or could not be shown), or it did not answer.
        locked = 8,
        // The keyring is open, but the user refused this program access to the item (the
        // keyring's own question to allow it was answered no or dismissed).
        refused = 9,
    };

    struct ReadResult
    {
        Status status = Status::ok;
        std::optional<QByteArray> data; // present exactly when status is ok
    };

    // Every item that answers for one (service, account): a keyring that shows several
    // collections at once (a password manager with two databases open) can hold one in each.
    struct ReadAllResult
    {
        Status status = Status::ok;
        QList<QByteArray> secrets; // at least one exactly when status is ok
    };

    virtual ~SecretStore() = default;

    // The stored secret; `notFound` when the item does not exist. Waits as long as the keyring's
    // own prompt (an unlock or an access question) waits for the user.
    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    // The secrets of every item that answers; where a keyring cannot hold two, the one `read`
    // gives.
    virtual QCoro::Task<ReadAllResult> readAll(QString service, QString account)
    {
        const ReadResult one = co_await read(std::move(service), std::move(account));
        ReadAllResult all{one.status, {}};
        if (one.data)
            all.secrets << *one.data;
        co_return all;
    }
    // Creates the item or replaces its secret in one step: a failed write leaves the previous
    // secret in place.
    virtual QCoro::Task<Status> write(QString service, QString account, QByteArray secret) = 0;
    // Deletes the item; `ok` once the item is known to be gone, also when there was none.
    virtual QCoro::Task<Status> remove(QString service, QString account) = 0;
};
