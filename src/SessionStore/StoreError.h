#pragma once

#include "Domain/Result.h"

#include <QDebug>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A failure of the local store: what kind it is and a text for logs and alerts.
struct StoreError
{
    enum class Code {
        dataFolderUnavailable, // the application's data folder cannot be located or created
        notADatabase,          // the store file is not a database (or not one of ours)
        incompatibleSchema,    // the store file was written under another schema version
        database,              // any other error reported by the database
        fileWrite,             // an export file could not be written
    };

    Code code = Code::database;
    QString message;

    bool operator==(const StoreError &) const = default;
};

inline QDebug operator<<(QDebug dbg, const StoreError &error)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote() << error.message;
    return dbg;
}

// Success or failure of an operation without a result: empty means success.
using StoreStatus = std::optional<StoreError>;

// A value or the error that prevented it. Store code returns a StoreError directly on failure.
template<typename T>
class StoreResult : public Result<T, StoreError>
{
public:
    using Result<T, StoreError>::Result;
    StoreResult(StoreError error)
        : Result<T, StoreError>(Failure<StoreError>{std::move(error)})
    {
    }

    T *operator->() { return &this->value(); }
    const T *operator->() const { return &this->value(); }
};
