// While the adapter reports another application, a player that is producing sound is followed
// directly over its MPRIS interface: polled, controlled, and let go when it quits.

#include "FakeMprisPlayer.h"
#include "MediaMonitor/AudioSystem.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "ShownValue.h"
#include "Support/ManualClock.h"

#include <QJsonDocument>
#include <QTest>

namespace {

class FakeAudio final : public AudioSystem
{
public:
    AudioRoute currentRoute() const override { return {}; }
    QStringList outputApplications() const override { return producing; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
    QStringList producing;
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
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("spotify"));
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter"),
                                .audio = &audio});
    auto stream = service.nowPlaying();
    ShownValue latest(stream);

    // The adapter reports a paused browser while the player sounds: until the player's first
    // answer the browser is shown, then the player.
    audio.producing = {QStringLiteral("firefox"), QStringLiteral("spotify")};
    service.applyPayload(json(R"({"bundleIdentifier":"firefox","title":"Video","playing":false,"timestamp":"2026-03-02T09:00:00Z"})"));
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("spotify")));
    QCoreApplication::processEvents();
    QCOMPARE(latest()->title, QStringLiteral("Video"));
    QTRY_COMPARE(latest()->title, QStringLiteral("Song"));
    QCOMPARE(latest.last()->artist, QStringLiteral("Band"));
    QCOMPARE(latest.last()->duration, std::optional<double>(200));
    QCOMPARE(latest.last()->elapsed, 61.432);
    QVERIFY(latest.last()->isPlaying);
    QVERIFY(!latest.last()->canShuffle);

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
