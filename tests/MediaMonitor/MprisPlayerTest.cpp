// The media side against a real MPRIS player (mpv with its MPRIS plugin, silent output) on the
// private session bus the tests run in, through the real adapter process.

#include "FakeMprisPlayer.h"
#include "MediaMonitor/AdapterProcess.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "ShownValue.h"
#include "Support/ManualClock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <functional>
#include <memory>

namespace {
const QString kPlayerName = QStringLiteral("org.mpris.MediaPlayer2.mpv");

// A silent 8 kHz mono WAV with title and artist in its INFO list.
bool writeWav(const QString &path, const QByteArray &title, const QByteArray &artist, int seconds)
{
    auto u32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    auto u16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    auto chunk = [&](const QByteArray &tag, QByteArray body) {
        if (body.size() % 2)
            body.append('\0');
        return tag + u32(quint32(body.size())) + body;
    };
    const int rate = 8000;
    const QByteArray fmt = u16(1) + u16(1) + u32(rate) + u32(rate) + u16(1) + u16(8);
    const QByteArray info = "INFO" + chunk("INAM", title + '\0') + chunk("IART", artist + '\0');
    const QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("LIST", info)
        + chunk("data", QByteArray(rate * seconds, char(128)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("RIFF" + u32(quint32(body.size())) + body) > 0;
}

// Waits (up to 15 s) until the newest value shown passes `test`.
bool waitShown(ShownValue &latest, const std::function<bool(const NowPlaying &)> &test)
{
    for (int i = 0; i < 150; ++i) {
        if (latest() && test(*latest.last()))
            return true;
        QTest::qWait(100);
    }
    return false;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // A zombie has ended too; only its parent has not collected it yet.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}
}

class MprisPlayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void followsControlsAndRestarts();
    void oneConnectionWithTwoNames();
    void adapterEndsWithItsParent();
    void unresponsiveAdapterRestarted();
    void coverNamedByThePlayer();

private:
    // mpv with the MPRIS plugin loaded `plugins` times, playing two tracks.
    bool startPlayer(int plugins = 1);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_player;
};

void MprisPlayerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty(), "mpv is missing: run scripts/bootstrap.sh");
    QVERIFY2(QFile::exists(QStringLiteral(MPRIS_PLUGIN)), "mpv-mpris is missing: run scripts/bootstrap.sh");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(writeWav(m_dir.filePath(QStringLiteral("one.wav")), "First Song", "Some Artist", 60));
    QVERIFY(writeWav(m_dir.filePath(QStringLiteral("two.wav")), "Second Song", "Other Artist", 60));
}

bool MprisPlayerTest::startPlayer(int plugins)
{
    m_player = std::make_unique<QProcess>();
    m_player->setProgram(QStringLiteral("mpv"));
    QStringList arguments{QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                          QStringLiteral("--no-terminal")};
    for (int i = 0; i < plugins; ++i)
        arguments.append(QStringLiteral("--script=" MPRIS_PLUGIN));
    m_player->setArguments(arguments + QStringList{m_dir.filePath(QStringLiteral("one.wav")),
                                                   m_dir.filePath(QStringLiteral("two.wav"))});
    m_player->setProcessChannelMode(QProcess::ForwardedChannels);
    m_player->start();
    if (!m_player->waitForStarted())
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (int i = 0; i < 100 && !bus->isServiceRegistered(kPlayerName).value(); ++i)
        QTest::qWait(100);
    return bus->isServiceRegistered(kPlayerName).value();
}

void MprisPlayerTest::cleanup()
{
    if (m_player) {
        m_player->terminate();
        m_player->waitForFinished(5000);
        m_player.reset();
    }
}

void MprisPlayerTest::followsControlsAndRestarts()
{
    QVERIFY(startPlayer());

    ManualClock clock;
    auto service = std::make_unique<MediaRemoteService>(
        MediaRemoteServiceOptions{.clock = clock, .adapterProgram = QStringLiteral(MEDIA_ADAPTER)});
    QSignalSpy started(service.get(), &MediaRemoteService::adapterStarted);
    QSignalSpy ended(service.get(), &MediaRemoteService::adapterEnded);
    auto stream = service->nowPlaying();
    QCOMPARE(started.size(), 1);

    ShownValue latest(stream);
    auto wait = [&](const std::function<bool(const NowPlaying &)> &test) { return waitShown(latest, test); };

    QVERIFY(wait([](const NowPlaying &v) { return v.title == QLatin1String("First Song") && v.isPlaying; }));
    QCOMPARE(latest.last()->artist, QStringLiteral("Some Artist"));
    QVERIFY(latest.last()->duration && qAbs(*latest.last()->duration - 60) < 0.5);
    QCOMPARE(service->followed(), std::optional<QString>(QStringLiteral("mpv")));

    service->send(MediaCommand::togglePlayPause);
    QVERIFY(wait([](const NowPlaying &v) { return !v.isPlaying; }));

    service->send(MediaCommand::next);
    QVERIFY(wait([](const NowPlaying &v) { return v.title == QLatin1String("Second Song"); }));
    QCOMPARE(latest.last()->artist, QStringLiteral("Other Artist"));

    service->seek(20);
    QVERIFY(wait([&](const NowPlaying &v) { return qAbs(v.position(clock.now()) - 20) < 0.5 && !v.isPlaying; }));

    // The adapter dies: nothing is started until 2 s have passed on the clock, then a new one
    // runs and follows the player again.
    const qint64 firstPid = service->adapterProcessId();
    QVERIFY(firstPid > 0);
    ::kill(pid_t(firstPid), SIGKILL);
    QVERIFY(ended.wait(5000));
    QCOMPARE(service->adapterProcessId(), 0);
    clock.advance(1.9);
    QCOMPARE(started.size(), 1);
    clock.advance(0.1);
    QCOMPARE(started.size(), 2);
    const qint64 secondPid = service->adapterProcessId();
    QVERIFY(secondPid > 0 && secondPid != firstPid);

    service->send(MediaCommand::togglePlayPause);
    QVERIFY(wait([](const NowPlaying &v) { return v.isPlaying && v.title == QLatin1String("Second Song"); }));

    // The service leaves no adapter behind.
    service.reset();
    QVERIFY(processGone(secondPid));
}

void MprisPlayerTest::oneConnectionWithTwoNames()
{
    // The plugin loaded twice (a copy in the system's scripts folder and the user's own) owns a
    // second name, "….mpv.instance<pid>", on the same connection: it is one player, and what it
    // does shows whichever name its signals come under.
    QVERIFY(startPlayer(2));
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    auto names = [&] { return bus->registeredServiceNames().value().filter(kPlayerName); };
    QTRY_COMPARE(names().size(), 2);
    QCOMPARE(bus->serviceOwner(names()[0]).value(), bus->serviceOwner(names()[1]).value());
    // Playing before the adapter asks, as when the application starts during a song.
    QDBusMessage status = QDBusMessage::createMethodCall(kPlayerName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    status << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QTRY_COMPARE(
        QDBusConnection::sessionBus().call(status).arguments().value(0).value<QDBusVariant>().variant().toString(),
        QStringLiteral("Playing"));

    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral(MEDIA_ADAPTER)});
    auto stream = service.nowPlaying();
    ShownValue latest(stream);
    auto whole = [](const NowPlaying &v) { return v.duration && qAbs(*v.duration - 60) < 0.5; };
    QVERIFY(waitShown(latest, [&](const NowPlaying &v) {
        return v.title == QLatin1String("First Song") && v.isPlaying && whole(v);
    }));

    service.send(MediaCommand::togglePlayPause);
    QVERIFY(waitShown(latest, [](const NowPlaying &v) { return !v.isPlaying; }));
    QVERIFY(whole(*latest.last()));
    const double at = latest.last()->position(clock.now());
    QVERIFY2(at >= 0 && at < 30, qPrintable(QString::number(at)));
    service.send(MediaCommand::togglePlayPause);
    QVERIFY(waitShown(latest, [&](const NowPlaying &v) { return v.isPlaying && whole(v); }));
}

void MprisPlayerTest::adapterEndsWithItsParent()
{
    // A shell starts the adapter with input that stays open (ours), prints its pid and ends a
    // moment later; the adapter must end with it.
    QProcess shell;
    shell.setProgram(QStringLiteral("sh"));
    shell.setArguments({QStringLiteral("-c"), QStringLiteral("exec 3<&0; \"$0\" stream <&3 & echo $!; exec sleep 1"),
                        QStringLiteral(MEDIA_ADAPTER)});
    shell.start();
    QVERIFY(shell.waitForReadyRead(5000));
    bool ok = false;
    const qint64 pid = shell.readLine().trimmed().toLongLong(&ok);
    QVERIFY(ok && pid > 0);
    QVERIFY(!processGone(pid));
    QVERIFY(shell.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 5000);
}

void MprisPlayerTest::unresponsiveAdapterRestarted()
{
    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral(MEDIA_ADAPTER)});
    QSignalSpy started(&service, &MediaRemoteService::adapterStarted);
    QSignalSpy ended(&service, &MediaRemoteService::adapterEnded);
    auto stream = service.nowPlaying();
    const qint64 pid = service.adapterProcessId();
    QVERIFY(pid > 0);

    // A command asks the adapter for a sign of life too; a working one answers, and stays.
    service.send(MediaCommand::togglePlayPause);
    QVERIFY(service.adapterAwaitingAnswer());
    QTRY_VERIFY(!service.adapterAwaitingAnswer());
    clock.advance(AdapterProcess::answerTimeout);
    QCOMPARE(ended.size(), 0);

    // A stopped one does not answer: 5 s later it is killed, and 2 s after its end another one
    // runs.
    ::kill(pid_t(pid), SIGSTOP);
    service.send(MediaCommand::next);
    QVERIFY(service.adapterAwaitingAnswer());
    clock.advance(AdapterProcess::answerTimeout - 0.1);
    QCOMPARE(ended.size(), 0);
    clock.advance(0.1);
    QVERIFY(ended.wait(5000));
    QVERIFY(processGone(pid));
    clock.advance(AdapterProcess::restartDelay);
    QCOMPARE(started.size(), 2);
    QVERIFY(service.adapterProcessId() > 0 && service.adapterProcessId() != pid);
    QVERIFY(!service.adapterAwaitingAnswer());
}

void MprisPlayerTest::coverNamedByThePlayer()
{
    // The adapter names the cover a player gives; the service reads it and shows it.
    QFile cover(m_dir.filePath(QStringLiteral("cover.png")));
    QVERIFY(cover.open(QIODevice::WriteOnly) && cover.write("cover bytes") > 0);
    cover.close();
    FakeMprisPlayer player(QStringLiteral("coverplayer"));
    player.artUrl = QUrl::fromLocalFile(cover.fileName()).toString();

    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral(MEDIA_ADAPTER)});
    auto stream = service.nowPlaying();
    ShownValue shown(stream);
    QTRY_VERIFY_WITH_TIMEOUT(shown() && shown.last()->artwork == QByteArray("cover bytes"), 15000);
    QCOMPARE(shown.last()->title, QStringLiteral("Song"));
    QCOMPARE(shown.last()->artist, QStringLiteral("Band"));
    QCOMPARE(shown.last()->duration, std::optional<double>(200));
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("coverplayer")));
}

QTEST_GUILESS_MAIN(MprisPlayerTest)
#include "MprisPlayerTest.moc"
