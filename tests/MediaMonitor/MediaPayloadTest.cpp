#include "MediaMonitor/MediaPayload.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "Platform/Network/QtHttpTransport.h"
#include "ShownValue.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/ManualClock.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {
MediaPayload json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0, 12), Qt::UTC);
}

class MediaPayloadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void applyCarriesPosition_data();
    void applyCarriesPosition();
    void applyWithoutIdentifierLeavesSaved();
    void valueFromRecord_data();
    void valueFromRecord();
    void artworkDecodedOnlyWhenTextChanges();
    void serviceMergesAndPublishesChangesOnly();
    void resubscribingPublishesAgain();
    void commandsWithoutAdapterAreHarmless();
    void adapterCoverReadByTheService();
    void adapterCoversInARowHoldOneDownload();
};

// The stored entry plays from 30 s at 09:00:00; it is now 09:00:12.
void MediaPayloadTest::applyCarriesPosition_data()
{
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("timestamp");

    const QString now = QStringLiteral("2026-03-02T09:00:12Z");
    const QString old = QStringLiteral("2026-03-02T09:00:00Z");
    QTest::newRow("pause, same timestamp: position advanced to now")
        << QByteArray(R"({"bundleIdentifier":"a","title":"T","playing":false,"elapsedTime":30,"timestamp":"2026-03-02T09:00:00Z"})")
        << 42.0 << now;
    QTest::newRow("pause with a new timestamp: taken as it came")
        << QByteArray(R"({"bundleIdentifier":"a","title":"T","playing":false,"elapsedTime":31,"timestamp":"2026-03-02T09:00:05Z"})")
        << 31.0 << QStringLiteral("2026-03-02T09:00:05Z");
    QTest::newRow("playing missing counts as a change")
        << QByteArray(R"({"bundleIdentifier":"a","title":"T","elapsedTime":1,"timestamp":"2026-03-02T09:00:00Z"})")
        << 42.0 << now;
    QTest::newRow("same play state: nothing carried")
        << QByteArray(R"({"bundleIdentifier":"a","title":"T","playing":true,"elapsedTime":1,"timestamp":"2026-03-02T09:00:00Z"})")
        << 1.0 << old;
    QTest::newRow("another title: nothing carried")
        << QByteArray(R"({"bundleIdentifier":"a","title":"U","playing":false,"elapsedTime":1,"timestamp":"2026-03-02T09:00:00Z"})")
        << 1.0 << old;
    QTest::newRow("another application: nothing carried")
        << QByteArray(R"({"bundleIdentifier":"b","title":"T","playing":false,"elapsedTime":1,"timestamp":"2026-03-02T09:00:00Z"})")
        << 1.0 << old;
}

void MediaPayloadTest::applyCarriesPosition()
{
    QFETCH(QByteArray, incoming);
    QFETCH(double, elapsed);
    QFETCH(QString, timestamp);

    MediaPayloads::AdapterState state;
    MediaPayloads::apply(state, json(R"({"bundleIdentifier":"a","title":"T","playing":true,"elapsedTime":30,"timestamp":"2026-03-02T09:00:00Z","extra":1})"),
                         kNow.addSecs(-12));
    MediaPayloads::apply(state, json(incoming.constData()), kNow);

    const QString id = state.payload.value(QStringLiteral("bundleIdentifier")).toString();
    QCOMPARE(state.saved.value(id), state.payload);
    QCOMPARE(state.payload.value(QStringLiteral("elapsedTime")).toDouble(), elapsed);
    QCOMPARE(state.payload.value(QStringLiteral("timestamp")).toString(), timestamp);
    // The payload is replaced whole: keys the new one lacks are gone.
    QVERIFY(!state.payload.contains(QStringLiteral("extra")));
}

void MediaPayloadTest::applyWithoutIdentifierLeavesSaved()
{
    MediaPayloads::AdapterState state;
    MediaPayloads::apply(state, json(R"({"bundleIdentifier":"a","title":"T"})"), kNow);
    MediaPayloads::apply(state, json(R"({"title":"U"})"), kNow);
    QCOMPARE(state.payload, json(R"({"title":"U"})"));
    QCOMPARE(state.saved.size(), 1);
    QCOMPARE(state.saved.value(QStringLiteral("a")).value(QStringLiteral("title")).toString(), QStringLiteral("T"));
}

void MediaPayloadTest::valueFromRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<bool>("hasDuration");
    QTest::addColumn<QDateTime>("timestamp");
    QTest::addColumn<bool>("canShuffle");

    QTest::newRow("full") << QByteArray(R"({"title":"T","artist":"A","duration":200,"elapsedTime":12.5,"timestamp":"2026-03-02T08:59:00.250Z","playing":true})")
                          << "mpv" << true << "A" << 12.5 << true
                          << QDateTime(QDate(2026, 3, 2), QTime(8, 59, 0, 250), Qt::UTC) << true;
    QTest::newRow("wrong types count as absent; bad timestamp is now")
        << QByteArray(R"({"title":"T","artist":5,"duration":"200","elapsedTime":"1","timestamp":"yesterday"})")
        << "" << true << "" << 0.0 << false << kNow << true;
    QTest::newRow("offset timestamp") << QByteArray(R"({"title":"T","timestamp":"2026-03-02T10:00:00+01:00"})")
                                      << "x" << true << "" << 0.0 << false
                                      << QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC) << true;
    QTest::newRow("the player without shuffle control") << QByteArray(R"({"title":"T"})") << "spotify" << true
                                                        << "" << 0.0 << false << kNow << false;
    QTest::newRow("no title") << QByteArray(R"({"artist":"A","playing":true})") << "x" << false << "" << 0.0 << false
                              << QDateTime() << false;
    QTest::newRow("title not a string") << QByteArray(R"({"title":7})") << "x" << false << "" << 0.0 << false
                                        << QDateTime() << false;
    QTest::newRow("empty") << QByteArray("{}") << "" << false << "" << 0.0 << false << QDateTime() << false;
}

void MediaPayloadTest::valueFromRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, appId);
    QFETCH(bool, present);

    std::optional<MediaPayloads::ArtworkCache> art;
    const auto value = MediaPayloads::nowPlaying(json(record.constData()),
                                                 appId.isEmpty() ? std::nullopt : std::optional(appId), art, kNow);
    QCOMPARE(value.has_value(), present);
    if (!present)
        return;
    QFETCH(QString, artist);
    QFETCH(double, elapsed);
    QFETCH(bool, hasDuration);
    QFETCH(QDateTime, timestamp);
    QFETCH(bool, canShuffle);
    QCOMPARE(value->title, QStringLiteral("T"));
    QCOMPARE(value->artist, artist);
    QCOMPARE(value->elapsed, elapsed);
    QCOMPARE(value->duration.has_value(), hasDuration);
    QCOMPARE(value->timestamp, timestamp);
    QCOMPARE(value->canShuffle, canShuffle);
    QVERIFY(!value->artwork);
}

void MediaPayloadTest::artworkDecodedOnlyWhenTextChanges()
{
    std::optional<MediaPayloads::ArtworkCache> art;
    auto valueWith = [&](const QString &base64) {
        MediaPayload r{{QStringLiteral("title"), QStringLiteral("T")}};
        if (!base64.isNull())
            r.insert(QStringLiteral("artworkData"), base64);
        return MediaPayloads::nowPlaying(r, std::nullopt, art, kNow);
    };
    const QString a = QString::fromLatin1(QByteArray("first").toBase64());
    const QString b = QString::fromLatin1(QByteArray("second").toBase64());

    QCOMPARE(valueWith(a)->artwork, QByteArray("first"));
    QCOMPARE(art->decodes, 1);
    QCOMPARE(valueWith(a)->artwork, QByteArray("first"));
    QCOMPARE(art->decodes, 1);
    QCOMPARE(valueWith(b)->artwork, QByteArray("second"));
    QCOMPARE(valueWith(a)->artwork, QByteArray("first"));
    QCOMPARE(art->decodes, 3);
    // No text: no artwork, and the cache stays for the next record that has it.
    QVERIFY(!valueWith(QString())->artwork);
    QVERIFY(art.has_value());
    // Text that is not base64 gives no artwork.
    QVERIFY(!valueWith(QStringLiteral("%%%not base64"))->artwork);
    QVERIFY(!art.has_value());
}

void MediaPayloadTest::serviceMergesAndPublishesChangesOnly()
{
    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter")});
    auto stream = service.nowPlaying();

    // Nothing yet: "nothing playing" is published once on the first pass, not again.
    clock.advance(1);
    clock.advance(1);
    QCoreApplication::processEvents();
    QCOMPARE(stream.tryNext(), std::optional<std::optional<NowPlaying>>(std::optional<NowPlaying>()));
    QVERIFY(!stream.tryNext());

    const MediaPayload playing = json(R"({"bundleIdentifier":"mpv","title":"T","artist":"A","playing":true,"elapsedTime":3,"timestamp":"2026-03-02T09:00:00Z"})");
    service.applyPayload(playing);
    service.applyPayload(playing);
    clock.advance(1);
    QCoreApplication::processEvents();
    auto first = stream.tryNext();
    QVERIFY(first && *first);
    QCOMPARE((*first)->title, QStringLiteral("T"));
    QVERIFY((*first)->isPlaying);
    QCOMPARE(service.followed(), std::optional<QString>(QStringLiteral("mpv")));
    QVERIFY(!stream.tryNext());

    // Paused without a new position: the position reached while playing is kept.
    clock.advance(10);
    service.applyPayload(json(R"({"bundleIdentifier":"mpv","title":"T","artist":"A","playing":false,"elapsedTime":3,"timestamp":"2026-03-02T09:00:00Z"})"));
    QCoreApplication::processEvents();
    auto paused = stream.tryNext();
    QVERIFY(paused && *paused);
    QVERIFY(!(*paused)->isPlaying);
    // Playing from 3 s at 09:00:00, paused at 09:00:13.
    QCOMPARE((*paused)->elapsed, 16.0);
    QCOMPARE((*paused)->timestamp, clock.now());
}

void MediaPayloadTest::resubscribingPublishesAgain()
{
    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter")});
    auto stream = service.nowPlaying();
    service.applyPayload(json(R"({"bundleIdentifier":"mpv","title":"T","timestamp":"2026-03-02T09:00:00Z"})"));
    QCoreApplication::processEvents();
    QVERIFY(stream.tryNext());

    auto again = service.nowPlaying();
    QVERIFY(stream.isFinished());
    clock.advance(1);
    QCoreApplication::processEvents();
    auto value = again.tryNext();
    QVERIFY(value && *value);
    QCOMPARE((*value)->title, QStringLiteral("T"));
}

void MediaPayloadTest::commandsWithoutAdapterAreHarmless()
{
    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter")});
    auto route = service.route();
    service.send(MediaCommand::next);
    service.seek(std::numeric_limits<double>::infinity());
    service.seek(-1);
    service.selectOutput(QStringLiteral("nothing"));
    QCoreApplication::processEvents();
    // Without an audio system the route is empty, published on every pass.
    QCOMPARE(route.tryNext(), std::optional<AudioRoute>(AudioRoute{}));
    clock.advance(1);
    QCoreApplication::processEvents();
    QCOMPARE(route.tryNext(), std::optional<AudioRoute>(AudioRoute{}));
}

void MediaPayloadTest::adapterCoverReadByTheService()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("cover bytes") > 0);
    file.close();

    ManualClock clock;
    MediaRemoteService service({.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter")});
    auto stream = service.nowPlaying();
    ShownValue latest(stream);
    const QString url = QUrl::fromLocalFile(path).toString();
    auto payload = [&](const QString &title) {
        return MediaPayload{{QStringLiteral("bundleIdentifier"), QStringLiteral("mpv")},
                            {QStringLiteral("title"), title},
                            {QStringLiteral("timestamp"), QStringLiteral("2026-03-02T09:00:00Z")},
                            {QStringLiteral("artworkUrl"), url}};
    };

    // The adapter names the cover; it is read off this thread and then shown: the first value
    // shown has the title without the cover (the read may already be back by then, in a value of
    // its own).
    service.applyPayload(payload(QStringLiteral("T")));
    QCoreApplication::processEvents();
    const auto first = stream.tryNext();
    QVERIFY(first && *first && (*first)->title == QStringLiteral("T") && !(*first)->artwork);
    QTRY_COMPARE(latest()->artwork, std::optional<QByteArray>("cover bytes"));
    QCOMPARE(service.adapterState().saved.value(QStringLiteral("mpv")).value(QStringLiteral("artworkData")).toString(),
             QStringLiteral("Y292ZXIgYnl0ZXM="));

    // Later payloads naming the same cover carry it at once.
    service.applyPayload(payload(QStringLiteral("U")));
    QCoreApplication::processEvents();
    QCOMPARE(latest()->title, QStringLiteral("U"));
    QCOMPARE(latest.last()->artwork, std::optional<QByteArray>("cover bytes"));
}

void MediaPayloadTest::adapterCoversInARowHoldOneDownload()
{
    LoopbackHttpServer server;
    server.handler = [](const LoopbackHttpServer::Request &) { return LoopbackHttpServer::Response::wait(); };
    ManualClock clock;
    QtHttpTransport transport;
    MediaRemoteService service(
        {.clock = clock, .adapterProgram = QStringLiteral("/nonexistent/adapter"), .network = &transport});
    auto stream = service.nowPlaying();
    ShownValue latest(stream);

    // A page naming a new cover 64 times in a row: each new one stops the download before it.
    for (int n = 0; n < 64; ++n) {
        service.applyPayload({{QStringLiteral("bundleIdentifier"), QStringLiteral("firefox")},
                              {QStringLiteral("title"), QStringLiteral("Clip")},
                              {QStringLiteral("timestamp"), QStringLiteral("2026-03-02T09:00:00Z")},
                              {QStringLiteral("artworkUrl"), server.url(QStringLiteral("/%1.png").arg(n)).toString()}});
    }
    QTRY_VERIFY(!server.log.isEmpty() && server.log.last().target == "/63.png");
    QTRY_COMPARE(server.waitingConnections(), 1);
    server.answerPending(LoopbackHttpServer::Response{200, "cover 63", {}});
    QTRY_COMPARE(latest()->artwork, std::optional<QByteArray>("cover 63"));
}

QTEST_GUILESS_MAIN(MediaPayloadTest)
#include "MediaPayloadTest.moc"
