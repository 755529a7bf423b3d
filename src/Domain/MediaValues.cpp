#include "Domain/MediaValues.h"

#include "Domain/TimeMath.h"

#include <QHashFunctions>

#include <algorithm>

double NowPlaying::position(const QDateTime &now) const
{
    const double p = isPlaying ? elapsed + TimeMath::secondsBetween(timestamp, now) : elapsed;
    const double bound = duration.value_or(p);
    return std::min(std::max(p, 0.0), bound);
}

int rawValue(MediaCommand command)
{
    return int(command);
}

std::optional<MediaCommand> mediaCommandFromRaw(int value)
{
    switch (value) {
    case int(MediaCommand::togglePlayPause):
    case int(MediaCommand::next):
    case int(MediaCommand::previous):
    case int(MediaCommand::toggleShuffle):
        return MediaCommand(value);
    default:
        return std::nullopt;
    }
}

size_t qHash(MediaCommand command, size_t seed)
{
    return ::qHash(int(command), seed);
}

size_t qHash(CallSetup setup, size_t seed)
{
    return ::qHash(int(setup), seed);
}

size_t qHash(CallAction action, size_t seed)
{
    return ::qHash(int(action), seed);
}
