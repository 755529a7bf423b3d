// Sizes of the notch in every style and phase.
#include "NotchTestRig.h"

#include <QtTest>

Q_DECLARE_METATYPE(ScreenStyle)
Q_DECLARE_METATYPE(NotchPhase)

class NotchGeometryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void realNotchClosedSize();
    void sizes_data();
    void sizes();
    void islandSitsBelowTheEdgeUntilExpanded();
    void expanded_data();
    void expanded();
    void fullScreenHidesClosedWings();
    void wingSwap();
    void wingSwapWithReducedMotion();
    void alertAndBannerChooseTheirMotion();
    void inputRectFollowsTheSize();
    void pointerMoveMeasuresOnlyWhatItNeeds();
};

void NotchGeometryTest::realNotchClosedSize()
{
    NotchTestRig rig;
    NotchDisplay d = NotchTestRig::display(QRect(0, 0, 1512, 982));
    d.topInset = 32;
    d.auxiliaryTopLeftWidth = 600;
    d.auxiliaryTopRightWidth = 600;
    auto c = rig.make(ScreenStyle::realNotch, d);
    QCOMPARE(c->closedSize(), QSizeF(312, 32));
    QCOMPARE(c->size(), QSizeF(320, 32));
    // Without both areas the display gets the default notch.
    d.auxiliaryTopRightWidth.reset();
    QCOMPARE(NotchController::closedSizeFor(d, ScreenStyle::realNotch), QSizeF(185, 32));
}

void NotchGeometryTest::sizes_data()
{
    QTest::addColumn<ScreenStyle>("style");
    QTest::addColumn<bool>("activity");
    QTest::addColumn<qreal>("wing");
    QTest::addColumn<QSizeF>("banner");
    QTest::addColumn<QSizeF>("alert");
    QTest::addColumn<QSizeF>("closed");
    QTest::addColumn<QSizeF>("hovered");
    QTest::addColumn<QSizeF>("pressed");

    const QSizeF none(0, 0);
    QTest::newRow("hidden, idle") << ScreenStyle::hidden << false << 0.0 << none << none << QSizeF(185, 6)
                                  << QSizeF(206, 10.5) << QSizeF(199, 8);
    QTest::newRow("hidden, activity") << ScreenStyle::hidden << true << 60.0 << none << none << QSizeF(80, 24)
                                      << QSizeF(101, 28.5) << QSizeF(94, 26);
    QTest::newRow("drawn notch, idle") << ScreenStyle::fakeNotch << false << 60.0 << none << none << QSizeF(193, 32)
                                       << QSizeF(218, 36.5) << QSizeF(211, 34);
    QTest::newRow("drawn notch, wings") << ScreenStyle::fakeNotch << true << 60.0 << none << none
                                        << QSizeF(313, 32) << QSizeF(338, 36.5) << QSizeF(331, 34);
    QTest::newRow("drawn notch, wings and banner") << ScreenStyle::fakeNotch << true << 60.0 << QSizeF(20, 30) << none
                                                   << QSizeF(353, 62) << QSizeF(378, 66.5) << QSizeF(371, 64);
    QTest::newRow("island, wings") << ScreenStyle::island << true << 50.0 << none << none << QSizeF(285, 32)
                                   << QSizeF(306, 36.5) << QSizeF(299, 34);
    // An alert replaces every other growth: the flares still grow, the hover growth does not.
    QTest::newRow("drawn notch, alert") << ScreenStyle::fakeNotch << true << 60.0 << none << QSizeF(440, 56)
                                        << QSizeF(448, 88) << QSizeF(452, 88) << QSizeF(452, 88);
    QTest::newRow("island, alert") << ScreenStyle::island << false << 0.0 << none << QSizeF(300, 50)
                                   << QSizeF(300, 82) << QSizeF(300, 82) << QSizeF(300, 82);
}

void NotchGeometryTest::sizes()
{
    QFETCH(ScreenStyle, style);
    QFETCH(bool, activity);
    QFETCH(qreal, wing);
    QFETCH(QSizeF, banner);
    QFETCH(QSizeF, alert);
    NotchTestRig rig;
    rig.state.activity = activity;
    rig.state.wingWidth = wing;
    rig.state.bannerGrow = banner;
    rig.state.alertSize = alert;
    auto c = rig.make(style);
    c->refreshBannerGrow();
    c->refreshAlertSize();
    QTEST(c->size(), "closed");
    rig.moveTo(*c, c->notchFrame().center());
    QCOMPARE(c->phase(), NotchPhase::hovered);
    QTEST(c->size(), "hovered");
    c->setPressed(true);
    QTEST(c->size(), "pressed");
}

void NotchGeometryTest::islandSitsBelowTheEdgeUntilExpanded()
{
    NotchTestRig rig;
    auto island = rig.make(ScreenStyle::island);
    QCOMPARE(island->notchFrame(), QRectF(407.5, 6, 185, 32));
    rig.moveTo(*island, island->notchFrame().center());
    QCOMPARE(island->notchFrame().top(), 6.0);
    island->open(false, false);
    QCOMPARE(island->notchFrame().top(), 0.0);

    auto drawn = rig.make(ScreenStyle::fakeNotch);
    QCOMPARE(drawn->notchFrame(), QRectF(403.5, 0, 193, 32));
    QCOMPARE(drawn->hotRect(), QRectF(403.5, -1, 193, 34));
}

void NotchGeometryTest::expanded_data()
{
    QTest::addColumn<ScreenStyle>("style");
    QTest::addColumn<QString>("layout"); // L = leading section, T = trailing section
    QTest::addColumn<qreal>("page");
    QTest::addColumn<qreal>("footer");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("topBand");

    QTest::newRow("drawn, two and two") << ScreenStyle::fakeNotch << "LLTT" << 200.0 << 0.0 << QSizeF(430, 232) << 32.0;
    QTest::newRow("drawn, three and one") << ScreenStyle::fakeNotch << "LLLT" << 200.0 << 20.0 << QSizeF(494, 252)
                                          << 32.0;
    QTest::newRow("drawn, four leading") << ScreenStyle::fakeNotch << "LLLL" << 100.0 << 0.0 << QSizeF(558, 132)
                                         << 32.0;
    QTest::newRow("island, two") << ScreenStyle::island << "LT" << 200.0 << 0.0 << QSizeF(400, 238) << 38.0;
    QTest::newRow("island, one") << ScreenStyle::island << "L" << 200.0 << 0.0 << QSizeF(400, 208) << 8.0;
    QTest::newRow("hidden, none") << ScreenStyle::hidden << "" << 0.0 << 0.0 << QSizeF(380, 8) << 8.0;
    QTest::newRow("drawn, none") << ScreenStyle::fakeNotch << "" << 0.0 << 0.0 << QSizeF(410, 32) << 32.0;
    QTest::newRow("never taller than the panel") << ScreenStyle::fakeNotch << "LT" << 900.0 << 40.0
                                                 << QSizeF(430, 460) << 32.0;
}

void NotchGeometryTest::expanded()
{
    QFETCH(ScreenStyle, style);
    QFETCH(QString, layout);
    NotchTestRig rig;
    for (int i = 0; i < layout.size(); ++i)
        rig.state.sections.append({QStringLiteral("s%1").arg(i), 400, true, layout[i] == u'T'});
    QFETCH(qreal, footer);
    QFETCH(qreal, page);
    rig.state.footerHeight = footer;
    auto c = rig.make(style);
    for (int i = 0; i < layout.size(); ++i)
        c->setPageHeight(QStringLiteral("s%1").arg(i), page);
    c->open(false, false);
    QTEST(c->size(), "size");
    QTEST(c->topBand(), "topBand");
}

void NotchGeometryTest::fullScreenHidesClosedWings()
{
    NotchTestRig rig;
    rig.state.activity = true;
    rig.state.wingWidth = 60;
    auto c = rig.make(ScreenStyle::fakeNotch);
    QVERIFY(c->showWings());
    rig.space.setFullScreen({QRect(0, 0, 1920, 1080)});
    QVERIFY(c->isFullScreen());
    QVERIFY(!c->showWings());
    QCOMPARE(c->size(), QSizeF(193, 32));
    rig.moveTo(*c, c->notchFrame().center());
    QVERIFY(c->showWings());
    QCOMPARE(c->size(), QSizeF(338, 36.5));
    // A full-screen window on another display leaves this one alone.
    rig.space.setFullScreen({QRect(1920, 0, 1920, 1080)});
    QVERIFY(!c->isFullScreen());
}

void NotchGeometryTest::wingSwap()
{
    NotchTestRig rig;
    rig.state.activity = true;
    rig.state.wingWidth = 60;
    auto c = rig.make(ScreenStyle::fakeNotch);
    c->swapWings();
    QVERIFY(c->isSwappingWings());
    QCOMPARE(c->motion(), NotchMotion::wingSwapOut);
    QCOMPARE(c->size(), QSizeF(193, 32)); // shrinks to the bare notch
    rig.clock.advance(0.2);
    c->swapWings(); // a second change during the pause starts a second pause
    rig.clock.advance(0.06);
    QVERIFY(!c->isSwappingWings());
    QCOMPARE(c->motion(), NotchMotion::wingSwapIn);
    QCOMPARE(c->size(), QSizeF(313, 32));
    rig.clock.advance(0.3);
    QCOMPARE(rig.clock.pending(), 0);

    // Nothing to swap while expanded.
    c->open(false, false);
    c->swapWings();
    QVERIFY(!c->isSwappingWings());
}

void NotchGeometryTest::wingSwapWithReducedMotion()
{
    NotchTestRig rig;
    rig.motion.setReduceMotion(true);
    auto c = rig.make(ScreenStyle::fakeNotch);
    const auto before = c->motion();
    c->swapWings();
    QVERIFY(!c->isSwappingWings());
    QCOMPARE(c->motion(), before);
    QCOMPARE(rig.clock.pending(), 0);
}

void NotchGeometryTest::alertAndBannerChooseTheirMotion()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.state.alertSize = QSizeF(440, 56);
    c->refreshAlertSize();
    QCOMPARE(c->motion(), NotchMotion::alertIn);
    QCOMPARE(c->lastAlertSize(), QSizeF(440, 56));
    rig.state.alertSize = QSizeF(0, 0);
    c->refreshAlertSize();
    QCOMPARE(c->motion(), NotchMotion::alertOut);
    QCOMPARE(c->alertSize(), QSizeF(0, 0));
    QCOMPARE(c->lastAlertSize(), QSizeF(440, 56)); // kept while the card fades out

    rig.state.bannerGrow = QSizeF(10, 30);
    c->refreshBannerGrow();
    QCOMPARE(c->motion(), NotchMotion::alertIn);
    rig.state.bannerGrow = QSizeF(10, 20);
    c->refreshBannerGrow();
    QCOMPARE(c->motion(), NotchMotion::alertOut);

    // While expanded the sizes are stored without choosing a motion.
    c->open(false, false);
    rig.state.alertSize = QSizeF(100, 40);
    c->refreshAlertSize();
    QCOMPARE(c->motion(), NotchMotion::expand);
    QCOMPARE(c->alertSize(), QSizeF(100, 40));
}

void NotchGeometryTest::inputRectFollowsTheSize()
{
    NotchTestRig rig;
    rig.state.sections = {{QStringLiteral("a")}};
    auto c = rig.make(ScreenStyle::fakeNotch);
    QCOMPARE(rig.surface->frame, QRect(460, 0, 1000, 460));
    // The pixels whose positions lie in the hot rectangle (403.5 … 596.5 × −1 … 33), edges included.
    QCOMPARE(rig.surface->inputRects.last(), QRect(QPoint(404, -1), QPoint(596, 33)));
    rig.moveTo(*c, c->notchFrame().center());
    QCOMPARE(rig.surface->inputRects.last(), c->inputRect());
    c->setPageHeight(QStringLiteral("a"), 200);
    c->open(false, false);
    QCOMPARE(rig.surface->inputRects.last(), QRect(QPoint(285, -1), QPoint(715, 233)));
    rig.state.alertSize = QSizeF(300, 50);
    c->collapse();
    c->refreshAlertSize();
    QCOMPARE(rig.surface->inputRects.last(), c->inputRect());
    const int count = rig.surface->inputRects.size();
    rig.moveTo(*c, QPointF(10, 300)); // nothing changed: the panel is not told again
    QCOMPARE(rig.surface->inputRects.size(), count);
}

void NotchGeometryTest::pointerMoveMeasuresOnlyWhatItNeeds()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.state.activityVisibleCalls = 0;
    rig.moveTo(*c, QPointF(10, 300));
    QVERIFY(rig.state.activityVisibleCalls > 0);
    QVERIFY(rig.state.activityVisibleCalls <= 4);
}

QTEST_GUILESS_MAIN(NotchGeometryTest)
#include "NotchGeometryTest.moc"
