// The adapter's lines as the service reads them: whatever text a player gives, each report is
// one line of valid JSON that reads back as that text.
#include "MediaMonitor/AdapterLineReader.h"
#include "MediaMonitor/adapter/PlayerReport.h"

#include <QJsonObject>
#include <QTest>

namespace {
const timespec kAt{1'772'442'000, 250'000'000}; // 2026-03-02T09:00:00.250Z

// The one payload a line gives, or none when the line does not read as exactly one.
std::optional<QJsonObject> readBack(const std::string &line)
{
    AdapterLineReader reader;
    const QList<QByteArray> lines = reader.feed(QByteArrayView(line.data(), qsizetype(line.size())));
    if (lines.size() != 1 || reader.buffered() != 0)
        return std::nullopt;
    return AdapterLineReader::payloadOf(lines.first());
}
}

class AdapterJsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsEscaped_data();
    void textsEscaped();
    void payloadFields();
    void playerIds_data();
    void playerIds();
};

void AdapterJsonTest::textsEscaped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("read");

    const QChar bad(QChar::ReplacementCharacter);
    QTest::newRow("plain") << QByteArray("Song") << QStringLiteral("Song");
    QTest::newRow("quotes and backslashes") << QByteArray(R"(a "b" \c)") << QStringLiteral(R"(a "b" \c)");
    QTest::newRow("control characters") << QByteArray("a\nb\r\tc\x01\x1f\x7f" "d")
                                        << QStringLiteral("a\nb\r\tc\x01\x1f\x7f" "d");
    QTest::newRow("two-, three- and four-byte characters") << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5")
                                                           << QStringLiteral(u"é€🎵");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80" "b") << QString(u'a' + QString(bad) + u'b');
    QTest::newRow("sequence cut short") << QByteArray("a\xE2\x82") << QString(u'a' + QString(bad));
    QTest::newRow("sequence cut by a quote") << QByteArray("\xE2\"") << QString(QString(bad) + u'"');
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QString(2, bad);
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QString(3, bad);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString(4, bad);
}

void AdapterJsonTest::textsEscaped()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, read);
    PlayerState state;
    state.title = text.toStdString();
    state.artists = {text.toStdString()};
    state.artUrl = text.toStdString();
    const auto payload = readBack(PlayerReport::payloadLine(state, text.toStdString(), 0, kAt));
    QVERIFY(payload);
    for (const char *key : {"title", "artist", "artworkUrl", "bundleIdentifier"})
        QCOMPARE(payload->value(QLatin1String(key)).toString(), read);
}

void AdapterJsonTest::payloadFields()
{
    PlayerState state;
    state.playbackStatus = "Playing";
    state.shuffle = true;
    state.title = "Song";
    state.artists = {"One", "Two"};
    state.lengthMicros = 215'000'000;
    const auto playing = readBack(PlayerReport::payloadLine(state, "mpv", 61'432'000, kAt));
    QVERIFY(playing);
    QCOMPARE(*playing, (QJsonObject{{QStringLiteral("bundleIdentifier"), QStringLiteral("mpv")},
                                    {QStringLiteral("title"), QStringLiteral("Song")},
                                    {QStringLiteral("artist"), QStringLiteral("One, Two")},
                                    {QStringLiteral("duration"), 215},
                                    {QStringLiteral("elapsedTime"), 61.432},
                                    {QStringLiteral("timestamp"), QStringLiteral("2026-03-02T09:00:00.250Z")},
                                    {QStringLiteral("playing"), true},
                                    {QStringLiteral("shuffle"), true}}));

    // No title, no length, a position before the start: no title, no duration, position 0.
    PlayerState bare;
    bare.playbackStatus = "Stopped";
    bare.lengthMicros = 0;
    const auto stopped = readBack(PlayerReport::payloadLine(bare, "vlc", -5, kAt));
    QVERIFY(stopped);
    QVERIFY(!stopped->contains(QStringLiteral("title")) && !stopped->contains(QStringLiteral("duration")));
    QCOMPARE(stopped->value(QStringLiteral("elapsedTime")), QJsonValue(0));
    QCOMPARE(stopped->value(QStringLiteral("playing")), QJsonValue(false));

    QCOMPARE(readBack(PlayerReport::emptyPayloadLine()), std::optional<QJsonObject>(QJsonObject()));
    QVERIFY(AdapterLineReader::isPong(QByteArray::fromStdString(PlayerReport::pongLine()).trimmed()));
}

void AdapterJsonTest::playerIds_data()
{
    QTest::addColumn<QString>("busName");
    QTest::addColumn<QString>("desktopEntry");
    QTest::addColumn<QString>("id");
    QTest::newRow("desktop entry") << "org.mpris.MediaPlayer2.mpv" << "io.mpv.Mpv" << "io.mpv.Mpv";
    QTest::newRow("bus name") << "org.mpris.MediaPlayer2.vlc" << "" << "vlc";
    QTest::newRow("instance suffix") << "org.mpris.MediaPlayer2.chromium.instance4711" << "" << "chromium";
}

void AdapterJsonTest::playerIds()
{
    QFETCH(QString, busName);
    QFETCH(QString, desktopEntry);
    QFETCH(QString, id);
    QCOMPARE(QString::fromStdString(PlayerReport::playerId(busName.toStdString(), desktopEntry.toStdString())), id);
}

QTEST_GUILESS_MAIN(AdapterJsonTest)
#include "AdapterJsonTest.moc"
