#include "MusicFakes.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicViews.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

NowPlaying track(const QString &title, const QString &artist, bool playing = true,
                 std::optional<QByteArray> artwork = std::nullopt)
{
    NowPlaying value;
    value.title = title;
    value.artist = artist;
    value.artwork = artwork;
    value.duration = 200;
    value.isPlaying = playing;
    return value;
}

QByteArray coverBytes()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 64, 64);
    gradient.setColorAt(0, QColor(230, 80, 40));
    gradient.setColorAt(1, QColor(90, 20, 120));
    p.fillRect(image.rect(), gradient);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 4);
}

// The closed notch with the music wings beside a stand-in camera housing and the banner under
// it, sized as the shell would size it.
struct ClosedNotch
{
    QWidget root;
    MusicWingLeading *leading;
    MusicWingTrailing *trailing;
    MusicBanner *banner;

    ClosedNotch(MusicActivity &activity, Clock &clock, bool grown)
    {
        root.setAttribute(Qt::WA_StyledBackground);
        root.setStyleSheet("background: black");
        const QSizeF grow = grown ? MusicActivity::bannerGrow() : QSizeF();
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *row = new QHBoxLayout;
        leading = new MusicWingLeading(activity);
        const int wingHeight = grown ? 44 : 32;
        leading->setFixedSize(int(MusicActivity::wingWidth + grow.width()), wingHeight);
        trailing = new MusicWingTrailing(activity, clock);
        trailing->setFixedSize(int(MusicActivity::wingWidth + grow.width()), wingHeight);
        row->addWidget(leading);
        row->addSpacing(185);
        row->addWidget(trailing);
        column->addLayout(row);
        banner = new MusicBanner(activity);
        banner->setFixedHeight(int(grow.height() - 5));
        banner->setVisible(grown);
        column->addWidget(banner);
        root.adjustSize();
    }
};

} // namespace

class MusicViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bannerText_data();
    void bannerText();
    void wingsFollowTheBanner();
    void waveformTicksOnlyWhilePlayingAndShown();
    void waveformsStepTogether();
    void emptyWaveform();

private:
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 50), Qt::UTC)};
    FakeMediaService service;
};

void MusicViewsTest::bannerText_data()
{
    QTest::addColumn<std::optional<NowPlaying>>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("title and artist") << std::optional(track("Song", "Band")) << "Song \u2022 Band";
    QTest::newRow("no artist, no bullet") << std::optional(track("Song", "")) << "Song";
    QTest::newRow("no track, empty banner") << std::optional<NowPlaying>() << "";
}

void MusicViewsTest::bannerText()
{
    QFETCH(std::optional<NowPlaying>, value);
    QFETCH(QString, text);
    MusicActivity activity(service, clock);
    activity.update(track("Before", "Band"));
    MusicBanner banner(activity);
    activity.update(value);
    if (value) // a track change: wait for the swap, which raises the banner
        clock.advance(MusicActivity::swapDelay);
    QCOMPARE(banner.text(), text);
    QCOMPARE(banner.rowOpacity(), value ? 1.0 : 0.0);
}

void MusicViewsTest::wingsFollowTheBanner()
{
    MusicActivity activity(service, clock);
    activity.update(track("Song", "Band", true, coverBytes()));
    ClosedNotch notch(activity, clock, false);
    notch.root.show();
    QCOMPARE(notch.leading->cover()->coverSize(), 20.0);
    QTRY_VERIFY(!notch.leading->cover()->image().isNull()); // decoded off this thread
    const int restY = notch.trailing->waveform()->y();
    shoot(&notch.root, "music-wings");

    activity.update(track("Next song", "Other band", true, coverBytes()));
    clock.advance(MusicActivity::swapDelay);
    QVERIFY(activity.showsBanner());
    ClosedNotch grown(activity, clock, true);
    grown.root.show();
    QCOMPARE(notch.leading->cover()->coverSize(), 28.0);
    QCOMPARE(notch.trailing->waveform()->y(), restY + 5);
    shoot(&grown.root, "music-wings-with-banner");

    clock.advance(MusicActivity::bannerDuration);
    QCOMPARE(notch.leading->cover()->coverSize(), 20.0);
    QCOMPARE(notch.trailing->waveform()->y(), restY);

    activity.update(track("Next song", "Other band", false)); // paused, no artwork
    QVERIFY(notch.leading->cover()->image().isNull());
    QCOMPARE(notch.trailing->waveform()->barHeights(), QList<qreal>(5, 2.0));
    shoot(&notch.root, "music-wings-paused-no-artwork");
}

void MusicViewsTest::waveformTicksOnlyWhilePlayingAndShown()
{
    Waveform waveform(clock, {}, Qt::white);
    waveform.setPlaying(true);
    QVERIFY(!waveform.isTicking()); // hidden: no wake-ups
    waveform.show();
    QVERIFY(waveform.isTicking());
    // The next wake-up is at the next step boundary since 2001-01-01.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 tick = WaveformHeights::tick(clock.now(), 0.18);
    QCOMPARE(clock.dueTimes().size(), 1);
    QVERIFY(qAbs(reference.msecsTo(clock.dueTimes().first()) - qint64((tick + 1) * 180)) <= 1);
    for (int bar = 0; bar < 5; ++bar)
        QCOMPARE(waveform.barHeights()[bar], WaveformHeights::barHeight(bar, tick, 10));
    clock.advance(0.18);
    QCOMPARE(waveform.barHeights()[0], WaveformHeights::barHeight(0, tick + 1, 10));
    QCOMPARE(clock.pending(), 1);

    waveform.setPlaying(false);
    QCOMPARE(clock.pending(), 0);
    QCOMPARE(waveform.barHeights(), QList<qreal>(5, 2.0));
    waveform.setPlaying(true);
    waveform.hide();
    QCOMPARE(clock.pending(), 0);
}

void MusicViewsTest::waveformsStepTogether()
{
    Waveform wing(clock, {}, Qt::white);
    Waveform section(clock, {30, 2, 22, 3, 0.18}, Qt::white);
    wing.show();
    section.show();
    wing.setPlaying(true);
    section.setPlaying(true);
    for (int i = 0; i < 3; ++i) {
        for (int bar = 0; bar < 5; ++bar)
            QCOMPARE(wing.barHeights()[bar] / 10, section.barHeights()[bar] / 22);
        clock.advance(0.18);
    }
}

void MusicViewsTest::emptyWaveform()
{
    Waveform waveform(clock, {0, 2, 10, 2, 0.18}, Qt::white);
    QCOMPARE(waveform.sizeHint(), QSize(0, 10));
    QVERIFY(waveform.barHeights().isEmpty());
}

QTEST_MAIN(MusicViewsTest)
#include "MusicViewsTest.moc"
