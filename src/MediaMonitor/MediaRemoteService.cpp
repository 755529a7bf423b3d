#include "MediaMonitor/MediaRemoteService.h"

#include "MediaMonitor/AdapterProcess.h"
#include "MediaMonitor/ArtworkFetcher.h"
#include "MediaMonitor/AudioSystem.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

namespace {
const QString kArtwork = QStringLiteral("artworkData");
const QString kArtworkUrl = QStringLiteral("artworkUrl");
const QString kPlaying = QStringLiteral("playing");
}

MediaRemoteService::MediaRemoteService(MediaRemoteServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(m_options.clock)
    , m_artFetcher(new ArtworkFetcher(m_clock, ArtworkFetcher::defaultCap, this, m_options.network))
{
    if (m_options.adapterProgram.isEmpty())
        m_options.adapterProgram = defaultAdapterProgram();
    m_adapter = new AdapterProcess(m_clock, m_options.adapterProgram, m_options.adapterArguments,
                                   m_options.lineCap, this);
    connect(m_adapter, &AdapterProcess::payload, this, &MediaRemoteService::applyPayload);
    connect(m_adapter, &AdapterProcess::started, this, &MediaRemoteService::adapterStarted);
    connect(m_adapter, &AdapterProcess::ended, this, &MediaRemoteService::adapterEnded);
    // The sound server reports the default output, the devices, the microphone and the
    // streams; each report is a pass.
    if (m_options.audio) {
        connect(m_options.audio, &AudioSystem::defaultOutputChanged, this, &MediaRemoteService::reported);
        connect(m_options.audio, &AudioSystem::devicesChanged, this, &MediaRemoteService::reported);
    }
    watchPlayers();
}

MediaRemoteService::~MediaRemoteService() = default;

QString MediaRemoteService::defaultAdapterProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nuvek-media-adapter"));
}

qint64 MediaRemoteService::adapterProcessId() const
{
    return m_adapter->processId();
}

bool MediaRemoteService::adapterAwaitingAnswer() const
{
    return m_adapter->awaitingAnswer();
}

AsyncStream<std::optional<NowPlaying>> MediaRemoteService::nowPlaying()
{
    auto stream = m_nowPlaying.request();
    m_nowPlayingRequested = true;
    m_last.reset();
    // One adapter at a time: a second request does not start another while one runs.
    m_adapter->start();
    passSoon();
    return stream;
}

AsyncStream<AudioRoute> MediaRemoteService::route()
{
    m_routeRequested = true;
    auto stream = m_route.request();
    // The first route comes with the next pass, which is at most 1 s away.
    passSoon();
    return stream;
}

void MediaRemoteService::passSoon()
{
    if (m_passDue)
        return;
    m_passDue = true;
    m_soon = m_clock.after(0, [this] {
        m_passDue = false;
        refresh();
    });
}

void MediaRemoteService::reported()
{
    refresh();
    // Whatever the adapter would report on now should come: see that it still answers.
    m_adapter->check();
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
    // One slot for the adapter: a new cover stops the download of the one before.
    m_artFetcher->fetch(QStringLiteral("adapter"), QUrl(text), [this, text](std::optional<QByteArray> bytes) {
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
    m_ticking = false;
    ++m_ticks;
    if (m_ticks % 5 == 0) {
        if (auto id = usesPlayerScript())
            pollPlayer(*id);
    }
    reported();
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

void MediaRemoteService::refresh()
{
    if (m_routeRequested)
        m_route.send(m_options.audio ? m_options.audio->currentRoute() : AudioRoute{});

    const QJsonValue sourceValue = m_state.payload.value(QStringLiteral("bundleIdentifier"));
    const std::optional<QString> source = sourceValue.isString() ? std::optional(sourceValue.toString()) : std::nullopt;

    if (m_state.payload.value(kPlaying).toBool(false)) {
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
    updateTimer();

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

void MediaRemoteService::updateTimer()
{
    // The passes between reports advance only a followed player that plays: it is polled every
    // 5th second, since its position is not signalled.
    const std::optional<QString> player = usesPlayerScript();
    const bool advancing = player && m_state.saved.value(*player).value(kPlaying).toBool(false);
    if (advancing && !m_ticking) {
        m_ticking = true;
        m_tickTimer = m_clock.after(1.0, [this] { tick(); });
    } else if (!advancing && m_ticking) {
        m_ticking = false;
        m_tickTimer.cancel();
    }
    // While the adapter's application plays, its reports are expected: it is asked now and then
    // whether it still answers.
    m_adapter->setWatched(m_state.payload.value(kPlaying).toBool(false));
}

void MediaRemoteService::send(MediaCommand command)
{
    if (auto id = usesPlayerScript()) {
        sendToPlayer(*id, command);
        return;
    }
    m_adapter->send("send " + QByteArray::number(rawValue(command)));
}

void MediaRemoteService::seek(double position)
{
    const double micros = std::trunc(position * 1e6);
    // Positions outside what a 64-bit microsecond count holds are not positions in any track.
    if (!std::isfinite(micros) || micros < 0 || micros >= 9.2e18)
        return;
    const qint64 us = qint64(micros);
    if (auto id = usesPlayerScript()) {
        seekPlayer(*id, us);
        return;
    }
    m_adapter->send("seek " + QByteArray::number(us));
}

void MediaRemoteService::selectOutput(const QString &deviceId)
{
    if (m_options.audio)
        m_options.audio->setDefaultOutput(deviceId);
    refresh();
}

void MediaRemoteService::selectInput(const QString &deviceId)
{
    if (m_options.audio)
        m_options.audio->setDefaultInput(deviceId);
    refresh();
}
