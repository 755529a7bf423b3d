// The music views' animations on a stepped frame pulse (the device list's are with its other
// tests): each ends exactly where its state says,
// runs no frames once settled, and follows reduced motion.
#include "DesignSystem/ViewMotion.h"
#include "MusicFakes.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicSection.h"
#include "MusicFeature/MusicViews.h"
#include "Support/ManualClock.h"
#include "Support/ManualFrameTicker.h"
#include "Support/PaintCounter.h"
#include "Support/Screenshot.h"

#include <QTest>

namespace {

NowPlaying track(const QString &title, bool playing = true)
{
    NowPlaying value;
    value.title = title;
    value.artist = QStringLiteral("Band");
    value.duration = 200;
    value.isPlaying = playing;
    return value;
}

bool between(double v, double a, double b)
{
    return v > std::min(a, b) + 1e-6 && v < std::max(a, b) - 1e-6;
}

void withAndWithoutReducedMotion()
{
    QTest::addColumn<bool>("reduce");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
}

} // namespace

class MusicMotionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        settings.setReduceMotion(false);
        ViewMotion::setEnvironment(&root, &ticker, &settings);
    }

    // The wings spring down with the banner and back up when it goes; under reduced motion
    // they jump.
    void wingsSpringWithTheBanner_data() { withAndWithoutReducedMotion(); }
    void wingsSpringWithTheBanner()
    {
        QFETCH(bool, reduce);
        settings.setReduceMotion(reduce);
        MusicActivity activity(media, clock);
        activity.update(track("Song", false)); // paused: the waveform stands still
        QWidget notch(&root);
        auto *leading = new MusicWingLeading(activity, &notch);
        auto *trailing = new MusicWingTrailing(activity, clock, &notch);
        leading->setGeometry(0, 0, 50, 44);
        trailing->setGeometry(230, 0, 50, 44);
        notch.resize(280, 44);
        root.show();

        activity.update(track("Next", false));
        clock.advance(MusicActivity::swapDelay); // the banner shows
        QVERIFY(activity.showsBanner());
        if (reduce) {
            QVERIFY(!ticker.framesRunning());
        } else {
            ticker.advance(0.1);
            QVERIFY(between(leading->cover()->coverSize(), 20, 28));
            QVERIFY(between(trailing->animator().value(0), 0, 5));
            saveScreenshot(&notch, QStringLiteral("music-wings-banner-in-mid"), 3);
            ticker.advance(2);
        }
        QCOMPARE(leading->cover()->coverSize(), 28.0);
        QCOMPARE(leading->animator().value(1), 5.0);
        QCOMPARE(trailing->animator().value(0), 5.0);
        saveScreenshot(&notch, QStringLiteral("music-wings-banner-settled"), 3);

        clock.advance(MusicActivity::bannerDuration); // the banner goes
        QVERIFY(!activity.showsBanner());
        QCOMPARE(ticker.framesRunning(), !reduce);
        ticker.advance(2);
        QCOMPARE(leading->cover()->coverSize(), 20.0);
        QCOMPARE(trailing->animator().value(0), 0.0);
        QVERIFY(!ticker.framesRunning());
        root.hide();
    }

    // The bars glide to each step's heights and down to dots when playback stops, in two
    // frames per step woken on the clock (the middle of a glide, and its end, which starts the
    // next one); the display's frame pulse is not used, nothing paints twice for one picture,
    // and a hidden waveform does not wake.
    void waveformGlidesInTwoFramesAStep()
    {
        const double step = Waveform::Style{}.step;
        Waveform waveform(clock, {}, Qt::white, &root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        PaintCounter paints(&waveform);
        PaintCounter around(&root); // what shows through the waveform's transparent parts
        // Start at a step boundary, as the steps count from 2001-01-01.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        const qint64 tick = WaveformHeights::tick(clock.now(), step) + 1;
        clock.advanceTo(reference.addMSecs(qRound64(double(tick) * step * 1000)));
        PaintCounter::flush();
        paints.count = 0;
        around.area = QRegion();

        const QList<qreal> dots(5, 2.0);
        waveform.setPlaying(true);
        const QList<qreal> first = waveform.targetHeights();
        QCOMPARE(waveform.barHeights(), dots); // the glide up from the dots starts now
        for (int s = 0; s < 4; ++s) {
            const QList<qreal> from = waveform.barHeights();
            const QList<qreal> to = waveform.targetHeights();
            QCOMPARE(clock.dueTimes(), QList<QDateTime>{clock.now().addMSecs(qRound64(step * 500))});
            clock.advance(step / 2);
            for (int bar = 0; bar < 5; ++bar)
                QVERIFY(qAbs(waveform.barHeights()[bar] - (from[bar] + to[bar]) / 2) < 1e-6);
            PaintCounter::flush();
            clock.advance(step / 2);
            QCOMPARE(waveform.barHeights(), to);
            PaintCounter::flush();
            QCOMPARE(paints.count, 2 * (s + 1));
        }
        QVERIFY(first != waveform.targetHeights());
        QVERIFY(!ticker.framesRunning());
        QVERIFY(QRegion(waveform.geometry()).contains(around.area.boundingRect()));

        waveform.setPlaying(false);
        clock.advance(step);
        QCOMPARE(waveform.barHeights(), dots);
        QCOMPARE(clock.pending(), 0);

        root.hide();
        waveform.setPlaying(true);
        clock.advance(1);
        QVERIFY(!waveform.isTicking());
        QCOMPARE(clock.pending(), 0);
    }

    // Under reduced motion the bars step: one wake a step, at its boundary.
    void waveformStepsUnderReducedMotion()
    {
        settings.setReduceMotion(true);
        const double step = Waveform::Style{}.step;
        Waveform waveform(clock, {}, Qt::white, &root);
        root.show();
        waveform.setPlaying(true);
        QCOMPARE(waveform.barHeights(), waveform.targetHeights());
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(clock.pending(), 1);
            clock.advanceTo(clock.dueTimes().first());
            QCOMPARE(waveform.barHeights(), waveform.targetHeights());
        }
        QCOMPARE(WaveformHeights::tick(clock.now(), step) * step * 1000,
                 double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(clock.now())));
        root.hide();
    }

    // A change of track fades, blurs and shrinks the old one out and brings the new one back;
    // under reduced motion it only fades. At rest nothing is drawn through an effect.
    void sectionFadesThroughTheSwap_data() { withAndWithoutReducedMotion(); }
    void sectionFadesThroughTheSwap()
    {
        QFETCH(bool, reduce);
        settings.setReduceMotion(reduce);
        MusicActivity activity(media, clock);
        activity.update(track("Song", false));
        auto *section = new MusicSection(activity, clock, &root);
        section->resize(420, 200);
        root.show();
        QCOMPARE(section->trackOpacity(), 1.0);

        activity.update(track("Other", false));
        ticker.advance(NotchMotion::fadeDuration / 2);
        const FadeEffect *effect = section->findChild<FadeEffect *>();
        QVERIFY(effect);
        const FadeEffect::Look mid = effect->look();
        QVERIFY(between(mid.opacity, 0, 1));
        QCOMPARE(mid.blur > 0, !reduce);
        QCOMPARE(mid.scale < 1, !reduce);
        if (!reduce)
            saveScreenshot(section, QStringLiteral("music-section-swap-mid"), 2);
        ticker.advance(NotchMotion::fadeDuration);
        QCOMPARE(section->trackOpacity(), 0.0);

        clock.advance(MusicActivity::swapDelay);
        QCOMPARE(section->titleText(), QStringLiteral("Other"));
        ticker.advance(NotchMotion::fadeDuration + 0.02);
        QCOMPARE(section->trackOpacity(), 1.0);
        QVERIFY(!section->findChild<FadeEffect *>()); // drawn directly again
        QVERIFY(!ticker.framesRunning());
        delete section;
        root.hide();
    }

private:
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 50), Qt::UTC)};
    FakeMediaService media;
    ManualFrameTicker ticker;
    MotionSettings settings;
    QWidget root;
};

QTEST_MAIN(MusicMotionTest)
#include "MusicMotionTest.moc"
