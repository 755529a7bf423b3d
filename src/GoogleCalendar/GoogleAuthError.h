#pragma once

#include <QString>

#include <utility>
#include <variant>

// The failures of the Google sign-in, of token requests and of Calendar API requests.
struct GoogleAuthError
{
    enum class Kind {
        failed,        // a failure with a message of its own
        invalidGrant,  // the grant was withdrawn or expired: the account must sign in again
        transport,     // no network, refused or dropped connection, timeout
        invalidJSON,   // a reply body that is not JSON
        canceledLogin, // a newer sign-in replaced the one that waited
        cancelled,     // the work was cancelled by its caller
    };

    Kind kind = Kind::failed;
    QString message;

    static GoogleAuthError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static GoogleAuthError invalidGrant() { return {Kind::invalidGrant, {}}; }
    static GoogleAuthError transport(QString message) { return {Kind::transport, std::move(message)}; }
    static GoogleAuthError invalidJSON(QString message) { return {Kind::invalidJSON, std::move(message)}; }
    static GoogleAuthError canceledLogin() { return {Kind::canceledLogin, {}}; }
    static GoogleAuthError cancelled() { return {Kind::cancelled, {}}; }

    // The text shown to the user (or logged).
    QString description() const;
    // A replaced or cancelled sign-in: callers stay silent about it.
    bool isCancellation() const { return kind == Kind::canceledLogin || kind == Kind::cancelled; }

    bool operator==(const GoogleAuthError &) const = default;
};

// A value or a GoogleAuthError.
template<typename T>
class GoogleResult
{
public:
    GoogleResult(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {
    }
    GoogleResult(GoogleAuthError error)
        : m_value(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(m_value); }
    T &value() { return std::get<0>(m_value); }
    const T &operator*() const { return value(); }
    T &operator*() { return value(); }
    const T *operator->() const { return &value(); }
    const GoogleAuthError &error() const { return std::get<1>(m_value); }

private:
    std::variant<T, GoogleAuthError> m_value;
};

// Success without a value. Not std::monostate: a QCoro::Task keeps its result in a variant whose
// empty alternative is std::monostate, so `co_return std::monostate{}` would store no result.
struct GoogleDone
{
    bool operator==(const GoogleDone &) const = default;
};
using GoogleStatus = GoogleResult<GoogleDone>;
