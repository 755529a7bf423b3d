#include "MediaMonitor/MediaPayload.h"

#include <QTimeZone>

namespace MediaPayloads {

QString timestampText(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

std::optional<QDateTime> parseTimestamp(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

namespace {
// Equal when both are absent or both are present with equal values of the same type.
bool sameKey(const MediaPayload &a, const MediaPayload &b, const QString &key, QJsonValue::Type type)
{
    const QJsonValue x = a.value(key);
    const QJsonValue y = b.value(key);
    const bool hasX = x.type() == type;
    const bool hasY = y.type() == type;
    if (hasX != hasY)
        return false;
    return !hasX || x == y;
}
}

void apply(AdapterState &state, MediaPayload incoming, const QDateTime &now)
{
    const QJsonValue idValue = incoming.value(QStringLiteral("bundleIdentifier"));
    const std::optional<QString> id = idValue.isString() ? std::optional(idValue.toString()) : std::nullopt;

    if (id) {
        auto old = state.saved.constFind(*id);
        if (old != state.saved.constEnd()) {
            const MediaPayload &entry = *old;
            const QJsonValue oldElapsed = entry.value(QStringLiteral("elapsedTime"));
            const auto oldStamp = parseTimestamp(entry.value(QStringLiteral("timestamp")));
            if (sameKey(entry, incoming, QStringLiteral("title"), QJsonValue::String)
                && !sameKey(entry, incoming, QStringLiteral("playing"), QJsonValue::Bool)
                && sameKey(entry, incoming, QStringLiteral("timestamp"), QJsonValue::String)
                && oldElapsed.isDouble() && oldStamp) {
                double elapsed = oldElapsed.toDouble();
                if (entry.value(QStringLiteral("playing")).toBool(false))
                    elapsed += double(oldStamp->msecsTo(now)) / 1000.0;
                incoming.insert(QStringLiteral("elapsedTime"), elapsed);
                incoming.insert(QStringLiteral("timestamp"), timestampText(now));
            }
        }
    }
    state.payload = incoming;
    if (id)
        state.saved.insert(*id, incoming);
}

std::optional<NowPlaying> nowPlaying(const MediaPayload &record, const std::optional<QString> &appId,
                                     std::optional<ArtworkCache> &artwork, const QDateTime &now)
{
    std::optional<QByteArray> art;
    const QJsonValue artText = record.value(QStringLiteral("artworkData"));
    if (artText.isString()) {
        const QString text = artText.toString();
        if (!artwork || artwork->base64 != text) {
            const int decodes = artwork ? artwork->decodes + 1 : 1;
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (decoded && ascii)
                artwork = ArtworkCache{text, *decoded, decodes};
            else
                artwork.reset();
        }
        if (artwork)
            art = artwork->data;
    }

    const QJsonValue title = record.value(QStringLiteral("title"));
    if (record.isEmpty() || !title.isString())
        return std::nullopt;

    NowPlaying value;
    value.title = title.toString();
    value.artist = record.value(QStringLiteral("artist")).toString();
    value.artwork = art;
    const QJsonValue duration = record.value(QStringLiteral("duration"));
    if (duration.isDouble())
        value.duration = duration.toDouble();
    value.elapsed = record.value(QStringLiteral("elapsedTime")).toDouble(0);
    value.timestamp = parseTimestamp(record.value(QStringLiteral("timestamp"))).value_or(now);
    value.isPlaying = record.value(QStringLiteral("playing")).toBool(false);
    // Shuffle is offered for every player except the one whose shuffle we cannot toggle
    // through its remote interface.
    value.canShuffle = appId != QStringLiteral("spotify");
    return value;
}

}
