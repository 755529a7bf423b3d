#pragma once

#include "MediaMonitor/MediaPayload.h"

#include <QDBusObjectPath>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The parts of the MPRIS D-Bus interface (org.mpris.MediaPlayer2) the media side uses.
namespace Mpris {

inline const QString namePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A property map as it arrives over D-Bus, with nested a{sv} values (Metadata) unpacked.
QVariantMap unpack(const QVariantMap &properties);

// The player fields of a payload from the Player interface's properties: "title", "artist",
// "duration", "elapsedTime" (from `positionMicros`), "timestamp" (`at`) and "playing".
// A player without a title gives no "title".
MediaPayload playerFields(const QVariantMap &playerProperties, qint64 positionMicros, const QDateTime &at);

// The metadata's art URL (may be empty) and track id (may be empty).
QString artUrl(const QVariantMap &playerProperties);
QDBusObjectPath trackId(const QVariantMap &playerProperties);

}
