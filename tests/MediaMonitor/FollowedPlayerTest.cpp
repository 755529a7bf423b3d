// While the adapter reports another application, a player that is producing sound is followed
// directly over its MPRIS interface: polled, controlled, and let go when it quits.

#include "MediaMonitor/AudioSystem.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "Support/ManualClock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonDocument>
#include <QTest>

namespace {
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

class FakeAudio final : public AudioSystem
{
public:
    AudioRoute currentRoute() const override { return {}; }
    QStringList outputApplications() const override { return producing; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
    QStringList producing;
};

// A player on its own bus connection answering the MPRIS calls the service makes.
class FakePlayer final : public QDBusVirtualObject
{
public:
    FakePlayer()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-player")))
    {
        bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this);
        bus.registerService(kName);
    }
    ~FakePlayer() override { quit(); }
    void quit()
    {
        bus.unregisterService(kName);
        bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        calls.append(member);
        if (member == QLatin1String("GetAll")) {
            const QVariantMap metadata{{QStringLiteral("xesam:title"), title},
                                       {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Band")}},
                                       {QStringLiteral("mpris:length"), qint64(200'000'000)},
                                       {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/track/1"))}};
            const QVariantMap props{{QStringLiteral("Metadata"), metadata},
                                    {QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                    {QStringLiteral("Position"), qint64(61'432'000)},
                                    {QStringLiteral("Shuffle"), shuffle}};
            connection.send(message.createReply(QVariant::fromValue(props)));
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

    QDBusConnection bus;
    QStringList calls;
    QString title = QStringLiteral("Song");
    bool shuffle = false;
    qint64 position = -1;
};

MediaPayload json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
}

class FollowedPlayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsAPlayerProducingSound();
};

void FollowedPlayerTest::followsAPlayerProducingSound()
{
    ManualClock clock;
    FakeAudio audio;
    auto player = std::make_unique<FakePlayer>();
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter"),
                                .audio = &audio});
    auto stream = service.nowPlaying();
    std::optional<NowPlaying> shown;
    auto latest = [&] {
        while (auto v = stream.tryNext())
            shown = *v;
        return shown;
    };

    // The adapter reports a paused browser while the player sounds: until the player's first
    // answer the browser is shown, then the player.
    audio.producing = {QStringLiteral("firefox"), QStringLiteral("spotify")};
    service.applyPayload(json(R"({"bundleIdentifier":"firefox","title":"Video","playing":false,"timestamp":"2026-03-02T09:00:00Z"})"));
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("spotify")));
    QCoreApplication::processEvents();
    QCOMPARE(latest()->title, QStringLiteral("Video"));
    QTRY_COMPARE(latest()->title, QStringLiteral("Song"));
    QCOMPARE(shown->artist, QStringLiteral("Band"));
    QCOMPARE(shown->duration, std::optional<double>(200));
    QCOMPARE(shown->elapsed, 61.432);
    QVERIFY(shown->isPlaying);
    QVERIFY(!shown->canShuffle);

    // Commands go to the player, each followed by a poll.
    player->calls.clear();
    service.send(MediaCommand::next);
    QTRY_COMPARE(latest()->title, QStringLiteral("Next Song"));
    QCOMPARE(player->calls, (QStringList{QStringLiteral("Next"), QStringLiteral("GetAll")}));
    service.send(MediaCommand::toggleShuffle);
    QTRY_VERIFY(player->shuffle);
    service.seek(42);
    QTRY_COMPARE(player->position, qint64(42'000'000));

    // Silent but still running: still followed, polled every 5th tick.
    audio.producing.clear();
    player->calls.clear();
    clock.advance(5);
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("spotify")));
    QTRY_COMPARE(player->calls, QStringList{QStringLiteral("GetAll")});

    // It quits: the adapter's browser is shown again.
    player.reset();
    QTRY_VERIFY([&] {
        clock.advance(1);
        return !service.followed();
    }());
    QCoreApplication::processEvents();
    QCOMPARE(latest()->title, QStringLiteral("Video"));

    // The adapter reporting playing wins over any player.
    audio.producing = {QStringLiteral("spotify")};
    service.applyPayload(json(R"({"bundleIdentifier":"firefox","title":"Video","playing":true,"timestamp":"2026-03-02T09:00:00Z"})"));
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("firefox")));
}

QTEST_GUILESS_MAIN(FollowedPlayerTest)
#include "FollowedPlayerTest.moc"
