#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

// An MPRIS player on a bus connection of its own ("org.mpris.MediaPlayer2.<id>"), answering the
// calls the media service and the adapter make, and recording them.
class FakeMprisPlayer final : public QDBusVirtualObject
{
public:
    explicit FakeMprisPlayer(const QString &id)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-player-") + id))
        , m_name(QStringLiteral("org.mpris.MediaPlayer2.") + id)
    {
        bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this);
        bus.registerService(m_name);
    }
    ~FakeMprisPlayer() override { quit(); }
    void quit()
    {
        bus.unregisterService(m_name);
        bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        calls.append(member);
        if (member == QLatin1String("GetAll")) {
            const QVariantMap props{{QStringLiteral("Metadata"), metadata()},
                                    {QStringLiteral("PlaybackStatus"), status},
                                    {QStringLiteral("Position"), position},
                                    {QStringLiteral("Shuffle"), shuffle}};
            connection.send(message.createReply(QVariant::fromValue(props)));
            return true;
        }
        if (member == QLatin1String("Get")) {
            const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusVariant(position)));
            if (positionDelay == 0)
                connection.send(reply);
            else if (positionDelay > 0)
                QTimer::singleShot(positionDelay, this, [connection, reply] { connection.send(reply); });
            return true;
        }
        if (member == QLatin1String("Set")) {
            shuffle = message.arguments().value(2).value<QDBusVariant>().variant().toBool();
        } else if (member == QLatin1String("SetPosition")) {
            position = message.arguments().value(1).toLongLong();
        } else if (member == QLatin1String("Next")) {
            title = QStringLiteral("Next Song");
        }
        connection.send(message.createReply());
        return true;
    }

    // Tells its listeners that the playback status changed, as players do.
    void setStatus(const QString &value)
    {
        status = value;
        announce(QStringLiteral("PlaybackStatus"), value);
    }
    void setShuffle(bool value)
    {
        shuffle = value;
        announce(QStringLiteral("Shuffle"), value);
    }
    void setTitle(const QString &value)
    {
        title = value;
        announce(QStringLiteral("Metadata"), metadata());
    }
    // Jumps to `micros` and says so, as players do after a seek.
    void seek(qint64 micros)
    {
        position = micros;
        QDBusMessage seeked = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                         QStringLiteral("Seeked"));
        seeked << micros;
        bus.send(seeked);
    }
    // Tells its listeners that a property of the Player interface now has `value` (one it does
    // not keep, such as "Volume", is only announced).
    void announce(const QString &property, const QVariant &value)
    {
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.mpris.MediaPlayer2.Player") << QVariantMap{{property, value}} << QStringList();
        bus.send(changed);
    }

    QDBusConnection bus;
    QStringList calls;
    QString status = QStringLiteral("Playing");
    QString title = QStringLiteral("Song");
    QString artUrl;
    bool shuffle = false;
    qint64 position = 61'432'000;
    // Milliseconds before the position ("Get") is answered; negative: it never is.
    int positionDelay = 0;

private:
    QVariantMap metadata() const
    {
        QVariantMap out{{QStringLiteral("xesam:title"), title},
                        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Band")}},
                        {QStringLiteral("mpris:length"), qint64(200'000'000)},
                        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/track/1"))}};
        if (!artUrl.isEmpty())
            out.insert(QStringLiteral("mpris:artUrl"), artUrl);
        return out;
    }

    QString m_name;
};
