#include "MediaMonitor/MediaRemoteService.h"

#include "MediaMonitor/ArtworkFetcher.h"
#include "MediaMonitor/AudioSystem.h"
#include "MediaMonitor/Mpris.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcMedia, "app.nuvek.media")

namespace {
const QString kTitle = QStringLiteral("title");
const QString kArtwork = QStringLiteral("artworkData");
const QString kArtworkUrl = QStringLiteral("artworkUrl");
}

MediaRemoteService::MediaRemoteService(MediaRemoteServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(m_options.clock)
    , m_artFetcher(new ArtworkFetcher(ArtworkFetcher::defaultCap, this))
{
    if (m_options.adapterProgram.isEmpty())
        m_options.adapterProgram = defaultAdapterProgram();
    if (m_options.audio)
        connect(m_options.audio, &AudioSystem::defaultOutputChanged, this, &MediaRemoteService::refresh);

    // Which followed players run is kept from the bus's owner changes, so the once-a-second pass
    // never waits on the bus.
    auto *watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(m_options.bus);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const QString &id : scriptablePlayers())
        watcher->addWatchedService(Mpris::namePrefix + id);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) {
                const QString id = name.mid(Mpris::namePrefix.size());
                if (owner.isEmpty())
                    m_runningPlayers.remove(id);
                else
                    m_runningPlayers.insert(id);
            });
    if (QDBusConnectionInterface *bus = m_options.bus.interface()) {
        for (const QString &id : scriptablePlayers()) {
            if (bus->isServiceRegistered(Mpris::namePrefix + id).value())
                m_runningPlayers.insert(id);
        }
    }
    m_tickTimer = m_clock.after(1.0, [this] { tick(); });
}

MediaRemoteService::~MediaRemoteService()
{
    m_stopping = true;
    m_restart.cancel();
    if (QProcess *p = m_adapter.data()) {
        p->disconnect(this);
        // The adapter ends by itself at the end of its input; the signal is for a stuck one.
        p->closeWriteChannel();
        p->terminate();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        delete p;
    }
}

const QSet<QString> &MediaRemoteService::scriptablePlayers()
{
    static const QSet<QString> players{QStringLiteral("spotify")};
    return players;
}

QString MediaRemoteService::defaultAdapterProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nuvek-media-adapter"));
}

qint64 MediaRemoteService::adapterProcessId() const
{
    return m_adapter && m_adapter->state() == QProcess::Running ? m_adapter->processId() : 0;
}

AsyncStream<std::optional<NowPlaying>> MediaRemoteService::nowPlaying()
{
    auto stream = m_nowPlaying.request();
    m_nowPlayingRequested = true;
    m_last.reset();
    // One adapter at a time: a second request does not start another while one runs.
    if (!m_adapter || m_adapter->state() == QProcess::NotRunning)
        startAdapter();
    return stream;
}

AsyncStream<AudioRoute> MediaRemoteService::route()
{
    m_routeRequested = true;
    return m_route.request();
}

void MediaRemoteService::startAdapter()
{
    if (m_stopping)
        return;
    if (m_adapter)
        m_adapter->deleteLater();
    auto *process = new QProcess(this);
    m_adapter = process;
    m_reader = std::make_unique<AdapterLineReader>(m_options.lineCap);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setProgram(m_options.adapterProgram);
    process->setArguments(m_options.adapterArguments);

    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process != m_adapter)
            return;
        const QByteArray bytes = process->readAllStandardOutput();
        for (const QByteArray &line : m_reader->feed(bytes)) {
            if (auto payload = AdapterLineReader::payloadOf(line))
                applyPayload(*payload);
        }
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != m_adapter || m_stopping)
            return;
        Q_EMIT adapterEnded();
        m_restart = m_clock.after(2.0, [this] { startAdapter(); });
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process != m_adapter || error != QProcess::FailedToStart)
            return;
        // Nothing to restart: the program is missing or not runnable. A later nowPlaying()
        // request tries again.
        qCWarning(lcMedia) << "media adapter could not start:" << process->errorString();
    });
    process->start(QIODevice::ReadWrite);
    if (process->waitForStarted(5000))
        Q_EMIT adapterStarted(process->processId());
}

void MediaRemoteService::writeCommand(const QByteArray &line)
{
    if (m_adapter && m_adapter->state() == QProcess::Running)
        m_adapter->write(line + '\n');
}

void MediaRemoteService::applyPayload(MediaPayload payload)
{
    attachArtwork(payload);
    MediaPayloads::apply(m_state, payload, m_clock.now());
    refresh();
}

void MediaRemoteService::attachArtwork(MediaPayload &payload)
{
    // The adapter names its cover by URL; the cover is read here (off this thread for files),
    // and each payload naming it carries it as if the adapter had sent it.
    const QJsonValue url = payload.value(kArtworkUrl);
    if (!url.isString() || payload.value(kArtwork).isString())
        return;
    const QString text = url.toString();
    if (text == m_adapterArtUrl) {
        if (!m_adapterArtBase64.isEmpty())
            payload.insert(kArtwork, m_adapterArtBase64);
        return;
    }
    m_adapterArtUrl = text;
    m_adapterArtBase64.clear();
    m_artFetcher->fetch(QUrl(text), [this, text](std::optional<QByteArray> bytes) {
        if (text != m_adapterArtUrl || !bytes)
            return; // another cover was named meanwhile
        m_adapterArtBase64 = QString::fromLatin1(bytes->toBase64());
        auto add = [&](MediaPayload &p) {
            if (p.value(kArtworkUrl) == QJsonValue(text) && !p.contains(kArtwork))
                p.insert(kArtwork, m_adapterArtBase64);
        };
        add(m_state.payload);
        for (MediaPayload &entry : m_state.saved)
            add(entry);
        refresh();
    });
}

void MediaRemoteService::tick()
{
    m_tickTimer = m_clock.after(1.0, [this] { tick(); });
    ++m_ticks;
    if (m_ticks % 5 == 0) {
        if (auto id = usesPlayerScript())
            pollPlayer(*id);
    }
    refresh();
}

std::optional<QString> MediaRemoteService::usesPlayerScript() const
{
    if (!m_shown)
        return std::nullopt;
    const QJsonValue source = m_state.payload.value(QStringLiteral("bundleIdentifier"));
    if (source.isString() && source.toString() == *m_shown)
        return std::nullopt;
    return m_shown;
}

bool MediaRemoteService::isPlayerRunning(const QString &id) const
{
    return m_runningPlayers.contains(id);
}

void MediaRemoteService::refresh()
{
    if (m_routeRequested)
        m_route.send(m_options.audio ? m_options.audio->currentRoute() : AudioRoute{});

    const QJsonValue sourceValue = m_state.payload.value(QStringLiteral("bundleIdentifier"));
    const std::optional<QString> source = sourceValue.isString() ? std::optional(sourceValue.toString()) : std::nullopt;

    if (m_state.payload.value(QStringLiteral("playing")).toBool(false)) {
        m_shown = source;
    } else {
        bool found = false;
        const QStringList producing = m_options.audio ? m_options.audio->outputApplications() : QStringList();
        for (const QString &id : producing) {
            if (source && *source == id)
                continue;
            if (scriptablePlayers().contains(id)) {
                found = true;
                if (m_shown != id) {
                    m_shown = id;
                    pollPlayer(id);
                }
                break;
            }
        }
        if (!found && m_shown && m_shown != source) {
            if (!scriptablePlayers().contains(*m_shown) || !isPlayerRunning(*m_shown))
                m_shown.reset();
        }
    }

    const MediaPayload *record = &m_state.payload;
    if (m_shown && m_shown != source) {
        auto it = m_state.saved.constFind(*m_shown);
        if (it != m_state.saved.constEnd())
            record = &*it;
    }
    const std::optional<QString> appId = m_shown ? m_shown : source;
    std::optional<NowPlaying> value = MediaPayloads::nowPlaying(*record, appId, m_artwork, m_clock.now());

    if (m_last && *m_last == value)
        return;
    m_last = value;
    if (m_nowPlayingRequested)
        m_nowPlaying.send(value);
}

void MediaRemoteService::send(MediaCommand command)
{
    if (auto id = usesPlayerScript()) {
        switch (command) {
        case MediaCommand::togglePlayPause: playerCall(*id, QStringLiteral("PlayPause"), {}); break;
        case MediaCommand::next: playerCall(*id, QStringLiteral("Next"), {}); break;
        case MediaCommand::previous: playerCall(*id, QStringLiteral("Previous"), {}); break;
        case MediaCommand::toggleShuffle: {
            const bool shuffle = m_state.saved.value(*id).value(QStringLiteral("shuffle")).toBool(false);
            QDBusMessage set = QDBusMessage::createMethodCall(Mpris::namePrefix + *id, Mpris::objectPath,
                                                              Mpris::propertiesInterface, QStringLiteral("Set"));
            set << Mpris::playerInterface << QStringLiteral("Shuffle") << QVariant::fromValue(QDBusVariant(!shuffle));
            auto *watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(set, 5000), this);
            const QString player = *id;
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, player] {
                watcher->deleteLater();
                pollPlayer(player);
            });
            break;
        }
        }
        return;
    }
    writeCommand("send " + QByteArray::number(rawValue(command)));
}

void MediaRemoteService::seek(double position)
{
    const double micros = std::trunc(position * 1e6);
    // Positions outside what a 64-bit microsecond count holds are not positions in any track.
    if (!std::isfinite(micros) || micros < 0 || micros >= 9.2e18)
        return;
    const qint64 us = qint64(micros);
    if (auto id = usesPlayerScript()) {
        const QString track = m_state.saved.value(*id).value(QStringLiteral("trackId")).toString();
        if (!track.isEmpty())
            playerCall(*id, QStringLiteral("SetPosition"),
                       {QVariant::fromValue(QDBusObjectPath(track)), QVariant::fromValue(us)});
        return;
    }
    writeCommand("seek " + QByteArray::number(us));
}

void MediaRemoteService::selectOutput(const QString &deviceName)
{
    if (m_options.audio)
        m_options.audio->setDefaultOutput(deviceName);
    refresh();
}

void MediaRemoteService::selectInput(const QString &deviceName)
{
    if (m_options.audio)
        m_options.audio->setDefaultInput(deviceName);
    refresh();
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
            m_artFetcher->fetch(art, [this, id, title](std::optional<QByteArray> bytes) {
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
