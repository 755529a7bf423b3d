// The real adapter program among fake players on a bus of the test's own: which player it reports
// when a player answers late or never, how soon it reports a slow player while others change, and
// how it and its watchdog fare among many names whose owner never answers.

#include "FakeMprisPlayer.h"
#include "MediaMonitor/AdapterProcess.h"
#include "MediaMonitor/adapter/MprisBus.h"
#include "Support/ManualClock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QStringList kArguments{QStringLiteral("stream"), QStringLiteral("--no-diff"), QStringLiteral("--debounce=100")};
// How long the adapter waits for a player's answer.
constexpr int kCallLimitMs = int(MprisBus::callTimeoutMicros / 1000);

QString titleOf(const QList<QVariant> &emitted)
{
    return emitted.at(0).value<MediaPayload>().value(QStringLiteral("title")).toString();
}

// The positions (seconds) the adapter printed for the player with `title`, in order.
QList<double> elapsedOf(const QSignalSpy &payloads, const QString &title)
{
    QList<double> out;
    for (const QList<QVariant> &emitted : payloads) {
        const MediaPayload payload = emitted.at(0).value<MediaPayload>();
        if (payload.value(QStringLiteral("title")).toString() == title)
            out.append(payload.value(QStringLiteral("elapsedTime")).toDouble(-1));
    }
    return out;
}

// The titles of the payloads the adapter printed, in order.
QStringList titles(const QSignalSpy &payloads)
{
    QStringList out;
    for (const QList<QVariant> &emitted : payloads)
        out.append(titleOf(emitted));
    return out;
}
}

class AdapterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lateAnswerKeepsTheLaterPlayer_data();
    void lateAnswerKeepsTheLaterPlayer();
    void slowPlayerShownWhileOthersChange_data();
    void slowPlayerShownWhileOthersChange();
    void silentPlayerShownWhereItsSeekLeftIt();
    void answerFromBeforeASeekIsDropped();
    void answersAmongManySilentNames();
    void watchdogBacksOffUntilAnAnswer();
};

void AdapterTest::lateAnswerKeepsTheLaterPlayer_data()
{
    QTest::addColumn<int>("delay");
    QTest::newRow("late") << 1000;
    QTest::newRow("never") << -1;
}

void AdapterTest::lateAnswerKeepsTheLaterPlayer()
{
    QFETCH(int, delay);
    FakeMprisPlayer slow(QStringLiteral("slow"));
    slow.title = QStringLiteral("Slow Song");
    slow.positionDelay = delay;

    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral(MEDIA_ADAPTER), kArguments, AdapterLineReader::defaultCap);
    QSignalSpy payloads(&adapter, &AdapterProcess::payload);
    adapter.start();

    // The slow player is reported: its position is asked for. Meanwhile another player starts
    // playing, and is reported at once.
    QTRY_VERIFY_WITH_TIMEOUT(slow.calls.contains(QLatin1String("Get")), 10000);
    QElapsedTimer asked;
    asked.start();
    auto fast = std::make_unique<FakeMprisPlayer>(QStringLiteral("fast"));
    fast->title = QStringLiteral("Fast Song");
    QTRY_VERIFY_WITH_TIMEOUT(titles(payloads).contains(QLatin1String("Fast Song")), 10000);

    // The slow answer comes (or its time runs out) while the fast player is current; then a change
    // of the slow player that alters nothing reported makes no report, and a change of the fast
    // one makes a report of it, after whatever that answer brought.
    const int due = delay >= 0 ? delay : kCallLimitMs;
    QTest::qWait(std::max<int>(0, due + 500 - int(asked.elapsed())));
    const qsizetype printed = payloads.size();
    slow.setStatus(QStringLiteral("Playing"));
    fast->setShuffle(true);
    QTRY_VERIFY_WITH_TIMEOUT(payloads.size() > printed, 10000);
    const QStringList shown = titles(payloads);
    QCOMPARE(shown.mid(shown.indexOf(QLatin1String("Fast Song"))).filter(QStringLiteral("Slow Song")), QStringList());
    QCOMPARE(shown.last(), QStringLiteral("Fast Song"));

    // The slow player current again: it is reported, and its answer comes.
    if (delay >= 0) {
        fast.reset();
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(payloads.last()), QStringLiteral("Slow Song"), delay + 5000);
    }
}

void AdapterTest::slowPlayerShownWhileOthersChange_data()
{
    QTest::addColumn<int>("delay");     // before the playing player answers its position; -1: never
    QTest::addColumn<bool>("itself");   // the changes are its own shuffle, else a paused player's volume
    QTest::addColumn<int>("interval");  // between changes
    QTest::newRow("answer in 0.4 s, another's volume every 0.25 s") << 400 << false << 250;
    QTest::newRow("answer in 1 s, another's volume every 0.25 s") << 1000 << false << 250;
    QTest::newRow("no answer, another's volume every 2 s") << -1 << false << 2000;
    QTest::newRow("answer in 1.5 s, its own shuffle every 1 s") << 1500 << true << 1000;
}

void AdapterTest::slowPlayerShownWhileOthersChange()
{
    // A player that starts playing is shown within about a second however slowly it answers and
    // whatever other players do meanwhile; its position follows when it answers.
    QFETCH(int, delay);
    QFETCH(bool, itself);
    QFETCH(int, interval);
    FakeMprisPlayer other(QStringLiteral("other"));
    other.title = QStringLiteral("Other Song");
    other.status = QStringLiteral("Paused");

    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral(MEDIA_ADAPTER), kArguments, AdapterLineReader::defaultCap);
    QSignalSpy payloads(&adapter, &AdapterProcess::payload);
    adapter.start();
    QTRY_VERIFY_WITH_TIMEOUT(titles(payloads).contains(QLatin1String("Other Song")), 10000);

    QElapsedTimer since;
    since.start();
    FakeMprisPlayer slow(QStringLiteral("slow"));
    slow.title = QStringLiteral("Slow Song");
    slow.positionDelay = delay;
    QTimer changes;
    double volume = 0.5;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        if (itself) {
            slow.setShuffle(!slow.shuffle);
        } else {
            volume = 1.5 - volume;
            other.announce(QStringLiteral("Volume"), volume);
        }
    });
    changes.start(interval);

    QTRY_VERIFY_WITH_TIMEOUT(titles(payloads).contains(QLatin1String("Slow Song")), 2000);
    if (delay >= 0) {
        const double answered = double(slow.position) / 1e6;
        QTRY_VERIFY_WITH_TIMEOUT(elapsedOf(payloads, QStringLiteral("Slow Song")).contains(answered), delay + 2000);
    } else {
        QCOMPARE(elapsedOf(payloads, QStringLiteral("Slow Song")).first(), 0.0);
    }
    if (!itself) {
        // The other player's changes, which alter nothing reported, never asked the position again.
        QTest::qWait(std::max<int>(0, std::max(delay, 0) + interval + 300 - int(since.elapsed())));
        QCOMPARE(slow.calls.count(QLatin1String("Get")), 1);
    }
    QCOMPARE(titles(payloads).last(), QStringLiteral("Slow Song"));
}

void AdapterTest::silentPlayerShownWhereItsSeekLeftIt()
{
    // A player that never answers its position is shown where its last seek left it: standing
    // while paused, running on while it plays, and not at all for another track.
    FakeMprisPlayer silent(QStringLiteral("silent"));
    silent.status = QStringLiteral("Paused");
    silent.positionDelay = -1;
    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral(MEDIA_ADAPTER), kArguments, AdapterLineReader::defaultCap);
    QSignalSpy payloads(&adapter, &AdapterProcess::payload);
    adapter.start();
    QTRY_VERIFY_WITH_TIMEOUT(titles(payloads).contains(QLatin1String("Song")), 10000);
    // The position of the next payload after the first `after` (-1: none came).
    const auto next = [&](qsizetype after) {
        if (!QTest::qWaitFor([&] { return payloads.size() > after; }, 2000))
            return -1.0;
        return payloads.last().at(0).value<MediaPayload>().value(QStringLiteral("elapsedTime")).toDouble(-1);
    };

    qsizetype printed = payloads.size();
    silent.seek(30'000'000);
    QCOMPARE(next(printed), 30.0);

    QElapsedTimer playing;
    playing.start();
    printed = payloads.size();
    silent.setStatus(QStringLiteral("Playing"));
    const double started = next(printed); // printed after the wait for the answer, which ran on
    QVERIFY2(started >= 30.5 && started <= 30 + playing.elapsed() / 1000.0, qPrintable(QString::number(started)));

    QTest::qWait(300);
    printed = payloads.size();
    const double paused = 30 + playing.elapsed() / 1000.0;
    silent.setStatus(QStringLiteral("Paused"));
    const double stood = next(printed);
    // Running on past the pause would add the report's wait (0.6 s); what remains is the bus's delay.
    QVERIFY2(stood > paused - 0.2 && stood < paused + 0.4,
             qPrintable(QStringLiteral("%1 for %2").arg(stood).arg(paused)));

    printed = payloads.size();
    silent.setTitle(QStringLiteral("Next Song"));
    QCOMPARE(next(printed), 0.0);
    QCOMPARE(titles(payloads).last(), QStringLiteral("Next Song"));
}

void AdapterTest::answerFromBeforeASeekIsDropped()
{
    // The player seeks while its answer is on its way: that answer tells where it stood before,
    // and is never printed; the answer asked after the seek is.
    FakeMprisPlayer slow(QStringLiteral("slow"));
    slow.positionDelay = 1000;
    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral(MEDIA_ADAPTER), kArguments, AdapterLineReader::defaultCap);
    QSignalSpy payloads(&adapter, &AdapterProcess::payload);
    adapter.start();
    QTRY_VERIFY_WITH_TIMEOUT(slow.calls.contains(QLatin1String("Get")), 10000);
    const double before = double(slow.position) / 1e6;
    slow.seek(10'000'000);
    QTRY_VERIFY_WITH_TIMEOUT(elapsedOf(payloads, QStringLiteral("Song")).contains(10.0), 5000);
    QVERIFY(!elapsedOf(payloads, QStringLiteral("Song")).contains(before));
}

void AdapterTest::answersAmongManySilentNames()
{
    // One connection owns thousands of MPRIS names and answers no call to them. The adapter
    // answers at once all the same, so the watchdog has no reason to kill it, and it reports a
    // player that does answer.
    QProcess silent;
    silent.start(QStringLiteral(SILENT_NAMES), {QStringLiteral("20000")});
    QVERIFY(silent.waitForReadyRead(60000));
    QCOMPARE(silent.readLine().trimmed(), QByteArray("ready"));
    FakeMprisPlayer player(QStringLiteral("player"));

    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral(MEDIA_ADAPTER), kArguments, AdapterLineReader::defaultCap);
    QSignalSpy payloads(&adapter, &AdapterProcess::payload);
    QSignalSpy ended(&adapter, &AdapterProcess::ended);
    adapter.start();
    adapter.check();
    QVERIFY(adapter.awaitingAnswer());
    QTRY_VERIFY_WITH_TIMEOUT(!adapter.awaitingAnswer(), 3000);
    clock.advance(AdapterProcess::answerTimeout);
    QCOMPARE(ended.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(titles(payloads).contains(QLatin1String("Song")), 10000);

    silent.closeWriteChannel();
    QVERIFY(silent.waitForFinished(10000));
}

void AdapterTest::watchdogBacksOffUntilAnAnswer()
{
    // An adapter that answers only while a file exists.
    QTemporaryDir dir;
    const QString answering = dir.filePath(QStringLiteral("answering"));
    ManualClock clock;
    AdapterProcess adapter(clock, QStringLiteral("sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("while read -r line; do [ -e \"$0\" ] && echo '{\"pong\":true}'; done"),
                            answering},
                           AdapterLineReader::defaultCap);
    QSignalSpy started(&adapter, &AdapterProcess::started);
    QSignalSpy ended(&adapter, &AdapterProcess::ended);
    adapter.start();
    QCOMPARE(started.size(), 1);

    // Each adapter killed for giving no answer gives the next one twice as long, up to a limit.
    const QList<double> allowed{5, 10, 20, 40, 80, 80};
    for (qsizetype i = 0; i < allowed.size(); ++i) {
        adapter.check();
        clock.advance(allowed[i] - 0.1);
        QVERIFY(adapter.awaitingAnswer());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("media adapter gave no answer within %1 s; "
                                                                     "restarting it")
                                                          .arg(allowed[i])));
        clock.advance(0.1);
        QVERIFY(!adapter.awaitingAnswer());
        QVERIFY(ended.wait(5000));
        clock.advance(AdapterProcess::restartDelay);
        QCOMPARE(started.size(), i + 2);
    }

    // One that answers sets it back: the next one that stops answering goes after 5 s.
    QVERIFY(QFile(answering).open(QIODevice::WriteOnly));
    adapter.check();
    QTRY_VERIFY(!adapter.awaitingAnswer());
    QVERIFY(QFile::remove(answering));
    clock.advance(AdapterProcess::checkInterval);
    adapter.check();
    QTest::ignoreMessage(QtWarningMsg, "media adapter gave no answer within 5 s; restarting it");
    clock.advance(AdapterProcess::answerTimeout);
    QVERIFY(ended.wait(5000));
}

QTEST_GUILESS_MAIN(AdapterTest)
#include "AdapterTest.moc"
