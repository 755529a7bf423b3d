#pragma once

#include "Domain/MediaService.h"
#include "MediaMonitor/AdapterLineReader.h"
#include "MediaMonitor/MediaPayload.h"
#include "Platform/Clock.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class AdapterProcess;
class ArtworkFetcher;
class HttpTransport;
class AudioSystem;
class QDBusMessage;

struct MediaRemoteServiceOptions
{
    Clock &clock;
    // The adapter program; empty means nuvek-media-adapter beside the running executable.
    QString adapterProgram;
    QStringList adapterArguments = {QStringLiteral("stream"), QStringLiteral("--no-diff"),
                                    QStringLiteral("--debounce=100")};
    // Where followed players are called (the session bus in the application).
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Audio devices and the applications producing sound; none gives an empty route.
    AudioSystem *audio = nullptr;
    // Where covers are downloaded; none: a transport of the service's own, made on the first
    // download (ArtworkFetcher).
    HttpTransport *network = nullptr;
    qsizetype lineCap = AdapterLineReader::defaultCap;
};

// The one MediaService of the application. What plays comes from the media adapter process
// (which follows the MPRIS players) and, while it reports another application, from direct MPRIS
// polls of a followed player; the audio route comes from the AudioSystem. The adapter starts with
// the first nowPlaying() request, is restarted 2 s after every exit (and killed when it stops
// answering) and is stopped with the service.
//
// Every source reports its changes (the adapter's lines, the followed player's signals, the
// sound server, the bus's owner changes), and each report runs a pass at once. The once-a-second
// pass runs only while it has something to advance: a followed player that plays, polled every
// 5th second. Idle, the service holds no timer. Main thread only.
class MediaRemoteService final : public QObject, public MediaService
{
    Q_OBJECT
public:
    explicit MediaRemoteService(MediaRemoteServiceOptions options, QObject *parent = nullptr);
    ~MediaRemoteService() override;

    AsyncStream<std::optional<NowPlaying>> nowPlaying() override;
    AsyncStream<AudioRoute> route() override;
    void send(MediaCommand command) override;
    void seek(double position) override;
    void selectOutput(const QString &deviceId) override;
    void selectInput(const QString &deviceId) override;

    // The players whose MPRIS interface we call directly when the adapter reports another
    // application while they produce sound (by desktop entry).
    static const QSet<QString> &scriptablePlayers();
    static QString defaultAdapterProgram();

    // For tests: the adapter's process id (0 when none runs), whether it was asked for a sign of
    // life and has not answered yet, and one payload applied as if the adapter had printed it.
    qint64 adapterProcessId() const;
    bool adapterAwaitingAnswer() const;
    void applyPayload(MediaPayload payload);
    const MediaPayloads::AdapterState &adapterState() const { return m_state; }
    std::optional<QString> followed() const { return m_shown; }

Q_SIGNALS:
    // The adapter process started (pid) or ended.
    void adapterStarted(qint64 pid);
    void adapterEnded();

private Q_SLOTS:
    void onPlayerSignal(const QDBusMessage &message);

private:
    void watchPlayers();
    void passSoon();
    void reported();
    void tick();
    void refresh();
    void updateTimer();
    std::optional<QString> usesPlayerScript() const;
    bool isPlayerRunning(const QString &id) const;
    void pollPlayer(const QString &id);
    void sendToPlayer(const QString &id, MediaCommand command);
    void seekPlayer(const QString &id, qint64 micros);
    void playerCall(const QString &id, const QString &method, const QVariantList &args);
    void applyPlayerReply(const QString &id, const QVariantMap &properties, qint64 position);
    void attachArtwork(MediaPayload &payload);

    MediaRemoteServiceOptions m_options;
    Clock &m_clock;
    AdapterProcess *m_adapter;
    ClockTimer m_tickTimer;
    bool m_ticking = false;
    ClockTimer m_soon;
    bool m_passDue = false;
    LatestStream<std::optional<NowPlaying>> m_nowPlaying;
    LatestStream<AudioRoute> m_route;
    bool m_routeRequested = false;
    bool m_nowPlayingRequested = false;
    MediaPayloads::AdapterState m_state;
    std::optional<QString> m_shown;
    quint64 m_ticks = 0;
    std::optional<MediaPayloads::ArtworkCache> m_artwork;
    std::optional<std::optional<NowPlaying>> m_last;
    ArtworkFetcher *m_artFetcher;
    // The cover named by the adapter's latest "artworkUrl", once read (base64).
    QString m_adapterArtUrl;
    QString m_adapterArtBase64;
    // Running followed players: identifier to the bus connection that owns its MPRIS name.
    QHash<QString, QString> m_playerOwners;
};
