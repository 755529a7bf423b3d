// The players the media service follows directly over their MPRIS interface, while the adapter
// reports another application and they produce sound.
#include "MediaMonitor/ArtworkFetcher.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "MediaMonitor/Mpris.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
const QString kTitle = QStringLiteral("title");
const QString kArtwork = QStringLiteral("artworkData");
}

const QSet<QString> &MediaRemoteService::scriptablePlayers()
{
    static const QSet<QString> players{QStringLiteral("spotify")};
    return players;
}

void MediaRemoteService::watchPlayers()
{
    // Which followed players run is kept from the bus's owner changes, so a pass never waits on
    // the bus; a player coming or going is a pass.
    auto *watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(m_options.bus);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const QString &id : scriptablePlayers())
        watcher->addWatchedService(Mpris::namePrefix + id);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) {
                const QString id = name.mid(Mpris::namePrefix.size());
                if (owner.isEmpty())
                    m_playerOwners.remove(id);
                else
                    m_playerOwners.insert(id, owner);
                reported();
            });
    QDBusConnectionInterface *bus = m_options.bus.interface();
    for (const QString &id : scriptablePlayers()) {
        const QString name = Mpris::namePrefix + id;
        // Their changes, so a followed player is polled when it changes rather than on a timer.
        m_options.bus.connect(name, Mpris::objectPath, Mpris::propertiesInterface, QStringLiteral("PropertiesChanged"),
                              this, SLOT(onPlayerSignal(QDBusMessage)));
        m_options.bus.connect(name, Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"), this,
                              SLOT(onPlayerSignal(QDBusMessage)));
        if (bus) {
            const QString owner = bus->serviceOwner(name).value();
            if (!owner.isEmpty())
                m_playerOwners.insert(id, owner);
        }
    }
}

void MediaRemoteService::onPlayerSignal(const QDBusMessage &message)
{
    if (message.member() == QLatin1String("PropertiesChanged")
        && message.arguments().value(0).toString() != Mpris::playerInterface)
        return;
    const QString id = m_playerOwners.key(message.service());
    if (!id.isEmpty() && usesPlayerScript() == id)
        pollPlayer(id);
}

bool MediaRemoteService::isPlayerRunning(const QString &id) const
{
    return m_playerOwners.contains(id);
}

void MediaRemoteService::sendToPlayer(const QString &id, MediaCommand command)
{
    switch (command) {
    case MediaCommand::togglePlayPause: playerCall(id, QStringLiteral("PlayPause"), {}); break;
    case MediaCommand::next: playerCall(id, QStringLiteral("Next"), {}); break;
    case MediaCommand::previous: playerCall(id, QStringLiteral("Previous"), {}); break;
    case MediaCommand::toggleShuffle: {
        const bool shuffle = m_state.saved.value(id).value(QStringLiteral("shuffle")).toBool(false);
        QDBusMessage set = QDBusMessage::createMethodCall(Mpris::namePrefix + id, Mpris::objectPath,
                                                          Mpris::propertiesInterface, QStringLiteral("Set"));
        set << Mpris::playerInterface << QStringLiteral("Shuffle") << QVariant::fromValue(QDBusVariant(!shuffle));
        auto *watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(set, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id] {
            watcher->deleteLater();
            pollPlayer(id);
        });
        break;
    }
    }
}

void MediaRemoteService::seekPlayer(const QString &id, qint64 micros)
{
    const QString track = m_state.saved.value(id).value(QStringLiteral("trackId")).toString();
    if (!track.isEmpty())
        playerCall(id, QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(track)), QVariant::fromValue(micros)});
}

void MediaRemoteService::playerCall(const QString &id, const QString &method, const QVariantList &args)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(Mpris::namePrefix + id, Mpris::objectPath,
                                                      Mpris::playerInterface, method);
    msg.setArguments(args);
    auto *watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(msg, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        pollPlayer(id);
    });
}

void MediaRemoteService::pollPlayer(const QString &id)
{
    if (!scriptablePlayers().contains(id))
        return;
    QDBusMessage msg = QDBusMessage::createMethodCall(Mpris::namePrefix + id, Mpris::objectPath,
                                                      Mpris::propertiesInterface, QStringLiteral("GetAll"));
    msg << Mpris::playerInterface;
    auto *watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(msg, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *watcher;
        if (reply.isError())
            return;
        const QVariantMap props = Mpris::unpack(reply.value());
        applyPlayerReply(id, props, props.value(QStringLiteral("Position")).toLongLong());
    });
}

void MediaRemoteService::applyPlayerReply(const QString &id, const QVariantMap &properties, qint64 position)
{
    const MediaPayload fields = Mpris::playerFields(properties, position, m_clock.now());
    if (!fields.contains(kTitle))
        return; // a player with no track tells nothing to show
    MediaPayload entry = m_state.saved.value(id);
    const QString title = fields.value(kTitle).toString();
    if (entry.value(kTitle) != QJsonValue(title)) {
        entry.remove(kArtwork);
        const QUrl art(Mpris::artUrl(properties));
        if (ArtworkFetcher::isAllowed(art)) {
            m_artFetcher->fetch(QStringLiteral("player ") + id, art, [this, id, title](std::optional<QByteArray> bytes) {
                auto it = m_state.saved.find(id);
                if (!bytes || it == m_state.saved.end() || it->value(kTitle) != QJsonValue(title))
                    return; // the track changed meanwhile
                it->insert(kArtwork, QString::fromLatin1(bytes->toBase64()));
                refresh();
            });
        }
    }
    entry.remove(QStringLiteral("duration"));
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        entry.insert(it.key(), it.value());
    entry.insert(QStringLiteral("shuffle"), properties.value(QStringLiteral("Shuffle")).toBool());
    entry.insert(QStringLiteral("trackId"), Mpris::trackId(properties).path());
    m_state.saved.insert(id, entry);
    refresh();
}
