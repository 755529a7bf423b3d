#include "MusicFakes.h"
#include "MusicFeature/MusicActivity.h"
#include "Support/AllocationMeter/AllocationMeter.h"
#include "Support/CoverShapes.h"
#include "Support/ManualClock.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace {

NowPlaying track(const QString &title, const QString &artist = "Artist", bool playing = true,
                 double elapsed = 0)
{
    NowPlaying value;
    value.title = title;
    value.artist = artist;
    value.duration = 200;
    value.elapsed = elapsed;
    value.timestamp = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    value.isPlaying = playing;
    return value;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(const QImage &image)
{
    return encoded(image, "PNG");
}

QImage filled(QColor color, QSize size = {8, 8})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A cover whose centre square, the part a square view shows, is blue, and the rest red. A byte
// a pixel, so even one of 16 million pixels is quick to make and a few kilobytes as a PNG.
QImage framed(QSize size)
{
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    image.fill(0);
    const int side = std::min(size.width(), size.height());
    const int top = (size.height() - side) / 2;
    for (int y = top; y < top + side; ++y)
        std::memset(image.scanLine(y) + (size.width() - side) / 2, 1, side);
    return image;
}

bool near(const QColor &got, const QColor &want, double tolerance = 0.01)
{
    return qAbs(got.redF() - want.redF()) < tolerance && qAbs(got.greenF() - want.greenF()) < tolerance
        && qAbs(got.blueF() - want.blueF()) < tolerance && got.alphaF() == want.alphaF();
}

using Steps = QList<std::optional<NowPlaying>>;

// Covers are decoded on Qt's global pool and delivered through the event loop; this waits until
// every decode asked for has been delivered.
void settle()
{
    do {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
}

int coverEdge()
{
    return qCeil(MusicActivity::largestCover * qApp->devicePixelRatio());
}

} // namespace

class MusicActivityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameTrackAppliesAtOnce_data();
    void sameTrackAppliesAtOnce();
    void trackChangeIsHeldThenAnnounced_data();
    void trackChangeIsHeldThenAnnounced();
    void bannerStaysUntilLastChangeIsOld();
    void artworkAndTintFollowTheBytes();
    void coversDecodedAtTheDrawnSize_data();
    void coversDecodedAtTheDrawnSize();
    void thinCoversHeldAtTheDrawnSize_data();
    void thinCoversHeldAtTheDrawnSize();
    void newestCoverWins();
    void coverShapesWithinTheBound_data();
    void coverShapesWithinTheBound();
    void coversDecodedAsQtReadsThem_data();
    void coversDecodedAsQtReadsThem();
    void tintColor_data();
    void tintColor();
    void equalRouteChangesNothing();
    void waveformHashTable_data();
    void waveformHashTable();
    void focusRule_data();
    void focusRule();
    void watchFeedsTheActivity();
    void cleanup()
    {
        service.nowPlayingSender.finish();
        service.routeSender.finish();
        QCoreApplication::processEvents();
    }

private:
    ManualClock clock;
    FakeMediaService service;
};

void MusicActivityTest::sameTrackAppliesAtOnce_data()
{
    QTest::addColumn<bool>("wasPlaying");
    QTest::addColumn<bool>("isPlaying");
    QTest::addColumn<bool>("playedAtMoves");
    QTest::newRow("position moves while playing") << true << true << true;
    QTest::newRow("pause: the stopping value moves it") << true << false << true;
    QTest::newRow("resume") << false << true << true;
    QTest::newRow("paused, new position") << false << false << false;
}

void MusicActivityTest::sameTrackAppliesAtOnce()
{
    QFETCH(bool, wasPlaying);
    QFETCH(bool, isPlaying);
    QFETCH(bool, playedAtMoves);
    MusicActivity activity(service, clock);
    activity.update(track("A", "Artist", wasPlaying));
    const QDateTime before = activity.playedAt();
    clock.advance(3);
    QSignalSpy banner(&activity, &MusicActivity::showsBannerChanged);
    const NowPlaying next = track("A", "Artist", isPlaying, 42);
    activity.update(next);
    QCOMPARE(activity.nowPlaying(), std::optional(next)); // no swap
    QVERIFY(!activity.isSwapping());
    QCOMPARE(activity.playedAt(), playedAtMoves ? clock.now() : before);
    clock.advance(5);
    QCOMPARE(banner.count(), 0);
}

void MusicActivityTest::trackChangeIsHeldThenAnnounced_data()
{
    QTest::addColumn<Steps>("during"); // values given within the hold, after the first change
    QTest::addColumn<std::optional<NowPlaying>>("applied");
    QTest::addColumn<bool>("banner");
    const NowPlaying b = track("B");
    QTest::newRow("title changes") << Steps{b} << std::optional(b) << true;
    QTest::newRow("artist changes") << Steps{track("A", "Other")} << std::optional(track("A", "Other")) << true;
    QTest::newRow("three changes coalesce into the last")
        << Steps{b, track("C"), track("D")} << std::optional(track("D")) << true;
    QTest::newRow("back to the old track") << Steps{b, track("A")} << std::optional(track("A")) << false;
    QTest::newRow("source gone during the hold") << Steps{b, std::nullopt} << std::optional<NowPlaying>() << false;
}

void MusicActivityTest::trackChangeIsHeldThenAnnounced()
{
    QFETCH(Steps, during);
    QFETCH(std::optional<NowPlaying>, applied);
    QFETCH(bool, banner);
    MusicActivity activity(service, clock);
    activity.update(track("A"));
    QVERIFY(!activity.showsBanner()); // the first value never announces itself
    QSignalSpy swapping(&activity, &MusicActivity::isSwappingChanged);
    QSignalSpy changed(&activity, &MusicActivity::nowPlayingChanged);
    for (const auto &value : during) {
        activity.update(value);
        clock.advance(0.05);
    }
    QCOMPARE(swapping.count(), 1); // only the first change starts a swap
    QCOMPARE(activity.nowPlaying(), std::optional(track("A")));
    clock.advance(MusicActivity::swapDelay - 0.05 * during.size() - 0.001);
    QCOMPARE(activity.nowPlaying(), std::optional(track("A")));
    clock.advance(0.002);
    QVERIFY(!activity.isSwapping());
    QCOMPARE(activity.nowPlaying(), applied);
    QCOMPARE(changed.count(), applied == track("A") ? 0 : 1);
    QCOMPARE(activity.showsBanner(), banner);
    clock.advance(MusicActivity::bannerDuration);
    QVERIFY(!activity.showsBanner());
}

void MusicActivityTest::bannerStaysUntilLastChangeIsOld()
{
    MusicActivity activity(service, clock);
    activity.update(track("A"));
    QSignalSpy banner(&activity, &MusicActivity::showsBannerChanged);
    activity.update(track("B"));
    clock.advance(MusicActivity::swapDelay);
    QVERIFY(activity.showsBanner());
    clock.advance(1.0 - MusicActivity::swapDelay);
    activity.update(track("C")); // applied 0.18 s later, at 1.18 s
    clock.advance(MusicActivity::swapDelay);
    clock.advance(MusicActivity::bannerDuration - 0.01);
    QVERIFY(activity.showsBanner());
    clock.advance(0.02);
    QVERIFY(!activity.showsBanner());
    QCOMPARE(banner.count(), 2); // up once, down once
}

void MusicActivityTest::artworkAndTintFollowTheBytes()
{
    MusicActivity activity(service, clock);
    NowPlaying red = track("A");
    red.artwork = png(filled(Qt::red));
    activity.update(red);
    settle();
    QVERIFY(!activity.artwork().isNull());
    QCOMPARE(activity.tint(), QColor::fromHsvF(0, 1, 1));

    // Equal bytes: the image is not decoded again.
    const qint64 key = activity.artwork().cacheKey();
    QSignalSpy tint(&activity, &MusicActivity::tintChanged);
    NowPlaying moved = red;
    moved.elapsed = 30;
    activity.update(moved);
    settle();
    QCOMPARE(activity.artwork().cacheKey(), key);

    NowPlaying broken = moved;
    broken.artwork = QByteArray("not an image");
    activity.update(broken);
    settle();
    QVERIFY(activity.artwork().isNull());
    QCOMPARE(activity.tint(), QColor(Qt::white));
    QCOMPARE(tint.count(), 1);

    activity.update(red);
    settle();
    QVERIFY(!activity.artwork().isNull());
    activity.update(std::nullopt); // gone: cleared at once
    QVERIFY(activity.artwork().isNull());
    QCOMPARE(activity.tint(), QColor(Qt::white));
}

void MusicActivityTest::coversDecodedAtTheDrawnSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QColor>("centre"); // of the decoded cover
    QTest::addColumn<QColor>("tint");   // the whole cover's, not only the part drawn
    const int edge = coverEdge();
    const QColor red = QColor::fromHsvF(0, 1, 1);
    const QColor blue = QColor::fromHsvF(240.0 / 360, 1, 1);
    QImage huge(5000, 5000, QImage::Format_Mono); // a few kilobytes as a PNG
    huge.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    huge.fill(0);
    QTest::newRow("small: as it is") << png(filled(Qt::red)) << QSize(8, 8) << red << red;
    QTest::newRow("large: down to the drawn size")
        << png(filled(Qt::red, {1000, 1000})) << QSize(edge, edge) << red << red;
    // Half of it blue: the mean is (128, 0, 128).
    const QColor purple = QColor::fromHsvF(300.0 / 360, 1, 0.6);
    QTest::newRow("wide: its centre, down to the drawn size")
        << png(framed({2000, 1000})) << QSize(edge, edge) << blue << purple;
    QTest::newRow("wide JPEG: the decoder cuts the centre out")
        << encoded(framed({2000, 1000}), "JPEG") << QSize(edge, edge) << blue << purple;
    // 64 of 160 pixels blue: (153, 0, 102).
    QTest::newRow("tall and smaller than drawn: its centre as it is")
        << png(framed({8, 20})) << QSize(8, 8) << blue << QColor::fromHsvF(320.0 / 360, 1, 0.6);
    QTest::newRow("over the pixel limit: refused") << png(huge) << QSize() << QColor() << QColor(Qt::white);
}

void MusicActivityTest::coversDecodedAtTheDrawnSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, decoded);
    QFETCH(QColor, centre);
    QFETCH(QColor, tint);
    MusicActivity activity(service, clock);
    NowPlaying value = track("A");
    value.artwork = bytes;
    activity.update(value);
    // Not decoded on this thread: the cover comes later, through the event loop.
    QVERIFY(activity.artwork().isNull());
    settle();
    const QImage &artwork = activity.artwork();
    QCOMPARE(artwork.isNull() ? QSize() : artwork.size(), decoded);
    if (!artwork.isNull()) {
        const QColor got = artwork.pixelColor(artwork.width() / 2, artwork.height() / 2);
        QVERIFY2(near(got, centre, 0.05), qPrintable(got.name()));
    }
    QVERIFY2(near(activity.tint(), tint, 0.03), qPrintable(activity.tint().name()));
}

void MusicActivityTest::thinCoversHeldAtTheDrawnSize_data()
{
    QTest::addColumn<QSize>("size");
    // Each just under the pixel limit and well under the download limit as a PNG; held whole,
    // each took 64 MiB while the track played.
    QTest::newRow("56 × 299,593") << QSize(56, 299'593);
    QTest::newRow("299,593 × 56") << QSize(299'593, 56);
    QTest::newRow("120 × 139,810") << QSize(120, 139'810);
}

void MusicActivityTest::thinCoversHeldAtTheDrawnSize()
{
    QFETCH(QSize, size);
    QVERIFY(qint64(size.width()) * size.height() <= MusicActivity::maxCoverPixels);
    const int edge = coverEdge();
    const int drawn = std::min({size.width(), size.height(), edge});
    MusicActivity activity(service, clock);
    NowPlaying value = track("A");
    value.artwork = png(framed(size));
    activity.update(value);
    settle();
    const QImage &artwork = activity.artwork();
    QCOMPARE(artwork.size(), QSize(drawn, drawn));
    QVERIFY(artwork.sizeInBytes() <= qint64(edge) * edge * 4);
    // The views show its centre, which is blue; the cover as a whole is red.
    QCOMPARE(artwork.pixelColor(drawn / 2, drawn / 2).name(), QStringLiteral("#0000ff"));
    QCOMPARE(activity.tint().name(), QStringLiteral("#ff0000"));
}

void MusicActivityTest::newestCoverWins()
{
    MusicActivity activity(service, clock);
    QSignalSpy covers(&activity, &MusicActivity::artworkChanged);
    QStringList tints;
    connect(&activity, &MusicActivity::tintChanged, this, [&] { tints << activity.tint().name(); });

    // A large red cover, then at once a small blue one: the red one, decoded first, never shows.
    NowPlaying value = track("A");
    value.artwork = png(filled(Qt::red, {1000, 1000}));
    activity.update(value);
    value.artwork = png(filled(Qt::blue));
    activity.update(value);
    settle();
    QCOMPARE(covers.count(), 1);
    QCOMPARE(tints, QStringList{"#0000ff"});
    QCOMPARE(activity.artwork().pixelColor(0, 0), QColor(Qt::blue));

    // Artwork that goes away is cleared at once, and the decode still running changes nothing.
    value.artwork = png(filled(Qt::red, {1000, 1000}));
    activity.update(value);
    activity.update(std::nullopt);
    QVERIFY(activity.artwork().isNull());
    settle();
    QVERIFY(activity.artwork().isNull());
    QCOMPARE(activity.tint(), QColor(Qt::white));
}

void MusicActivityTest::coverShapesWithinTheBound_data()
{
    QTest::addColumn<int>("shape");
    const QList<CoverShape> &shapes = CoverShapes::all();
    for (int i = 0; i < shapes.size(); ++i)
        QTest::newRow(qPrintable(shapes.at(i).name)) << i;
}

// Every shape is shown at the drawn size or refused, and no decode holds more at once than its
// shape allows, whatever the header says: twice the drawn square and what the decoder needs to
// read the file as it should (a JPEG scaled as it is decoded, a progressive one with its
// coefficients, within the bound). A JPEG that costs far more work than a photo is refused.
void MusicActivityTest::coverShapesWithinTheBound()
{
    QFETCH(int, shape);
    const CoverShape &cover = CoverShapes::all().at(shape);
    const QByteArray bytes = cover.bytes();
    MusicActivity::Decoded decoded;
    qint64 peak = 0;
    {
        AllocationMeter meter;
        decoded = MusicActivity::decodeCover(bytes, CoverShapes::edge);
        peak = qint64(meter.peak());
    }
    QCOMPARE(decoded.image.isNull() ? 0 : decoded.image.width(), cover.drawn);
    QCOMPARE(decoded.image.height(), decoded.image.width());
    QVERIFY2(peak <= cover.maxPeakBytes, qPrintable(QStringLiteral("%1 KiB at once").arg(peak / 1024)));
    QVERIFY(peak <= MusicActivity::maxDecodeBytes);
}

void MusicActivityTest::coversDecodedAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QImage>("expected"); // null: as Qt reads the bytes, its centre square
    QTest::addColumn<int>("tolerance");   // per channel
    using CoverShapes::jpeg;
    const auto pixels = [](int width, int height, int bitDepth, int colorType, bool interlaced) {
        return CoverShapes::png(width, height, bitDepth, colorType, interlaced, 1);
    };
    // Every pixel different, so that one put in the wrong place shows.
    QTest::newRow("PNG RGBA interlaced") << pixels(16, 16, 8, 6, true) << 56 << QImage() << 1;
    QTest::newRow("PNG 16-bit RGB") << pixels(16, 16, 16, 2, false) << 56 << QImage() << 1;
    QTest::newRow("PNG 16-bit RGBA interlaced") << pixels(13, 13, 16, 6, true) << 56 << QImage() << 2;
    QTest::newRow("PNG 16-bit grey and alpha, wide") << pixels(24, 16, 16, 4, false) << 56 << QImage() << 2;
    QTest::newRow("PNG 1-bit grey, tall, interlaced") << pixels(9, 30, 1, 0, true) << 56 << QImage() << 0;
    QImage palette(12, 12, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128), qRgba(0, 255, 0, 0)});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            palette.setPixel(x, y, uint((x + y) % 3));
    QTest::newRow("PNG palette with transparency") << png(palette) << 56 << QImage() << 1;
    QTest::newRow("JPEG 4:2:0") << jpeg(16, 16, 3, false, true, 1) << 56 << QImage() << 2;
    QTest::newRow("JPEG grey progressive") << jpeg(16, 16, 1, true, true, 1) << 56 << QImage() << 2;
    QTest::newRow("JPEG arithmetic, progressive") << jpeg(16, 16, 3, true, true, 1, true) << 56 << QImage() << 2;
    QTest::newRow("JPEG CMYK, wide") << jpeg(20, 16, 4, false, false, 1) << 56 << QImage() << 2;
    // Averaged down: each drawn pixel is the mean of the block it covers, with its transparency.
    QImage blocks(3, 3, QImage::Format_ARGB32);
    for (int i = 0; i < 9; ++i)
        blocks.setPixel(i % 3, i / 3, qRgba(i * 28, 255 - i * 20, 60 + i * 10, i % 2 ? 255 : 100));
    QTest::newRow("PNG 3 × 3 blocks of 5 × 5, drawn at 3")
        << png(blocks.scaled(15, 15)) << 3 << blocks.convertToFormat(QImage::Format_ARGB32_Premultiplied) << 1;
    QTest::newRow("PNG 3 × 3 blocks of 5 × 5 with a border, drawn at 3")
        << png(blocks.scaled(15, 15).copy(-2, 0, 19, 15)) << 3
        << blocks.convertToFormat(QImage::Format_ARGB32_Premultiplied) << 1;
}

// The decoders as the covers' files use them (interlacing, bit depths, palettes, transparency,
// colour spaces) give what Qt's own readers give.
void MusicActivityTest::coversDecodedAsQtReadsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, edge);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    if (expected.isNull()) {
        const QImage read = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!read.isNull());
        const int side = std::min(read.width(), read.height());
        expected = read.copy((read.width() - side) / 2, (read.height() - side) / 2, side, side);
    }
    const QImage got = MusicActivity::decodeCover(bytes, edge).image;
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            const int off = std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
            QVERIFY2(off <= tolerance, qPrintable(QStringLiteral("(%1, %2): %3 for %4").arg(x).arg(y)
                                                      .arg(a, 8, 16).arg(b, 8, 16)));
        }
    }
}

void MusicActivityTest::tintColor_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QColor>("tint");
    QImage halves(2, 1, QImage::Format_ARGB32);
    halves.setPixelColor(0, 0, QColor(255, 0, 0));
    halves.setPixelColor(1, 0, QColor(0, 0, 255));
    QTest::newRow("black gives mid grey") << filled(Qt::black) << QColor::fromHsvF(0, 0, 0.6);
    QTest::newRow("transparent counts as black") << filled(Qt::transparent) << QColor::fromHsvF(0, 0, 0.6);
    QTest::newRow("pure red stays") << filled(Qt::red) << QColor::fromHsvF(0, 1, 1);
    QTest::newRow("dark blue brightened") << filled(QColor(0, 0, 51)) << QColor::fromHsvF(240.0 / 360, 1, 0.6);
    QTest::newRow("average of red and blue")
        << halves << QColor::fromHsvF(300.0 / 360, 1, 0.6); // (128, 0, 128) ≈ 0.502
    QTest::newRow("large cover averaged") << filled(QColor(200, 100, 0), {1000, 700})
                                           << QColor::fromRgb(200, 100, 0);
    QTest::newRow("no image") << QImage() << QColor(Qt::white);
}

void MusicActivityTest::tintColor()
{
    QFETCH(QImage, image);
    QFETCH(QColor, tint);
    const QColor got = MusicActivity::tintColor(image);
    QVERIFY2(near(got, tint), qPrintable(got.name() + " vs " + tint.name()));
}

void MusicActivityTest::equalRouteChangesNothing()
{
    MusicActivity activity(service, clock);
    QSignalSpy route(&activity, &MusicActivity::routeChanged);
    AudioRoute r{{{"Speakers", "speaker.wave.2", "speakers"}}, "speakers", {}, std::nullopt, false};
    activity.updateRoute(r);
    activity.updateRoute(r);
    QCOMPARE(route.count(), 1);
    r.isMicInUse = true;
    activity.updateRoute(r);
    QCOMPARE(route.count(), 2);
    QCOMPARE(activity.route(), std::optional(r));
}

void MusicActivityTest::waveformHashTable_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<qint64>("tick");
    QTest::addColumn<int>("hash");
    QTest::addColumn<double>("height"); // of a 10 pt waveform
    QTest::newRow("0,0") << 0 << qint64(0) << 0 << 3.0;
    QTest::newRow("1,0") << 1 << qint64(0) << 495 << 6.465;
    QTest::newRow("0,1") << 0 << qint64(1) << 880 << 9.16;
    QTest::newRow("2,5") << 2 << qint64(5) << 140 << 3.98;
}

void MusicActivityTest::waveformHashTable()
{
    QFETCH(int, bar);
    QFETCH(qint64, tick);
    QFETCH(int, hash);
    QFETCH(double, height);
    QCOMPARE(WaveformHeights::barHash(bar, tick), hash);
    QVERIFY(qAbs(WaveformHeights::barHeight(bar, tick, 10) - height) < 1e-9);
}

void MusicActivityTest::focusRule_data()
{
    QTest::addColumn<Steps>("values"); // one a second
    QTest::addColumn<QList<bool>>("focus");
    const NowPlaying playing = track("A");
    const NowPlaying paused = track("A", "Artist", false);
    QTest::newRow("first playback focuses") << Steps{playing} << QList<bool>{true};
    QTest::newRow("paused first value does not") << Steps{paused} << QList<bool>{false};
    QTest::newRow("resume after 3 s does not")
        << Steps{playing, paused, paused, paused, playing} << QList<bool>{true, false, false, false, false};
    QTest::newRow("resume after 6 s does")
        << Steps{playing, paused, paused, paused, paused, paused, paused, playing}
        << QList<bool>{true, false, false, false, false, false, false, true};
    QTest::newRow("gone and back after 6 s does")
        << Steps{playing, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, playing}
        << QList<bool>{true, false, false, false, false, false, false, true};
}

void MusicActivityTest::focusRule()
{
    QFETCH(Steps, values);
    QFETCH(QList<bool>, focus);
    MusicActivity activity(service, clock);
    MusicFocusRule rule;
    QList<bool> got;
    for (const auto &value : values) {
        got.append(rule.shouldFocus(activity.nowPlaying(), value, clock.now()));
        activity.update(value);
        clock.advance(1);
    }
    QCOMPARE(got, focus);
}

void MusicActivityTest::watchFeedsTheActivity()
{
    MusicActivity activity(service, clock);
    int focused = 0;
    watchNowPlaying(service, activity, clock, [&] { ++focused; });
    watchAudioRoute(service, activity);
    service.nowPlayingSender.send(track("A"));
    service.routeSender.send(AudioRoute{{}, "Speakers", {}, std::nullopt, true});
    QTRY_COMPARE(activity.nowPlaying(), std::optional(track("A")));
    QTRY_VERIFY(activity.route().has_value());
    QCOMPARE(focused, 1);
}

QTEST_MAIN(MusicActivityTest)
#include "MusicActivityTest.moc"
