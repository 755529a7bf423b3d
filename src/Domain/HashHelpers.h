#pragma once

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>

#include <optional>

// Field-order hash combination for value types that are hashed.
namespace HashHelpers {

template<typename T>
size_t one(size_t seed, const T &value)
{
    return qHash(value, seed);
}

template<typename T>
size_t one(size_t seed, const std::optional<T> &value)
{
    return value ? qHash(*value, qHash(true, seed)) : qHash(false, seed);
}

template<typename... Fields>
size_t combine(size_t seed, const Fields &...fields)
{
    QtPrivate::QHashCombine mix;
    ((seed = mix(seed, one(0, fields))), ...);
    return seed;
}

}
