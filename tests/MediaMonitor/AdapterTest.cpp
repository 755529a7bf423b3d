// The real adapter program among fake players on a bus of the test's own: which player it reports
// when a player answers late or never, and how it and its watchdog fare among many names whose
// owner never answers.

#include "FakeMprisPlayer.h"
#include "MediaMonitor/AdapterProcess.h"
#include "MediaMonitor/adapter/MprisBus.h"
#include "Support/ManualClock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QStringList kArguments{QStringLiteral("stream"), QStringLiteral("--no-diff"), QStringLiteral("--debounce=100")};
// How long the adapter waits for a player's answer.
constexpr int kCallLimitMs = int(MprisBus::callTimeoutMicros / 1000);

QString titleOf(const QList<QVariant> &emitted)
{
    return emitted.at(0).value<MediaPayload>().value(QStringLiteral("title")).toString();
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
    // of the slow player makes a report of the current one, after whatever that answer brought.
    const int due = delay >= 0 ? delay : kCallLimitMs;
    QTest::qWait(std::max<int>(0, due + 500 - int(asked.elapsed())));
    const qsizetype printed = payloads.size();
    slow.setStatus(QStringLiteral("Playing"));
    QTRY_VERIFY_WITH_TIMEOUT(payloads.size() > printed, 10000);
    const QStringList shown = titles(payloads);
    QCOMPARE(shown.mid(shown.indexOf(QLatin1String("Fast Song"))).filter(QStringLiteral("Slow Song")), QStringList());
    QCOMPARE(shown.last(), QStringLiteral("Fast Song"));

    // The slow player current again: its report waits for its answer, then comes.
    if (delay >= 0) {
        fast.reset();
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(payloads.last()), QStringLiteral("Slow Song"), delay + 5000);
    }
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
