// The same contract cases against FakeNotchSpace and X11NotchSpace (on the X server the test
// script starts), so the fake cannot drift from the backend.
#include "Platform/X11/X11NotchSpace.h"
#include "Support/FakeNotchSpace.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {
// Drives one implementation the way the user and the window system would.
struct Driver
{
    virtual ~Driver() = default;
    virtual NotchSpace &space() = 0;
    virtual void move(QPoint p) = 0;
    // Puts the pointer there without moving a device, as tools and window managers do.
    virtual void warp(QPoint p) = 0;
    virtual void press(QPoint p) = 0;
    virtual QRect inputBounds(QWindow *w) = 0;
    // Maps a window and waits until it is on the screen.
    virtual void show(QWindow &w) = 0;
};

struct FakeDriver final : Driver
{
    FakeNotchSpace fake;
    NotchSpace &space() override { return fake; }
    void move(QPoint p) override { fake.movePointer(p); }
    void warp(QPoint p) override { fake.movePointer(p); }
    void press(QPoint p) override { fake.pressButton(p); }
    QRect inputBounds(QWindow *w) override { return fake.inputRegions.value(w).boundingRect(); }
    void show(QWindow &w) override
    {
        w.create();
        fake.windows.append(w.geometry());
        fake.windowInputs.append(&w);
    }
};

struct X11Driver final : Driver
{
    X11NotchSpace x11;
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    ~X11Driver() override { xcb_disconnect(conn); }
    NotchSpace &space() override { return x11; }
    void move(QPoint p) override
    {
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                            xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root, qint16(p.x()), qint16(p.y()), 0);
        xcb_flush(conn);
    }
    void warp(QPoint p) override
    {
        xcb_warp_pointer(conn, XCB_NONE, xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root, 0, 0, 0, 0,
                         qint16(p.x()), qint16(p.y()));
        xcb_flush(conn);
    }
    void press(QPoint p) override
    {
        move(p);
        xcb_test_fake_input(conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
    }
    QRect inputBounds(QWindow *w) override
    {
        auto *r = xcb_shape_get_rectangles_reply(
            conn, xcb_shape_get_rectangles(conn, xcb_window_t(w->winId()), XCB_SHAPE_SK_INPUT), nullptr);
        QRect bounds;
        if (r) {
            const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(r);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
                bounds |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
            std::free(r);
        }
        return bounds;
    }
    void show(QWindow &w) override
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
};

std::unique_ptr<Driver> driver(const QString &kind)
{
    if (kind == u"fake")
        return std::make_unique<FakeDriver>();
    return std::make_unique<X11Driver>();
}
} // namespace

class NotchSpaceContractTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(QGuiApplication::platformName() == u"xcb", "needs an X display"); }
    void backends_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fake") << "fake";
        QTest::newRow("x11") << "x11";
    }
    void pointerWatchesFollowEveryMoveUntilEnded_data() { backends_data(); }
    void pointerWatchesFollowEveryMoveUntilEnded();
    void overWatchesSeeThePointerComeByAnyMeans_data() { backends_data(); }
    void overWatchesSeeThePointerComeByAnyMeans();
    void buttonWatchesSeeLeftPresses_data() { backends_data(); }
    void buttonWatchesSeeLeftPresses();
    void inputRegionIsWhatWasSet_data() { backends_data(); }
    void inputRegionIsWhatWasSet();
    void noFullScreenWithoutAFullScreenWindow_data() { backends_data(); }
    void noFullScreenWithoutAFullScreenWindow();
    void windowsTakeClicksTheDesktopDoesNot_data() { backends_data(); }
    void windowsTakeClicksTheDesktopDoesNot();
};

void NotchSpaceContractTest::pointerWatchesFollowEveryMoveUntilEnded()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    QList<QPoint> seen;
    PointerWatch watch = d->space().watchPointer([&](QPoint p) { seen.append(p); });
    d->move(QPoint(300, 200));
    QTRY_VERIFY(!seen.isEmpty() && seen.last() == QPoint(300, 200));
    d->move(QPoint(310, 205));
    QTRY_COMPARE(seen.last(), QPoint(310, 205));
    watch.reset();
    const auto count = seen.size();
    d->move(QPoint(400, 400));
    QTest::qWait(kind == u"fake" ? 0 : 150);
    QCOMPARE(seen.size(), count);
}

void NotchSpaceContractTest::overWatchesSeeThePointerComeByAnyMeans()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    const auto settle = [&] { QTest::qWait(kind == u"fake" ? 0 : 150); };
    d->move(QPoint(900, 900));
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    d->show(window);
    d->space().setInputRegion(&window, QRegion(10, 20, 100, 50)); // global 110…209 × 120…169
    QList<QPoint> seen;
    PointerWatch watch = d->space().watchPointerOver(&window, [&](QPoint p) { seen.append(p); });
    // Moves elsewhere, also over the window outside its input region, are not reported.
    d->move(QPoint(800, 800));
    d->move(QPoint(300, 300));
    settle();
    QCOMPARE(seen.size(), 0);
    d->move(QPoint(150, 150));
    QTRY_VERIFY(!seen.isEmpty() && seen.last() == QPoint(150, 150));
    d->move(QPoint(800, 800));
    QTRY_COMPARE(seen.last(), QPoint(800, 800));
    d->warp(QPoint(160, 160));
    QTRY_COMPARE(seen.last(), QPoint(160, 160));
    d->warp(QPoint(300, 300));
    QTRY_COMPARE(seen.last(), QPoint(300, 300));
    // The region grows under the still pointer.
    const auto count = seen.size();
    d->space().setInputRegion(&window, QRegion(0, 0, 400, 300));
    QTRY_COMPARE(seen.size(), count + 1);
    QCOMPARE(seen.last(), QPoint(300, 300));
    watch.reset();
    d->move(QPoint(310, 310));
    settle();
    QCOMPARE(seen.size(), count + 1);
}

void NotchSpaceContractTest::buttonWatchesSeeLeftPresses()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    QList<QPoint> presses;
    PointerWatch watch = d->space().watchButtonPresses([&](QPoint p) { presses.append(p); });
    d->press(QPoint(250, 300));
    QTRY_COMPARE(presses.size(), 1);
    QCOMPARE(presses.first(), QPoint(250, 300));
}

void NotchSpaceContractTest::inputRegionIsWhatWasSet()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    window.create();
    d->space().setInputRegion(&window, QRegion(10, 20, 100, 50));
    QTRY_COMPARE(d->inputBounds(&window), QRect(10, 20, 100, 50));
    d->space().setInputRegion(&window, QRegion());
    QTRY_COMPARE(d->inputBounds(&window), QRect());
}

void NotchSpaceContractTest::noFullScreenWithoutAFullScreenWindow()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    QVERIFY(!d->space().isFullScreen(QGuiApplication::primaryScreen()->geometry()));
    QVERIFY(!d->space().isFullScreen(QRect(5000, 0, 100, 100)));
}

void NotchSpaceContractTest::windowsTakeClicksTheDesktopDoesNot()
{
    QFETCH(QString, kind);
    auto d = driver(kind);
    QWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 400, 300);
    d->show(window);
    QTRY_VERIFY(d->space().isWindowAt(QPoint(300, 250)));
    QVERIFY(!d->space().isWindowAt(QPoint(1800, 1000)));
    // Where a window lets clicks through to what is below, there is no window.
    d->space().setInputRegion(&window, QRegion(0, 0, 100, 100));
    QTRY_VERIFY(!d->space().isWindowAt(QPoint(300, 250)));
    QVERIFY(d->space().isWindowAt(QPoint(150, 150)));
}

QTEST_MAIN(NotchSpaceContractTest)
#include "NotchSpaceContractTest.moc"
