// Section selection, the remembered section and swipe paging.
#include "NotchTestRig.h"

#include <QtTest>

namespace {
// Three visible sections A, B, C of width 400 (page centres 200, 600, 1000).
struct PagingRig : NotchTestRig
{
    std::unique_ptr<NotchController> c;
    double time = 100;

    explicit PagingRig(bool reduced = false)
    {
        motion.setReduceMotion(reduced);
        state.sections = {{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C"), 400, true, true}};
        defaults.setValue(QString::fromLatin1(NotchController::lastSectionKey), QStringLiteral("B"));
        c = make(ScreenStyle::fakeNotch);
        for (const auto &s : state.sections)
            c->setPageHeight(s.id, 200);
        clickOpen(*c);
    }
    NotchScroll scroll(qreal dx, qreal dy = 0)
    {
        NotchScroll e;
        e.precise = true;
        e.dx = dx;
        e.dy = dy;
        e.timestamp = time;
        e.position = QPointF(500, 100);
        return e;
    }
    // A horizontal swipe of `steps` events of `fingers` points each (positive = fingers move
    // right), `interval` seconds apart, then the end event.
    void swipe(int steps, qreal fingers, double interval = 0.05, bool end = true)
    {
        NotchScroll began = scroll(-fingers);
        began.began = true;
        QVERIFY(c->handleScroll(began));
        for (int i = 1; i < steps; ++i) {
            time += interval;
            QVERIFY(c->handleScroll(scroll(-fingers)));
        }
        if (end) {
            time += interval;
            NotchScroll ended = scroll(0);
            ended.ended = true;
            QVERIFY(c->handleScroll(ended));
        }
    }
    QString stored() const
    {
        return defaults.stringForKey(QString::fromLatin1(NotchController::lastSectionKey)).value_or(QString());
    }
};
} // namespace

class NotchPagingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageCentres();
    void selectionRules();
    void restoreOnOpen_data();
    void restoreOnOpen();
    void swipeCommitsOrSpringsBack_data();
    void swipeCommitsOrSpringsBack();
    void widthAndHeightFollowTheFinger();
    void rubberBandOnTheFirstPage();
    void verticalSwipesAndZonesBelongToThePage();
    void momentumAfterAHorizontalSwipeIsSwallowed();
    void reducedMotion();
    void collapseMidSwipeSettlesAtOnce();
    void wheelsAndClosedNotchesPassEverything();
};

void NotchPagingTest::pageCentres()
{
    PagingRig rig;
    QCOMPARE(rig.c->pageCenter(QStringLiteral("A")), 200.0);
    QCOMPARE(rig.c->pageCenter(QStringLiteral("B")), 600.0);
    QCOMPARE(rig.c->pageCenter(QStringLiteral("C")), 1000.0);
    QCOMPARE(rig.c->pageCenter(QStringLiteral("nope")), 0.0);
    QCOMPARE(rig.c->stripOffset(), -600.0);
    QCOMPARE(rig.c->neighbour(10)->id, QStringLiteral("A"));
    QCOMPARE(rig.c->neighbour(-10)->id, QStringLiteral("C"));
    QVERIFY(!rig.c->neighbour(0));
    // Three leading sections and one trailing one widen every step of the strip by 64.
    NotchTestRig wide;
    wide.state.sections = {{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")},
                           {QStringLiteral("D"), 400, true, true}};
    auto c = wide.make(ScreenStyle::fakeNotch);
    QCOMPARE(c->barCount(), 3);
    QCOMPARE(c->pageCenter(QStringLiteral("B")), 664.0);
    QCOMPARE(c->expandedWidth(), 464.0);
}

void NotchPagingTest::selectionRules()
{
    NotchTestRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("a"), 200}};
    auto c = rig.make(ScreenStyle::fakeNotch);
    QCOMPARE(c->selectedSectionID(), QString()); // nothing stored yet
    QCOMPARE(c->currentSection()->id, QStringLiteral("a"));
    c->select(QStringLiteral("b"));
    QCOMPARE(c->currentSection()->id, QStringLiteral("b"));
    QVERIFY(!rig.defaults.objectForKey(QString::fromLatin1(NotchController::lastSectionKey)).isValid());
    // Of two sections with one id the first visible one counts.
    c->select(QStringLiteral("a"));
    QCOMPARE(c->currentSection()->width(), 400.0);
    rig.state.sections[0].visible = false;
    QCOMPARE(c->currentSection()->width(), 200.0);
    // An id no visible section has falls back to the first visible section.
    c->selectAnimated(QStringLiteral("gone"), true);
    QCOMPARE(c->currentSection()->id, QStringLiteral("b"));
    QCOMPARE(rig.defaults.stringForKey(QString::fromLatin1(NotchController::lastSectionKey)), QStringLiteral("gone"));
    QCOMPARE(c->motion(), rig.motion.page(0));
    QCOMPARE(c->stripMotion(), rig.motion.page(0));
    rig.state.sections[1].visible = false;
    rig.state.sections[2].visible = false;
    QVERIFY(!c->currentSection());
    QCOMPARE(c->expandedWidth(), 380.0);
}

void NotchPagingTest::restoreOnOpen_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("beforeFocus");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("last visible") << "music" << "calendar" << "music" << "music";
    QTest::newRow("last hidden, before focus") << "call" << "calendar" << "calendar" << "calendar";
    QTest::newRow("last hidden, nothing before") << "call" << QString() << "call" << "home";
    QTest::newRow("before focus hidden too") << "call" << "welcome" << "welcome" << "home";
    QTest::newRow("fresh") << QString() << QString() << QString() << "home";
}

void NotchPagingTest::restoreOnOpen()
{
    QFETCH(QString, last);
    QFETCH(QString, beforeFocus);
    NotchTestRig rig;
    rig.state.sections = {{QStringLiteral("home")}, {QStringLiteral("calendar")}, {QStringLiteral("music")},
                          {QStringLiteral("call"), 400, false}, {QStringLiteral("welcome"), 400, false}};
    auto c = rig.make(ScreenStyle::fakeNotch);
    if (!last.isNull())
        rig.defaults.setValue(QString::fromLatin1(NotchController::lastSectionKey), last);
    if (!beforeFocus.isNull())
        rig.defaults.setValue(QString::fromLatin1(NotchController::beforeFocusKey), beforeFocus);
    c->open(true, true);
    QTEST(c->selectedSectionID(), "selected");
    QTEST(c->currentSection()->id, "shown");
    QCOMPARE(rig.defaults.stringForKey(QString::fromLatin1(NotchController::lastSectionKey)).value_or(QString()), last);
}

void NotchPagingTest::swipeCommitsOrSpringsBack_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<qreal>("fingers");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QString>("page");
    // Slow drags: more than half the 400-point distance commits.
    QTest::newRow("210 right, slow") << 7 << 30.0 << 0.2 << "A";
    QTest::newRow("210 left, slow") << 7 << -30.0 << 0.2 << "C";
    QTest::newRow("180 right, slow") << 6 << 30.0 << 0.2 << "B";
    // A short flick faster than 300 points per second commits.
    QTest::newRow("60 right, flick") << 3 << 20.0 << 0.02 << "A";
    QTest::newRow("60 left, flick") << 3 << -20.0 << 0.02 << "C";
    QTest::newRow("60 right, slow") << 3 << 20.0 << 0.2 << "B";
}

void NotchPagingTest::swipeCommitsOrSpringsBack()
{
    QFETCH(int, steps);
    QFETCH(qreal, fingers);
    QFETCH(QString, page);
    PagingRig rig;
    QFETCH(double, interval);
    rig.swipe(steps, fingers, interval, false);
    QCOMPARE(rig.c->dragOffset(), steps * fingers);
    QVERIFY(!rig.c->motion()); // the strip follows the fingers without animation
    rig.time += 0.02;
    NotchScroll ended = rig.scroll(0);
    ended.ended = true;
    QVERIFY(rig.c->handleScroll(ended));
    QCOMPARE(rig.c->dragOffset(), 0.0);
    QCOMPARE(rig.c->currentSection()->id, page);
    QCOMPARE(rig.stored(), page);
    QVERIFY(rig.c->motion()->isSpring());
    QCOMPARE(rig.c->stripMotion(), rig.c->motion());
}

void NotchPagingTest::widthAndHeightFollowTheFinger()
{
    PagingRig rig;
    rig.state.sections[0].width = 600;
    rig.c->setPageHeight(QStringLiteral("A"), 300);
    rig.swipe(5, 20, 0.05, false); // 100 right, towards A; span |300 − 800| = 500
    QCOMPARE(rig.c->dragProgress(), 0.2);
    QCOMPARE(rig.c->expandedWidth(), 440.0);
    QCOMPARE(rig.c->pageHeight(), 220.0);
    QCOMPARE(rig.c->stripOffset(), 100.0 - 800.0);
    // The drag never goes beyond the neighbour.
    rig.swipe(40, 20, 0.05, false);
    QCOMPARE(rig.c->dragOffset(), 500.0);
}

void NotchPagingTest::rubberBandOnTheFirstPage()
{
    PagingRig rig;
    rig.c->select(QStringLiteral("A"));
    rig.swipe(10, 30, 0.01, false);
    QCOMPARE(rig.c->dragOffset(), 90.0);
    rig.time += 0.01;
    NotchScroll ended = rig.scroll(0);
    ended.ended = true;
    rig.c->handleScroll(ended);
    QCOMPARE(rig.c->dragOffset(), 0.0);
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("A"));
    // Springing back against the fingers' velocity.
    QVERIFY(rig.c->motion()->initialVelocity < 0);

    // With no section visible there is no neighbour either: the drag rubber-bands and still
    // springs back, so the strip is not left shifted when sections show again.
    for (auto &s : rig.state.sections)
        s.visible = false;
    rig.swipe(3, 30, 0.01);
    QCOMPARE(rig.c->dragOffset(), 0.0);
    for (auto &s : rig.state.sections)
        s.visible = true;
    QCOMPARE(rig.c->stripOffset(), -200.0);
}

void NotchPagingTest::verticalSwipesAndZonesBelongToThePage()
{
    PagingRig rig;
    NotchScroll began = rig.scroll(-2, 10);
    began.began = true;
    QVERIFY(!rig.c->handleScroll(began));
    QVERIFY(!rig.c->handleScroll(rig.scroll(-40, 1))); // turning horizontal changes nothing
    QCOMPARE(rig.c->dragOffset(), 0.0);

    rig.c->setSwipeZones({QRectF(400, 50, 200, 100)});
    began = rig.scroll(-30, 0);
    began.began = true;
    QVERIFY(!rig.c->handleScroll(began));
    QVERIFY(!rig.c->handleScroll(rig.scroll(-30, 0)));
    QCOMPARE(rig.c->dragOffset(), 0.0);
    NotchScroll ended = rig.scroll(0);
    ended.ended = true;
    QVERIFY(!rig.c->handleScroll(ended));
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("B"));
}

void NotchPagingTest::momentumAfterAHorizontalSwipeIsSwallowed()
{
    PagingRig rig;
    rig.swipe(7, 30, 0.2);
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("A"));
    NotchScroll momentum = rig.scroll(-15);
    momentum.momentum = true;
    QVERIFY(rig.c->handleScroll(momentum));
    QCOMPARE(rig.c->dragOffset(), 0.0);
    // After a vertical swipe the momentum reaches the page.
    NotchScroll began = rig.scroll(0, 10);
    began.began = true;
    QVERIFY(!rig.c->handleScroll(began));
    momentum.dy = 10;
    QVERIFY(!rig.c->handleScroll(momentum));
}

void NotchPagingTest::reducedMotion()
{
    PagingRig rig(true);
    rig.swipe(2, 20, 0.01, false);
    QCOMPARE(rig.c->dragOffset(), 0.0);
    QCOMPARE(rig.c->expandedWidth(), 400.0);
    rig.time += 0.01;
    NotchScroll ended = rig.scroll(0);
    ended.ended = true;
    rig.c->handleScroll(ended);
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("B")); // 40 ≤ 50
    QCOMPARE(rig.c->motion(), NotchMotion::reduced);
    rig.swipe(3, 20, 0.5);
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("A")); // 60 > 50, however slow
    QCOMPARE(rig.c->stripMotion(), NotchMotion::reduced);
}

void NotchPagingTest::collapseMidSwipeSettlesAtOnce()
{
    PagingRig rig;
    rig.swipe(7, 30, 0.01, false);
    QVERIFY(rig.c->dragOffset() > 200);
    rig.c->collapse();
    QCOMPARE(rig.c->dragOffset(), 0.0);
    QCOMPARE(rig.c->currentSection()->id, QStringLiteral("B"));
    QCOMPARE(rig.stored(), QStringLiteral("B"));
    QVERIFY(!rig.c->stripMotion()); // the phase change clears it
}

void NotchPagingTest::wheelsAndClosedNotchesPassEverything()
{
    PagingRig rig;
    NotchScroll wheel = rig.scroll(-120);
    wheel.precise = false;
    wheel.began = true;
    QVERIFY(!rig.c->handleScroll(wheel));
    rig.c->collapse();
    NotchScroll began = rig.scroll(-30);
    began.began = true;
    QVERIFY(!rig.c->handleScroll(began));
}

QTEST_GUILESS_MAIN(NotchPagingTest)
#include "NotchPagingTest.moc"
