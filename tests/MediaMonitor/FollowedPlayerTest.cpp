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
    AudioRoute currentRoute() const override { return route; }
    QStringList outputApplications() const override { return producing; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
    QStringList producing;
    AudioRoute route;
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
    void passesRunOnReports();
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
    player->calls.clear();
    service.send(MediaCommand::toggleShuffle);
    QTRY_VERIFY(player->shuffle);
    service.seek(42);
    QTRY_COMPARE(player->position, qint64(42'000'000));
    // Both polls are in before the next step counts calls (they may come in either order).
    QTRY_COMPARE(player->calls.count(QStringLiteral("GetAll")), 2);
    QStringList commands = player->calls;
    commands.sort();
    QCOMPARE(commands, (QStringList{QStringLiteral("GetAll"), QStringLiteral("GetAll"), QStringLiteral("Set"),
                                    QStringLiteral("SetPosition")}));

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

void FollowedPlayerTest::passesRunOnReports()
{
    ManualClock clock;
    FakeAudio audio;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter"),
                                .audio = &audio});
    auto stream = service.nowPlaying();
    auto routes = service.route();
    ShownValue latest(stream);

    // The first pass comes at once; after it, nothing to advance: no timer at all.
    clock.advance(0);
    QCoreApplication::processEvents();
    QVERIFY(routes.tryNext());
    QCOMPARE(clock.pending(), 0);

    // The sound server's report is a pass of its own, with the route it brings.
    audio.route.output = QStringLiteral("Speakers");
    Q_EMIT audio.devicesChanged();
    QCoreApplication::processEvents();
    QCOMPARE(routes.tryNext()->output, std::optional<QString>(QStringLiteral("Speakers")));

    // A followed player that plays is polled every 5th second: the one timer there is.
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("spotify"));
    audio.producing = {QStringLiteral("spotify")};
    Q_EMIT audio.devicesChanged();
    QTRY_VERIFY(latest() && latest.last()->isPlaying);
    QCOMPARE(clock.pending(), 1);

    // It pauses and says so: polled on its signal, and the timer stops. It resumes: polled
    // again, and the timer runs again.
    audio.producing.clear();
    player->setStatus(QStringLiteral("Paused"));
    QTRY_VERIFY(!latest()->isPlaying);
    QCOMPARE(clock.pending(), 0);
    player->setStatus(QStringLiteral("Playing"));
    QTRY_VERIFY(latest()->isPlaying);
    QCOMPARE(clock.pending(), 1);
}

QTEST_GUILESS_MAIN(FollowedPlayerTest)
#include "FollowedPlayerTest.moc"
