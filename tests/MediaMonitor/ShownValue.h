#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/MediaValues.h"

#include <optional>

// What a now-playing stream shows: each call takes the values the stream holds and gives the
// newest (none before the first value, or while nothing plays).
class ShownValue
{
public:
    explicit ShownValue(AsyncStream<std::optional<NowPlaying>> &stream)
        : m_stream(stream)
    {
    }

    const std::optional<NowPlaying> &operator()()
    {
        while (auto value = m_stream.tryNext())
            m_last = *value;
        return m_last;
    }
    // The newest value taken so far, without taking more.
    const std::optional<NowPlaying> &last() const { return m_last; }

private:
    AsyncStream<std::optional<NowPlaying>> &m_stream;
    std::optional<NowPlaying> m_last;
};
