#pragma once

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

// A value or the error that prevented it.
template<typename T>
class StoreResult
{
public:
    StoreResult(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {
    }
    StoreResult(StoreError error)
        : m_data(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() { return std::get<0>(m_data); }
    const T &value() const { return std::get<0>(m_data); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const StoreError &error() const { return std::get<1>(m_data); }

private:
    std::variant<T, StoreError> m_data;
};
