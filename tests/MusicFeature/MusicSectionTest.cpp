#include "DesignSystem/NotchEnvironment.h"
#include "MusicFakes.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/DeviceMenu.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicSection.h"
#include "Support/ManualClock.h"
#include "Support/Screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

NowPlaying track(double elapsed, std::optional<double> duration, bool playing, double stampOffset = 0,
                 bool canShuffle = false)
{
    NowPlaying value;
    value.title = "Song";
    value.artist = "Band";
    value.elapsed = elapsed;
    value.duration = duration;
    value.timestamp = t0.addMSecs(qint64(stampOffset * 1000));
    value.isPlaying = playing;
    value.canShuffle = canShuffle;
    return value;
}

void shoot(QWidget *w, const QString &name)
{
    saveScreenshot(w, name, 3);
}

AudioRoute route(bool micInUse)
{
    return AudioRoute{{{"Speakers", "hifispeaker", "speakers"}, {"Headset", "headphones", "headset"}}, "headset",
                      {{"Built-in microphone", "laptopcomputer", "builtin"}}, "builtin", micInUse};
}

} // namespace

class MusicSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { media.commands.clear(), media.seeks.clear(); }
    void shownPosition_data();
    void shownPosition();
    void seekTarget_data();
    void seekTarget();
    void outputSymbol_data();
    void outputSymbol();
    void firstSlot_data();
    void firstSlot();
    void sectionSendsCommandsAndSeeks();
    void blankWithoutTrackAndFadesWhileSwapping();
    void callSection();

private:
    ManualClock clock{t0};
    FakeMediaService media;
    FakeCallService calls;
};

void MusicSectionTest::shownPosition_data()
{
    QTest::addColumn<NowPlaying>("value");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("remaining");
    QTest::newRow("capped at the duration") << track(90, 95, true, -10) << 95.0 << "-0:00";
    QTest::newRow("future timestamp floors at 0") << track(0, 200, true, 5) << 0.0 << "-3:20";
    QTest::newRow("paused stays at elapsed") << track(30, 200, false, -600) << 30.0 << "-2:50";
    QTest::newRow("no duration counts up") << track(10, std::nullopt, true, -5) << 15.0 << "-0:00";
    QTest::newRow("an hour long") << track(0, 3720, false) << 0.0 << "-1:02:00";
}

void MusicSectionTest::shownPosition()
{
    QFETCH(NowPlaying, value);
    QFETCH(double, position);
    QFETCH(QString, remaining);
    QCOMPARE(MusicProgress::shownPosition(value, t0), position);
    MusicActivity activity(media, clock);
    activity.update(value);
    Progress progress(activity, clock);
    QCOMPARE(progress.remainingText(), remaining);
}

void MusicSectionTest::seekTarget_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<std::optional<double>>("duration");
    QTest::addColumn<std::optional<double>>("target");
    QTest::newRow("middle") << 100.0 << std::optional(200.0) << std::optional(100.0);
    QTest::newRow("left of the bar") << -30.0 << std::optional(200.0) << std::optional(0.0);
    QTest::newRow("right of the bar") << 250.0 << std::optional(200.0) << std::optional(200.0);
    QTest::newRow("no duration") << 100.0 << std::optional<double>() << std::optional<double>();
}

void MusicSectionTest::seekTarget()
{
    QFETCH(double, x);
    QFETCH(std::optional<double>, duration);
    QFETCH(std::optional<double>, target);
    QCOMPARE(MusicProgress::seekTarget(x, 200, duration), target);
}

void MusicSectionTest::outputSymbol_data()
{
    QTest::addColumn<std::optional<AudioRoute>>("value");
    QTest::addColumn<QString>("symbol");
    AudioRoute missing = route(false);
    missing.output = "gone";
    QTest::newRow("current output") << std::optional(route(false)) << "headphones";
    QTest::newRow("output not listed") << std::optional(missing) << "speaker.wave.2.fill";
    QTest::newRow("no route") << std::optional<AudioRoute>() << "speaker.wave.2.fill";
}

void MusicSectionTest::outputSymbol()
{
    QFETCH(std::optional<AudioRoute>, value);
    QFETCH(QString, symbol);
    QCOMPARE(::outputSymbol(value), symbol);
}

void MusicSectionTest::firstSlot_data()
{
    QTest::addColumn<bool>("micInUse");
    QTest::addColumn<bool>("canShuffle");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("opensInputs");
    QTest::newRow("microphone wins over shuffle") << true << true << "mic.fill" << true;
    QTest::newRow("shuffle") << false << true << "shuffle" << false;
    QTest::newRow("empty column") << false << false << "" << false;
}

void MusicSectionTest::firstSlot()
{
    QFETCH(bool, micInUse);
    QFETCH(bool, canShuffle);
    QFETCH(QString, symbol);
    QFETCH(bool, opensInputs);
    MusicActivity activity(media, clock);
    activity.update(track(0, 200, true, 0, canShuffle));
    activity.updateRoute(route(micInUse));
    MusicSection section(activity, clock);
    section.resize(380, 200);
    section.show();
    QCOMPARE(section.firstControl()->symbol(), symbol);
    section.firstControl()->click();
    QCOMPARE(section.menu().shows() && section.menu().inputs(), opensInputs);
    QCOMPARE(media.commands, symbol == "shuffle" ? QList<MediaCommand>{MediaCommand::toggleShuffle} : QList<MediaCommand>{});
    if (opensInputs)
        QCOMPARE(section.firstControl()->color().alphaF(), 0.9f);
}

void MusicSectionTest::sectionSendsCommandsAndSeeks()
{
    MusicActivity activity(media, clock);
    QBuffer buffer;
    QImage cover(64, 64, QImage::Format_ARGB32);
    cover.fill(QColor(40, 120, 200));
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    NowPlaying value = track(75, 200, true, 0, true);
    value.artwork = buffer.data();
    activity.update(value);
    QTRY_VERIFY(!activity.artwork().isNull());
    activity.updateRoute(route(false));
    QWidget page;
    NotchEnvironment::setIsExpanded(&page, true);
    auto *section = new MusicSection(activity, clock);
    auto *pageLayout = new QVBoxLayout(&page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(section);
    section->setFixedWidth(380);
    page.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(section->titleText(), QString("Song"));
    QCOMPARE(section->playControl()->symbol(), QString("pause.fill"));
    section->previousControl()->click();
    section->playControl()->click();
    section->nextControl()->click();
    QCOMPARE(media.commands, (QList<MediaCommand>{MediaCommand::previous, MediaCommand::togglePlayPause, MediaCommand::next}));

    clock.advance(1);
    QCOMPARE(section->progress()->elapsedText(), QString("1:16"));
    const QRectF bar = section->progress()->barRect();
    QTest::mouseClick(section->progress(), Qt::LeftButton, {}, bar.center().toPoint());
    QCOMPARE(media.seeks.size(), 1);
    QVERIFY(qAbs(media.seeks.first() - 100) < 2);
    shoot(section, "music-section");

    section->outputControl()->click();
    QVERIFY(section->menu().shows() && !section->menu().inputs());
    QCOMPARE(section->outputControl()->symbol(), QString("headphones"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page.adjustSize();
    shoot(&page, "music-section-output-list");
}

void MusicSectionTest::blankWithoutTrackAndFadesWhileSwapping()
{
    MusicActivity activity(media, clock);
    MusicSection section(activity, clock);
    QVERIFY(!section.showsTrack());
    QCOMPARE(section.minimumHeight(), 60);
    activity.update(track(0, 200, true));
    QVERIFY(section.showsTrack());
    NowPlaying other = track(0, 200, true);
    other.title = "Other";
    activity.update(other);
    QCOMPARE(section.trackOpacity(), 0.0);
    QCOMPARE(section.titleText(), QString("Song")); // the old track fades out
    clock.advance(MusicActivity::swapDelay);
    QCOMPARE(section.trackOpacity(), 1.0);
    QCOMPARE(section.titleText(), QString("Other"));
}

void MusicSectionTest::callSection()
{
    CallActivity activity(calls, clock, {});
    MusicActivity music(media, clock);
    CallSection section(activity, music, clock, {});
    QVERIFY(section.layoutView()->isHidden());
    activity.update(Call{"abc-defg-hij", "Chrome", false, false, std::nullopt});
    QVERIFY(!section.layoutView()->isHidden());
}

QTEST_MAIN(MusicSectionTest)
#include "MusicSectionTest.moc"
