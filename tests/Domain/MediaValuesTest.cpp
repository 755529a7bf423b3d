#include "Domain/DisplayValues.h"
#include "Domain/MediaValues.h"

#include <QSet>
#include <QTest>

using OptD = std::optional<double>;
Q_DECLARE_METATYPE(OptD)

namespace {
const QDateTime kNow(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

NowPlaying track(double elapsed, double measuredSecondsAgo, bool playing, OptD duration = {})
{
    return NowPlaying{QStringLiteral("Song"), QStringLiteral("Artist"), QByteArray("png"), duration, elapsed,
                      kNow.addMSecs(qint64(-measuredSecondsAgo * 1000)), playing, true};
}
}

class MediaValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void position_data()
    {
        QTest::addColumn<NowPlaying>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("paused stands at elapsed") << track(30, 100, false) << 30.0;
        QTest::newRow("paused, clamped to duration") << track(30, 100, false, 20.0) << 20.0;
        QTest::newRow("playing advances") << track(10, 5, true) << 15.0;
        QTest::newRow("playing, clamped to duration") << track(10, 5, true, 12.0) << 12.0;
        QTest::newRow("no duration keeps a negative position") << track(-3, 0, false) << -3.0;
        QTest::newRow("duration clamps a negative position to 0") << track(-3, 0, false, 100.0) << 0.0;
        QTest::newRow("timestamp after now, no duration") << track(2, -5, true) << -3.0;
    }
    void position()
    {
        QFETCH(NowPlaying, value);
        QFETCH(double, expected);
        QCOMPARE(value.position(kNow), expected);
    }

    void nowPlayingEqualityCoversTimestampAndArtwork()
    {
        const NowPlaying a = track(10, 5, true, 200.0);
        NowPlaying b = a;
        QCOMPARE(a, b);
        b.timestamp = b.timestamp.addMSecs(1);
        QVERIFY(a != b);
        b = a;
        b.artwork = QByteArray("jpg");
        QVERIFY(a != b);
        b.artwork = QByteArray(); // empty bytes are still artwork, unlike none
        NowPlaying none = a;
        none.artwork.reset();
        QVERIFY(b != none);
    }

    void mediaCommandFromRaw_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("expected"); // -1 for none
        for (int raw : {-1, 0, 1, 3, 7, 100})
            QTest::addRow("%d is no command", raw) << raw << -1;
        QTest::newRow("2 toggles play") << 2 << int(MediaCommand::togglePlayPause);
        QTest::newRow("4 next") << 4 << int(MediaCommand::next);
        QTest::newRow("5 previous") << 5 << int(MediaCommand::previous);
        QTest::newRow("6 toggles shuffle") << 6 << int(MediaCommand::toggleShuffle);
    }
    void mediaCommandFromRaw()
    {
        QFETCH(int, raw);
        QFETCH(int, expected);
        const auto command = ::mediaCommandFromRaw(raw);
        QCOMPARE(command ? rawValue(*command) : -1, expected);
    }

    void callTellsAbsentFromFalse()
    {
        const Call a{QStringLiteral("abc-defg-hij"), QStringLiteral("Chromium"), std::nullopt, false, std::nullopt};
        Call b = a;
        QCOMPARE(a, b);
        b.isMicMuted = false;
        QVERIFY(a != b);
        b = a;
        b.setup = CallSetup::access;
        QVERIFY(a != b);
    }

    void noNotchStyleTexts()
    {
        QStringList texts;
        for (NoNotchStyle style : allNoNotchStyles) {
            texts << rawValue(style);
            QCOMPARE(noNotchStyleFromRaw(rawValue(style)), style);
        }
        QCOMPARE(texts, (QStringList{"notch", "island", "hidden"}));
        QCOMPARE(noNotchStyleFromRaw(QStringLiteral("Notch")), std::nullopt);
        QCOMPARE(noNotchStyleFromRaw(QString()), std::nullopt);
    }

    void displayChoiceEqualityAndHashing()
    {
        const DisplayChoice all = DisplayAll{};
        const DisplayChoice a = DisplayOne{QStringLiteral("A")};
        const DisplayChoice emptyUuid = DisplayOne{QString()};
        QVERIFY(all == DisplayChoice(DisplayAll{}));
        QVERIFY(a == DisplayChoice(DisplayOne{QStringLiteral("A")}));
        QVERIFY(a != DisplayChoice(DisplayOne{QStringLiteral("a")}));
        QVERIFY(all != emptyUuid);
        QSet<DisplayChoice> set{all, a, emptyUuid, DisplayOne{QStringLiteral("A")}};
        QCOMPARE(set.size(), 3);
    }
};

QTEST_GUILESS_MAIN(MediaValuesTest)
#include "MediaValuesTest.moc"
