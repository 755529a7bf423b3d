#include "DesignSystem/SpringAnimator.h"
#include "Support/ManualFrameTicker.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(Motion)

class SpringAnimatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every motion ends exactly on its target and then nothing ticks any more.
    void settlesExactlyAndStopsTicking_data()
    {
        QTest::addColumn<Motion>("motion");
        QTest::newRow("expand (overshoots)") << NotchMotion::expand;
        QTest::newRow("collapse (critical)") << NotchMotion::collapse;
        QTest::newRow("hover") << NotchMotion::hover;
        QTest::newRow("page with a fling") << NotchMotion::page(8, 0.25);
        QTest::newRow("overdamped") << Motion::springWith(100, 40);
        QTest::newRow("reduced") << NotchMotion::reduced;
    }
    void settlesExactlyAndStopsTicking()
    {
        QFETCH(Motion, motion);
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {185, 32});
        QSignalSpy settled(&a, &SpringAnimator::settled);
        a.animateTo({420.5, 300.25}, motion);
        QVERIFY(ticker.framesRunning());
        ticker.advance(5);
        QCOMPARE(settled.count(), 1);
        QCOMPARE(a.value(), (std::vector<double>{420.5, 300.25}));
        QVERIFY(!a.isAnimating());
        QVERIFY(!ticker.framesRunning());
        QCOMPARE(ticker.attachedCount(), 0);
        QCOMPARE(ticker.advance(1), 0);
    }

    // The page spring without bounce never overshoots and is nearly there after 0.45 s.
    void pageWithoutBounceDoesNotOvershoot()
    {
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {0});
        double highest = 0;
        connect(&a, &SpringAnimator::valueChanged, &a, [&] { highest = std::max(highest, a.value(0)); });
        a.animateTo({100}, NotchMotion::page(0, 0.0));
        ticker.advance(0.45);
        QVERIFY2(a.value(0) > 98 && a.value(0) < 100, qPrintable(QString::number(a.value(0))));
        ticker.advance(3);
        QCOMPARE(highest, 100.0);
        QVERIFY(!a.isAnimating());
    }

    void bouncySpringOvershoots()
    {
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {0});
        double highest = 0;
        connect(&a, &SpringAnimator::valueChanged, &a, [&] { highest = std::max(highest, a.value(0)); });
        a.animateTo({100}, NotchMotion::hover);
        ticker.advance(3);
        QVERIFY(highest > 105);
        QCOMPARE(a.value(0), 100.0);
    }

    // Retargeting mid-flight starts from where the value is, at the speed it had.
    void retargetKeepsPositionAndVelocity()
    {
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {0});
        a.animateTo({100}, NotchMotion::standard);
        ticker.advance(0.1);
        const double position = a.value(0);
        const double velocity = a.velocity()[0];
        QVERIFY(velocity > 100);
        a.animateTo({-50}, NotchMotion::standard);
        // One frame later it is still moving up: the velocity carried over.
        ticker.advance(1.0 / 60);
        QVERIFY2(a.value(0) > position, qPrintable(QString::number(a.value(0))));
        QVERIFY(std::abs(a.value(0) - position - velocity / 60) < velocity / 60 * 0.5);
        ticker.advance(5);
        QCOMPARE(a.value(0), -50.0);
    }

    // An initial velocity is a fraction of the distance per second, towards the target.
    void initialVelocityIsAFractionOfTheDistance()
    {
        ManualFrameTicker ticker;
        SpringAnimator still(ticker, {0});
        SpringAnimator flung(ticker, {0});
        still.animateTo({200}, NotchMotion::page(0, 0.15));
        flung.animateTo({200}, NotchMotion::page(4, 0.15));
        QCOMPARE(flung.velocity()[0], 800.0);
        ticker.advance(2.0 / 60);
        QVERIFY(flung.value(0) > still.value(0) + 10);
    }

    void reducedCurveEndsOnTime()
    {
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {0, 1});
        a.animateTo({10, 0}, NotchMotion::reduced);
        ticker.advance(0.1);
        QVERIFY(std::abs(a.value(0) - 5) < 0.01); // ease-in-out is symmetric
        ticker.advance(0.1 + 1e-6);
        QVERIFY(!a.isAnimating());
        QCOMPARE(a.value(), (std::vector<double>{10, 0}));
    }

    void jumpsAndNoOps()
    {
        ManualFrameTicker ticker;
        SpringAnimator a(ticker, {4, 8});
        QSignalSpy changed(&a, &SpringAnimator::valueChanged);
        a.animateTo({4, 8}, NotchMotion::expand); // already there
        QVERIFY(!ticker.framesRunning());
        a.animateTo({15, 30}, NotchMotion::expand);
        ticker.advance(0.05);
        a.moveTo({6, 10}, std::nullopt); // no animation: jump and stop
        QCOMPARE(a.value(), (std::vector<double>{6, 10}));
        QVERIFY(!ticker.framesRunning());
        QVERIFY(changed.count() >= 2);
    }

    // The ticker runs as fast as the most demanding moving animation: a slow one alone gets
    // its own interval, one that wants every frame brings the display's rate back while it
    // moves, and a slow animation still ends exactly on its target.
    void tickerRunsAtTheRateItsAnimationsNeed()
    {
        ManualFrameTicker ticker;
        const double display = ticker.frameInterval();
        QVERIFY(display > 0 && display < 0.05);
        SpringAnimator slow(ticker, {0});
        SpringAnimator slower(ticker, {0});
        SpringAnimator fast(ticker, {0});
        slow.setFrameInterval(0.06);
        slower.setFrameInterval(0.2);
        slower.animateTo({1}, Motion::easeInOut(1));
        QCOMPARE(ticker.frameInterval(), 0.2);
        slow.animateTo({10}, Motion::easeInOut(0.18));
        QCOMPARE(ticker.frameInterval(), 0.06);
        fast.animateTo({5}, NotchMotion::hover);
        QCOMPARE(ticker.frameInterval(), display);
        ticker.advance(0.18);
        QCOMPARE(slow.value(0), 10.0);
        QVERIFY(!slow.isAnimating());
        ticker.advance(3);
        QVERIFY(!fast.isAnimating() && !slower.isAnimating());
        QCOMPARE(ticker.frameInterval(), display);
        QVERIFY(!ticker.framesRunning());

        // A frame interval below the display's takes every display frame.
        slow.setFrameInterval(0.001);
        slow.animateTo({0}, Motion::easeInOut(0.18));
        QCOMPARE(ticker.frameInterval(), display);
    }

    // The real ticker follows the display and stops its timer when everything has settled.
    void realTickerStopsWhenSettled()
    {
        FrameTicker ticker;
        SpringAnimator a(ticker, {0});
        a.animateTo({1}, NotchMotion::reduced);
        QVERIFY(ticker.isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(!a.isAnimating(), 2000);
        QCOMPARE(a.value(0), 1.0);
        QVERIFY(!ticker.isTicking());
        QVERIFY(!ticker.findChild<QTimer *>() || !ticker.findChild<QTimer *>()->isActive());
    }

    // With a longer frame interval the real ticker delivers far fewer frames over the same
    // motion, which still ends on its target.
    void realTickerDeliversFewerFramesToASlowAnimation()
    {
        FrameTicker ticker;
        SpringAnimator a(ticker, {0});
        a.setFrameInterval(0.1);
        int frames = 0;
        connect(&a, &SpringAnimator::valueChanged, &a, [&frames] { ++frames; });
        a.animateTo({1}, Motion::easeInOut(0.3));
        QTRY_VERIFY_WITH_TIMEOUT(!a.isAnimating(), 2000);
        QCOMPARE(a.value(0), 1.0);
        QVERIFY2(frames >= 1 && frames <= 5, qPrintable(QString::number(frames)));
        QVERIFY(!ticker.isTicking());
    }
};

QTEST_MAIN(SpringAnimatorTest)
#include "SpringAnimatorTest.moc"
