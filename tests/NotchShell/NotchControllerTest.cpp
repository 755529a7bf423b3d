// The phase machine: hover, press, open, the keep zone, collapse vetoes and Escape.
#include "NotchTestRig.h"

#include <QtTest>

Q_DECLARE_METATYPE(ScreenStyle)

class NotchControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hoverAndPressChooseTheirMotions();
    void reducedMotionUsesOneMotion();
    void openTakesTheKeyboardAndCollapseGivesItBack();
    void keepZone_data();
    void keepZone();
    void openedElsewhereWaitsForThePointer();
    void pageKeepsOpenOnlyAgainstLeaving();
    void applicationKeepsOpenAgainstEverythingButCollapse();
    void escape_data();
    void escape();
    void otherWindowOfTheApplicationKeepsItOpen();
    void pageChangeKeepsTheOldCardArea();
    void outsideClicksAreWatchedOnlyWhileExpanded();
    void teardownEndsEverything();
};

void NotchControllerTest::hoverAndPressChooseTheirMotions()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    QCOMPARE(c->phase(), NotchPhase::closed);
    QCOMPARE(c->motion(), NotchMotion::unhover);
    rig.moveTo(*c, c->notchFrame().center());
    QCOMPARE(c->phase(), NotchPhase::hovered);
    QCOMPARE(c->motion(), NotchMotion::hover);
    c->setPressed(true);
    QCOMPARE(c->motion(), NotchMotion::press);
    // Further moves over the notch change nothing.
    QSignalSpy phases(c.get(), &NotchController::phaseAssigned);
    rig.moveTo(*c, c->notchFrame().center() + QPointF(3, 0));
    QCOMPARE(phases.count(), 0);
    QVERIFY(c->isPressed());
    c->open(true, true);
    QCOMPARE(c->motion(), NotchMotion::expand);
    QVERIFY(!c->isPressed());
    QVERIFY(rig.surface->expanded);
    c->collapse();
    QCOMPARE(c->motion(), NotchMotion::collapse);
    rig.moveTo(*c, c->notchFrame().center());
    rig.moveTo(*c, QPointF(10, 400));
    QCOMPARE(c->phase(), NotchPhase::closed);
    QCOMPARE(c->motion(), NotchMotion::unhover);
}

void NotchControllerTest::reducedMotionUsesOneMotion()
{
    NotchTestRig rig;
    rig.motion.setReduceMotion(true);
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.moveTo(*c, c->notchFrame().center());
    QCOMPARE(c->motion(), NotchMotion::reduced);
    c->setPressed(true);
    QCOMPARE(c->motion(), NotchMotion::reduced);
    c->open(false, false);
    QCOMPARE(c->motion(), NotchMotion::reduced);
    c->collapse();
    QCOMPARE(c->motion(), NotchMotion::reduced);
}

void NotchControllerTest::openTakesTheKeyboardAndCollapseGivesItBack()
{
    NotchTestRig rig;
    rig.space.active = 1234;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.clickOpen(*c);
    QVERIFY(rig.surface->key);
    QVERIFY(c->hasEntered());
    c->collapse();
    QCOMPARE(rig.space.activated, QList<quintptr>{1234});
    QVERIFY(!rig.surface->expanded);
    // Collapsing in another phase does nothing.
    c->collapse();
    QCOMPARE(rig.space.activated.size(), 1);

    // A click on the bare desktop hands the keyboard back; a click on another window leaves it
    // with that window.
    rig.space.windows = {QRect(0, 800, 500, 200)};
    rig.clickOpen(*c);
    rig.space.pressButton(QPoint(1500, 900));
    QCOMPARE(c->phase(), NotchPhase::closed);
    QCOMPARE(rig.space.activated, (QList<quintptr>{1234, 1234}));
    rig.clickOpen(*c);
    rig.space.pressButton(QPoint(100, 900));
    QCOMPARE(c->phase(), NotchPhase::closed);
    QCOMPARE(rig.space.activated.size(), 2);
}

void NotchControllerTest::keepZone_data()
{
    QTest::addColumn<ScreenStyle>("style");
    QTest::addColumn<QPointF>("offset"); // from the card's right edge / bottom edge
    QTest::addColumn<bool>("closes");
    QTest::newRow("drawn, 40 beside") << ScreenStyle::fakeNotch << QPointF(40, 0) << true;
    QTest::newRow("drawn, 30 beside") << ScreenStyle::fakeNotch << QPointF(30, 0) << false;
    QTest::newRow("real, 40 beside") << ScreenStyle::realNotch << QPointF(40, 0) << true;
    QTest::newRow("island, 40 beside") << ScreenStyle::island << QPointF(40, 0) << false;
    QTest::newRow("hidden, 40 beside") << ScreenStyle::hidden << QPointF(40, 0) << false;
    QTest::newRow("hidden, 60 beside") << ScreenStyle::hidden << QPointF(60, 0) << true;
    QTest::newRow("drawn, 40 below") << ScreenStyle::fakeNotch << QPointF(0, 40) << false;
    QTest::newRow("island, 40 below") << ScreenStyle::island << QPointF(0, 40) << false;
    QTest::newRow("drawn, 60 below") << ScreenStyle::fakeNotch << QPointF(0, 60) << true;
}

void NotchControllerTest::keepZone()
{
    QFETCH(ScreenStyle, style);
    QFETCH(QPointF, offset);
    NotchTestRig rig;
    rig.state.sections = {{QStringLiteral("a")}};
    auto c = rig.make(style);
    c->setPageHeight(QStringLiteral("a"), 200);
    rig.clickOpen(*c);
    const QRectF card = c->notchFrame();
    const QPointF p = offset.x() > 0 ? QPointF(card.right() + offset.x(), card.center().y())
                                     : QPointF(card.center().x(), card.bottom() + offset.y());
    rig.moveTo(*c, p);
    QFETCH(bool, closes);
    QCOMPARE(c->phase() == NotchPhase::closed, closes);
}

void NotchControllerTest::openedElsewhereWaitsForThePointer()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    c->open(false, false);
    QVERIFY(!c->hasEntered());
    rig.moveTo(*c, QPointF(10, 400));
    QCOMPARE(c->phase(), NotchPhase::expanded);
    rig.moveTo(*c, c->notchFrame().center());
    rig.moveTo(*c, QPointF(10, 400));
    QCOMPARE(c->phase(), NotchPhase::closed);

    c->open(false, false);
    rig.space.pressButton(NotchTestRig::global(*c, QPointF(10, 400)));
    QCOMPARE(c->phase(), NotchPhase::closed);
    c->open(false, false);
    QVERIFY(c->handleEscape());
    QCOMPARE(c->phase(), NotchPhase::closed);
}

void NotchControllerTest::pageKeepsOpenOnlyAgainstLeaving()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.clickOpen(*c);
    c->setKeepsOpen(true);
    rig.moveTo(*c, QPointF(10, 400));
    QCOMPARE(c->phase(), NotchPhase::expanded);
    rig.space.pressButton(rig.cursor);
    QCOMPARE(c->phase(), NotchPhase::closed);
}

void NotchControllerTest::applicationKeepsOpenAgainstEverythingButCollapse()
{
    NotchTestRig rig;
    rig.state.keepsOpen = true;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.clickOpen(*c);
    rig.moveTo(*c, QPointF(10, 400));
    rig.space.pressButton(rig.cursor);
    QVERIFY(!c->handleEscape());
    QCOMPARE(c->phase(), NotchPhase::expanded);
    c->collapse();
    QCOMPARE(c->phase(), NotchPhase::closed);
}

void NotchControllerTest::escape_data()
{
    QTest::addColumn<bool>("ownsEscape");
    QTest::addColumn<bool>("pageKeepsOpen");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<bool>("closes");
    QTest::newRow("neither") << false << false << true << true;
    QTest::newRow("page owns Escape") << true << false << false << false;
    QTest::newRow("page keeps open") << false << true << false << true;
}

void NotchControllerTest::escape()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    QVERIFY(!c->handleEscape()); // closed: passed on
    rig.clickOpen(*c);
    QFETCH(bool, ownsEscape);
    QFETCH(bool, pageKeepsOpen);
    c->setOwnsEscape(ownsEscape);
    c->setKeepsOpen(pageKeepsOpen);
    QTEST(c->handleEscape(), "consumed");
    QFETCH(bool, closes);
    QCOMPARE(c->phase() == NotchPhase::closed, closes);
}

void NotchControllerTest::otherWindowOfTheApplicationKeepsItOpen()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.clickOpen(*c);
    rig.appWindows = {QRect(NotchTestRig::global(*c, QPointF(0, 300)), QSize(200, 100))};
    rig.moveTo(*c, QPointF(50, 350));
    QCOMPARE(c->phase(), NotchPhase::expanded);
    rig.space.pressButton(rig.cursor);
    QCOMPARE(c->phase(), NotchPhase::expanded);
    // A press on the notch itself is not outside either.
    rig.space.pressButton(NotchTestRig::global(*c, c->notchFrame().center()));
    QCOMPARE(c->phase(), NotchPhase::expanded);
}

void NotchControllerTest::pageChangeKeepsTheOldCardArea()
{
    NotchTestRig rig;
    rig.state.sections = {{QStringLiteral("wide"), 600}, {QStringLiteral("narrow"), 300}};
    auto c = rig.make(ScreenStyle::fakeNotch);
    c->setPageHeight(QStringLiteral("wide"), 300);
    c->setPageHeight(QStringLiteral("narrow"), 100);
    rig.clickOpen(*c);
    const QRectF wide = c->notchFrame();
    rig.moveTo(*c, QPointF(wide.left() + 5, wide.bottom() - 5));
    c->selectAnimated(QStringLiteral("narrow"), true);
    QCOMPARE(c->pageChangeRect(), std::optional<QRectF>(wide));
    // The card shrank under the pointer: it has not left the card.
    QVERIFY(!c->keepZone().contains(QPointF(wide.left() + 5, wide.bottom() - 5)));
    rig.moveTo(*c, QPointF(wide.left() + 6, wide.bottom() - 5));
    QCOMPARE(c->phase(), NotchPhase::expanded);
    // Back over the notch clears it; leaving now closes.
    rig.moveTo(*c, c->notchFrame().center());
    QVERIFY(!c->pageChangeRect());
    rig.moveTo(*c, QPointF(wide.left() + 5, wide.bottom() - 5));
    QCOMPARE(c->phase(), NotchPhase::closed);
}

void NotchControllerTest::outsideClicksAreWatchedOnlyWhileExpanded()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    QCOMPARE(rig.space.buttonWatchCount(), 0);
    rig.clickOpen(*c);
    QCOMPARE(rig.space.buttonWatchCount(), 1);
    c->open(false, false); // re-entering the phase installs nothing twice
    QCOMPARE(rig.space.buttonWatchCount(), 1);
    c->collapse();
    QCOMPARE(rig.space.buttonWatchCount(), 0);
}

void NotchControllerTest::teardownEndsEverything()
{
    NotchTestRig rig;
    auto c = rig.make(ScreenStyle::fakeNotch);
    rig.clickOpen(*c);
    QCOMPARE(rig.space.pointerWatchCount(), 1);
    c->teardown();
    QCOMPARE(rig.space.pointerWatchCount(), 0);
    QCOMPARE(rig.space.buttonWatchCount(), 0);
    QVERIFY(rig.surface->orderedOut);
    rig.space.setFullScreen({QRect(0, 0, 1920, 1080)});
    QVERIFY(!c->isFullScreen());
}

QTEST_GUILESS_MAIN(NotchControllerTest)
#include "NotchControllerTest.moc"
