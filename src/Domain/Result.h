#pragma once

#include <QString>

#include <utility>
#include <variant>

// The failure side of a Result: `return Failure{QStringLiteral("...")};`
template<typename E = QString>
struct Failure
{
    E error;
};

// Lets `Failure{error}` deduce E on compilers without aggregate deduction (clang before 17).
template<typename E>
Failure(E) -> Failure<E>;

// A value or an error, returned in place of throwing. `E` defaults to a text for the user or
// the log. Accessing value() of a failed result (or error() of a good one) is a programming
// error and asserts.
//
//   Result<int> parse(...);  if (auto r = parse(...)) use(r.value()); else log(r.error());
template<typename T, typename E = QString>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Failure<E> failure)
        : m_data(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_data); }
    T &value() & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    const E &error() const { return std::get<1>(m_data); }

    T valueOr(T fallback) const & { return ok() ? value() : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::move(*this).value() : std::move(fallback); }

private:
    std::variant<T, E> m_data;
};

// Success without a value, or an error.
template<typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(Failure<E> failure)
        : m_error(std::move(failure.error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E &error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};
