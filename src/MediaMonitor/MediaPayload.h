#pragma once

#include "Domain/MediaValues.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// A player's state as the media adapter reports it and as player polls store it: string keys
// ("bundleIdentifier", "title", "artist", "duration", "elapsedTime", "timestamp", "playing",
// "artworkData") to JSON values. A key of the wrong type counts as absent.
using MediaPayload = QJsonObject;

namespace MediaPayloads {

// Moments in payloads: ISO 8601 in UTC without fractional seconds, e.g. 2025-01-31T09:30:00Z.
QString timestampText(const QDateTime &moment);
// Reads an ISO 8601 date-time (fractions and zone offsets accepted); none when it is not one.
std::optional<QDateTime> parseTimestamp(const QJsonValue &value);

// The state the service keeps from the adapter: its latest payload and the latest payload per
// application.
struct AdapterState
{
    MediaPayload payload;
    QHash<QString, MediaPayload> saved;
};

// Takes one adapter payload. When it reports the same track and timestamp as the application's
// stored entry but a change of play state, the position reached so far is carried into it, so a
// pause reported without a new position keeps where playback stood.
void apply(AdapterState &state, MediaPayload incoming, const QDateTime &now);

// Decoded artwork kept between passes so unchanged base64 text is not decoded again.
struct ArtworkCache
{
    QString base64;
    QByteArray data;
    int decodes = 0; // how many times text was decoded (for tests)
};

// The value a record describes: nothing playing without a "title" string. `appId` is the
// followed application (for `canShuffle`); `artwork` is updated when the text changes.
std::optional<NowPlaying> nowPlaying(const MediaPayload &record, const std::optional<QString> &appId,
                                     std::optional<ArtworkCache> &artwork, const QDateTime &now);

}
