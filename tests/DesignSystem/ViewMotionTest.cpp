#include "DesignSystem/Motion.h"
#include "DesignSystem/ViewMotion.h"

#include "Support/ManualFrameTicker.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ReducedMotion)

class ViewMotionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The frame pulse is found from inside the widget that carries it, and not once it is gone.
    void environmentIsInherited()
    {
        auto ticker = std::make_unique<ManualFrameTicker>();
        MotionSettings settings(0.15, true);
        QWidget outer;
        auto *inner = new QWidget(new QWidget(&outer));
        QVERIFY(!ViewMotion::ticker(inner));
        QVERIFY(!ViewMotion::reduceMotion(inner));
        ViewMotion::setEnvironment(&outer, ticker.get(), &settings);
        QCOMPARE(ViewMotion::ticker(inner), ticker.get());
        QVERIFY(ViewMotion::reduceMotion(inner));
        ticker.reset();
        QVERIFY(!ViewMotion::ticker(inner));
    }

    // A shown view under a ticker animates and ends exactly on its target, after which no
    // frames run; a hidden view or one without a ticker jumps.
    void animatesOnlyWhereItCan()
    {
        ManualFrameTicker ticker;
        MotionSettings settings;
        QWidget outer;
        outer.resize(50, 50);
        auto *view = new QWidget(&outer);
        ViewAnimator animator(view, {0.0, 20.0});
        QSignalSpy settled(&animator, &ViewAnimator::settled);

        animator.animateTo({1.0, 28.0}, NotchMotion::alertIn, ReducedMotion::skip);
        QCOMPARE(animator.value(), (std::vector<double>{1.0, 28.0})); // no ticker: jumped
        QVERIFY(!ticker.framesRunning());

        ViewMotion::setEnvironment(&outer, &ticker, &settings);
        animator.animateTo({0.0, 20.0}, NotchMotion::alertIn, ReducedMotion::skip);
        QCOMPARE(animator.value(1), 20.0); // hidden: jumped
        QVERIFY(!ticker.framesRunning());

        outer.show();
        animator.animateTo({1.0, 28.0}, NotchMotion::alertOut, ReducedMotion::skip);
        QVERIFY(ticker.framesRunning());
        ticker.advance(0.1);
        QVERIFY(animator.value(1) > 20.0 && animator.value(1) < 28.0);
        ticker.advance(3);
        QVERIFY(!ticker.framesRunning());
        QCOMPARE(animator.value(), (std::vector<double>{1.0, 28.0}));
        QCOMPARE(settled.count(), 1);
    }

    void reducedMotion_data()
    {
        QTest::addColumn<ReducedMotion>("reduced");
        QTest::addColumn<bool>("animates");
        QTest::addColumn<double>("duration"); // of the motion used, 0 for the spring itself
        QTest::newRow("replace") << ReducedMotion::replace << true << NotchMotion::reduced.duration;
        QTest::newRow("skip") << ReducedMotion::skip << false << 0.0;
        QTest::newRow("keep") << ReducedMotion::keep << true << 0.0;
    }
    void reducedMotion()
    {
        QFETCH(ReducedMotion, reduced);
        QFETCH(bool, animates);
        QFETCH(double, duration);
        ManualFrameTicker ticker;
        MotionSettings settings(0.15, true);
        QWidget view;
        ViewMotion::setEnvironment(&view, &ticker, &settings);
        view.show();
        ViewAnimator animator(&view, {0.0});
        const auto used = animator.motionFor(NotchMotion::standard, reduced);
        QCOMPARE(used.has_value(), animates);
        if (used)
            QCOMPARE(*used, duration > 0 ? NotchMotion::reduced : NotchMotion::standard);
        animator.animateTo({1.0}, NotchMotion::standard, reduced);
        QCOMPARE(animator.isAnimating(), animates);
        ticker.advance(2);
        QCOMPARE(animator.value(0), 1.0);
        QVERIFY(!ticker.framesRunning());
    }

    // The fade draws the widget dimmer, spread by its blur, smaller by its scale and moved by its
    // offset; at rest it takes itself off the widget.
    void fadeEffectLooks()
    {
        QWidget host;
        host.resize(60, 60);
        auto *square = new QWidget(&host);
        square->setGeometry(20, 20, 20, 20);
        square->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        square->setPalette(palette);
        const auto render = [&] {
            QImage img(host.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            host.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            return img;
        };

        FadeEffect::apply(square, {0.5, 0, 1});
        QVERIFY(qobject_cast<FadeEffect *>(square->graphicsEffect()));
        QVERIFY(std::abs(qGray(render().pixel(30, 30)) - 128) < 12);

        FadeEffect::apply(square, {1, 6, 1});
        QVERIFY2(qGray(render().pixel(17, 30)) > 10, "the blur spreads past the edge");

        FadeEffect::apply(square, {1, 0, 0.5});
        const QImage small = render();
        QCOMPARE(qGray(small.pixel(30, 30)), 255);
        QCOMPARE(qGray(small.pixel(22, 22)), 0);

        FadeEffect::apply(square, {1, 0, 1, -6});
        const QImage raised = render();
        QCOMPARE(qGray(raised.pixel(30, 15)), 255);
        QCOMPARE(qGray(raised.pixel(30, 36)), 0);
        QCOMPARE(square->y(), 20);

        FadeEffect::apply(square, {});
        QVERIFY(!square->graphicsEffect());
        QCOMPARE(qGray(render().pixel(21, 21)), 255);
    }
};

QTEST_MAIN(ViewMotionTest)
#include "ViewMotionTest.moc"
