#include "MediaMonitor/Mpris.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QStringList>

namespace Mpris {

namespace {
QVariant plain(const QVariant &v)
{
    if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        switch (arg.currentType()) {
        case QDBusArgument::MapType: {
            QVariantMap map;
            arg >> map;
            return unpack(map);
        }
        case QDBusArgument::ArrayType: {
            QStringList list;
            arg >> list;
            return list;
        }
        default:
            return v;
        }
    }
    return v;
}

QVariantMap metadata(const QVariantMap &player)
{
    return plain(player.value(QStringLiteral("Metadata"))).toMap();
}
}

QVariantMap unpack(const QVariantMap &properties)
{
    QVariantMap out;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        out.insert(it.key(), plain(it.value()));
    return out;
}

MediaPayload playerFields(const QVariantMap &player, qint64 positionMicros, const QDateTime &at)
{
    MediaPayload payload;
    const QVariantMap meta = metadata(player);
    const QVariant title = meta.value(QStringLiteral("xesam:title"));
    if (title.isValid() && !title.toString().isEmpty())
        payload.insert(QStringLiteral("title"), title.toString());
    const QVariant artist = meta.value(QStringLiteral("xesam:artist"));
    const QString artists = artist.metaType() == QMetaType::fromType<QStringList>()
        ? artist.toStringList().join(QStringLiteral(", "))
        : artist.toString();
    if (!artists.isEmpty())
        payload.insert(QStringLiteral("artist"), artists);
    bool ok = false;
    const qint64 length = meta.value(QStringLiteral("mpris:length")).toLongLong(&ok);
    if (ok && length > 0)
        payload.insert(QStringLiteral("duration"), double(length) / 1e6);
    payload.insert(QStringLiteral("elapsedTime"), double(std::max<qint64>(positionMicros, 0)) / 1e6);
    payload.insert(QStringLiteral("timestamp"), MediaPayloads::timestampText(at));
    payload.insert(QStringLiteral("playing"),
                   player.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing"));
    return payload;
}

QString artUrl(const QVariantMap &player)
{
    return metadata(player).value(QStringLiteral("mpris:artUrl")).toString();
}

QDBusObjectPath trackId(const QVariantMap &player)
{
    const QVariant id = metadata(player).value(QStringLiteral("mpris:trackid"));
    if (id.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return id.value<QDBusObjectPath>();
    const QString text = id.toString();
    return text.startsWith(QLatin1Char('/')) ? QDBusObjectPath(text) : QDBusObjectPath();
}

}
