// The notch on a real X server (Xvfb with openbox): panel placement and window state, the input
// shape, hover, click to expand, click outside to close, a click outside the notch reaching the
// window below, full-screen detection, quiescence, what a pointer moving elsewhere costs, hover
// by a warp, the pixels at the notch's edges and the hidden style's invisible strip.
// Screenshots go to /tmp/shell-shots/.
#include "DesignSystem/IconButton.h"
#include "DesignSystem/SpringAnimator.h"
#include "NotchShell/ExpandedCard.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "NotchShell/ScreenManager.h"
#include "NotchShell/SectionBar.h"
#include "NotchTestRig.h"
#include "Platform/X11/X11NotchSpace.h"
#include "Platform/X11/XcbReply.h"
#include "Support/CapturedMessages.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {
template<typename T>
using Reply = XcbReply<T>;

// A page: a title and a few lines, in the notch's colours.
QWidget *makePage(const QString &id, int lines)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(22, 8, 22, 14);
    auto *title = new QLabel(QStringLiteral("Section %1").arg(id));
    QFont f = title->font();
    f.setPixelSize(15);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    for (int i = 0; i < lines; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Line %1 of the %2 page").arg(i + 1).arg(id)));
    return w;
}

// The test's own X connection: the window below the panel, XTest input, window properties.
struct XClient
{
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t below = 0;
    int belowPresses = 0;

    XClient()
    {
        conn = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    }
    ~XClient() { xcb_disconnect(conn); }

    xcb_atom_t atom(const char *name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, quint16(strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QList<xcb_atom_t> atoms(xcb_window_t w, const char *property)
    {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, atom(property), XCB_ATOM_ATOM, 0, 64), nullptr));
        QList<xcb_atom_t> result;
        if (!r || r->format != 32)
            return result;
        const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
        for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
            result.append(v[i]);
        return result;
    }
    quint32 cardinal(xcb_window_t w, const char *property)
    {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
            return 0;
        return *static_cast<const quint32 *>(xcb_get_property_value(r.get()));
    }
    // A window's shape in its own coordinates (the whole window where it has none).
    QRegion shape(xcb_window_t w, xcb_shape_kind_t kind)
    {
        Reply<xcb_shape_get_rectangles_reply_t> r(
            xcb_shape_get_rectangles_reply(conn, xcb_shape_get_rectangles(conn, w, kind), nullptr));
        QRegion region;
        if (!r)
            return region;
        const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(r.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i)
            region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        return region;
    }
    QRect shapeBounds(xcb_window_t w, xcb_shape_kind_t kind) { return shape(w, kind).boundingRect(); }
    // The part of the screen `w` covers with the window manager's frame around it: the frame's
    // bounding shape (the window's own where nothing holds it), in root coordinates. The window
    // manager copies a new shape of the window to its frame once it has read the change, a
    // moment after the window's own shape changed; until then the frame shows the old one.
    QRegion framedShape(xcb_window_t w)
    {
        xcb_window_t top = w;
        for (;;) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, top), nullptr));
            if (!tree)
                return {};
            if (tree->parent == root)
                break;
            top = tree->parent;
        }
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, top, root, 0, 0), nullptr));
        return origin ? shape(top, XCB_SHAPE_SK_BOUNDING).translated(origin->dst_x, origin->dst_y) : QRegion();
    }
    // A normal window of another client, placed at `rect`, that counts the presses it gets.
    void createBelow(const QRect &rect) { below = createWindow(rect); }
    xcb_window_t createWindow(const QRect &rect)
    {
        const xcb_window_t window = xcb_generate_id(conn);
        const quint32 values[] = {0x404040, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, qint16(rect.x()), qint16(rect.y()),
                          quint16(rect.width()), quint16(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // WM_NORMAL_HINTS with a user-given position, so the window manager keeps it there.
        quint32 hints[18] = {};
        hints[0] = 1 | 2; // USPosition | USSize
        hints[1] = quint32(rect.x());
        hints[2] = quint32(rect.y());
        hints[3] = quint32(rect.width());
        hints[4] = quint32(rect.height());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, 18, hints);
        // No title bar: every pixel of the rectangle is the window's own.
        const quint32 motif[5] = {2, 0, 0, 0, 0}; // flags: decorations; decorations: none
        const xcb_atom_t motifHints = atom("_MOTIF_WM_HINTS");
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32, 5, motif);
        xcb_map_window(conn, window);
        xcb_flush(conn);
        return window;
    }
    void readEvents()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++belowPresses;
            std::free(e);
        }
    }
    void move(QPoint p)
    {
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(p.x()), qint16(p.y()), 0);
        xcb_flush(conn);
    }
    // Puts the pointer there the way tools and window managers do: no device moved.
    void warp(QPoint p)
    {
        xcb_warp_pointer(conn, XCB_NONE, root, 0, 0, 0, 0, qint16(p.x()), qint16(p.y()));
        xcb_flush(conn);
    }
    // Owns the compositing-manager selection the way a compositor does (without compositing).
    void setCompositor(bool on)
    {
        if (on && !compositor) {
            compositor = xcb_generate_id(conn);
            xcb_create_window(conn, 0, compositor, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_set_selection_owner(conn, compositor, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        } else if (!on && compositor) {
            xcb_destroy_window(conn, std::exchange(compositor, 0));
        }
        xcb_flush(conn);
    }
    xcb_window_t compositor = 0;
    QRgb pixel(QPoint p)
    {
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
            conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(p.x()), qint16(p.y()), 1, 1, ~0u),
            nullptr));
        if (!r || xcb_get_image_data_length(r.get()) < 4)
            return 0;
        return *reinterpret_cast<const quint32 *>(xcb_get_image_data(r.get())) & 0xFFFFFF;
    }
    void click(QPoint p)
    {
        move(p);
        QTest::qWait(60);
        xcb_test_fake_input(conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
        QTest::qWait(40);
        xcb_test_fake_input(conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
    }
    void setFullScreen(xcb_window_t w, bool on)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = atom("_NET_WM_STATE");
        m.data.data32[0] = on ? 1 : 0;
        m.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
        m.data.data32[3] = 2;
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&m));
        xcb_flush(conn);
    }
};

// Counts the X events that reach Qt's connection.
struct QtEventCounter : QAbstractNativeEventFilter
{
    int count = 0;
    bool nativeEventFilter(const QByteArray &type, void *, qintptr *) override
    {
        if (type == "xcb_generic_event_t")
            ++count;
        return false;
    }
};

// Counts the times a socket notifier woke the event loop.
struct WakeCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::SockAct)
            ++count;
        return false;
    }
};

QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void shoot(const QString &name, const QRect &area)
{
    QDir().mkpath(QStringLiteral("/tmp/shell-shots"));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    shot.save(QStringLiteral("/tmp/shell-shots/%1.png").arg(name));
}
} // namespace

class NotchShellX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void panelIsADockAboveEverythingAtTheTopCentre();
    void hoverClickAndClickOutside();
    void quiescentAfterCollapse();
    void closedNotchSleepsWhileThePointerMovesElsewhere();
    void expandedNotchFollowsThePointerOncePerFrame();
    void warpOntoTheNotchHovers();
    void edgePixelsActOrPassThrough_data();
    void edgePixelsActOrPassThrough();
    void hiddenStripIsInvisibleWithoutACompositor();
    void fullScreenWindowIsNoticed();
    void clickInAnotherWindowKeepsTheKeyboardThere();
    void aClosedNotchAsksForNoKeyboard();

private:
    NotchController *controller() const { return m_manager->controllers().begin()->second.get(); }
    NotchPanel *panel() const { return static_cast<NotchPanel *>(controller()->surface()); }
    QPoint global(QPointF panelPoint) const { return panel()->geometry().topLeft() + panelPoint.toPoint(); }
    // Closed, settled, with the pointer far from the notch.
    void settleClosed();
    void setStyle(const QString &style);

    std::unique_ptr<X11NotchSpace> m_space;
    std::unique_ptr<SystemClock> m_clock; // outlives the controllers
    std::unique_ptr<FrameTicker> m_ticker;
    std::unique_ptr<NotchTestRig> m_rig;
    std::unique_ptr<ScreenDisplays> m_displays;
    std::unique_ptr<ScreenManager> m_manager;
    std::unique_ptr<XClient> m_x;
    QRect m_screen;
    QPoint m_parking; // on the window below, far from the notch
    QImage m_closedShot; // the closed notch before it first opened
};

void NotchShellX11Test::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "needs an X display");
    m_screen = QGuiApplication::primaryScreen()->geometry();
    m_x = std::make_unique<XClient>();
    // Another application's window under the panel's whole area.
    m_x->createBelow(QRect(m_screen.center().x() - 500, 0, 1000, 600));
    m_parking = QPoint(m_screen.center().x() - 450, 580);
    QTest::qWait(200);

    m_space = std::make_unique<X11NotchSpace>();
    QVERIFY(m_space->isConnected());
    m_ticker = std::make_unique<FrameTicker>();
    m_rig = std::make_unique<NotchTestRig>();
    m_rig->state.sections = {{QStringLiteral("A"), 420}, {QStringLiteral("B"), 420}, {QStringLiteral("C"), 420, true, true}};
    m_displays = std::make_unique<ScreenDisplays>();
    m_clock = std::make_unique<SystemClock>();
    NotchControllerServices services{*m_space,
                                     m_rig->defaults,
                                     *m_clock,
                                     m_rig->motion,
                                     [] { return QCursor::pos(); },
                                     &NotchPanel::applicationWindowAt,
                                     NotchPanel::factory(*m_space, *m_ticker, m_rig->motion)};
    m_manager = std::make_unique<ScreenManager>(
        m_rig->state.content([](const QString &id) { return makePage(id, id == u"A" ? 3 : 5); }), m_rig->preferences,
        *m_displays, services);
    QCOMPARE(m_manager->controllers().size(), size_t(1));
    QVERIFY(QTest::qWaitForWindowExposed(panel()));
    m_x->move(QPoint(10, 900));
    QTest::qWait(200);
}

void NotchShellX11Test::cleanupTestCase()
{
    m_manager.reset();
}

void NotchShellX11Test::panelIsADockAboveEverythingAtTheTopCentre()
{
    NotchPanel *p = panel();
    QCOMPARE(p->frameGeometry(), QRect(m_screen.center().x() + 1 - 500, 0, 1000, 460));
    const auto w = xcb_window_t(p->winId());
    QVERIFY(m_x->atoms(w, "_NET_WM_WINDOW_TYPE").contains(m_x->atom("_NET_WM_WINDOW_TYPE_DOCK")));
    const auto state = m_x->atoms(w, "_NET_WM_STATE");
    for (const char *s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        QVERIFY2(state.contains(m_x->atom(s)), s);
    // On every workspace: openbox keeps this as the desktop "all" rather than the sticky state.
    QCOMPARE(m_x->cardinal(w, "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    // Mouse input only over the closed notch; without a compositing manager the visible shape is
    // the notch outline too.
    QTRY_COMPARE(m_x->shapeBounds(w, XCB_SHAPE_SK_INPUT), controller()->inputRect().intersected(p->rect()));
    QVERIFY(!m_space->isCompositing());
    const QRect frame = controller()->notchFrame().toAlignedRect();
    auto clipped = [&] {
        const QRect drawn = m_x->shapeBounds(w, XCB_SHAPE_SK_BOUNDING);
        return frame.contains(drawn) && drawn.width() >= frame.width() - 6 && drawn.height() == frame.height();
    };
    QTRY_VERIFY(clipped());
    QVERIFY(p->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

void NotchShellX11Test::hoverClickAndClickOutside()
{
    NotchPanel *p = panel();
    const QRect shotArea(p->geometry().topLeft(), QSize(1000, 300));
    NotchController *c = controller();
    QTRY_VERIFY(!p->rootView()->isAnimating());
    shoot(QStringLiteral("closed"), shotArea);
    m_closedShot = grab(shotArea);

    const QPoint notch = p->geometry().topLeft() + c->notchFrame().center().toPoint();
    m_x->move(notch);
    QTRY_COMPARE(c->phase(), NotchPhase::hovered);
    QTRY_VERIFY(!p->rootView()->isAnimating());
    QTRY_COMPARE(m_x->shapeBounds(xcb_window_t(p->winId()), XCB_SHAPE_SK_INPUT), c->inputRect().intersected(p->rect()));
    shoot(QStringLiteral("hovered"), shotArea);

    m_x->click(notch);
    QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    QTRY_VERIFY(!p->rootView()->isAnimating());
    ExpandedCard *card = p->rootView()->card();
    QVERIFY(card->isVisible());
    QVERIFY(card->sectionBar()->isVisible());
    QCOMPARE(card->sectionBar()->buttonIDs(), (QStringList{"A", "B", "C"}));
    QVERIFY(card->sectionBar()->button(QStringLiteral("A"))->isSelected());
    QVERIFY(c->pageHeights().value(QStringLiteral("A")) > 40);
    QTRY_COMPARE(m_x->shapeBounds(xcb_window_t(p->winId()), XCB_SHAPE_SK_INPUT), c->inputRect().intersected(p->rect()));
    QVERIFY(!p->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QTRY_VERIFY(p->isActiveWindow());
    // Qt writes the window's type again when the focus flag changes: it stays a dock.
    QVERIFY(m_x->atoms(xcb_window_t(p->winId()), "_NET_WM_WINDOW_TYPE").contains(m_x->atom("_NET_WM_WINDOW_TYPE_DOCK")));
    shoot(QStringLiteral("expanded"), shotArea);

    // A click on a section button pages there and remembers it.
    IconButton *b = card->sectionBar()->button(QStringLiteral("B"));
    m_x->click(b->mapToGlobal(b->rect().center()));
    QTRY_COMPARE(c->selectedSectionID(), QStringLiteral("B"));
    QCOMPARE(m_rig->defaults.stringForKey(QString::fromLatin1(NotchController::lastSectionKey)), QStringLiteral("B"));
    QTRY_VERIFY(!p->rootView()->isAnimating());
    shoot(QStringLiteral("expanded-B"), shotArea);

    // A click beside the card, on the panel's transparent part, reaches the window below and closes.
    m_x->readEvents();
    const int before = m_x->belowPresses;
    const QPoint outside = p->geometry().topLeft() + QPoint(60, 400);
    m_x->click(outside);
    QTRY_COMPARE(c->phase(), NotchPhase::closed);
    QTRY_VERIFY([&] {
        m_x->readEvents();
        return m_x->belowPresses > before;
    }());
    QVERIFY(p->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

void NotchShellX11Test::quiescentAfterCollapse()
{
    NotchPanel *p = panel();
    QTRY_COMPARE(controller()->phase(), NotchPhase::closed);
    QTRY_VERIFY(!p->rootView()->isAnimating());
    QTRY_VERIFY(!m_ticker->isTicking());
    for (QTimer *t : p->findChildren<QTimer *>())
        QVERIFY2(!t->isActive(), qPrintable(t->objectName()));
    // The animators post the closing's last frame as they settle, and the panel gives back the
    // card's blank pages of its image once that frame has painted: the count starts after it.
    QVERIFY(p->imageBytes() > 0);
    QTRY_COMPARE_LT(p->residentImageBytes(), p->imageBytes() / 4);
    // Nothing repaints while nothing changes.
    int paints = 0;
    struct Counter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    p->rootView()->installEventFilter(&counter);
    QTest::qWait(500);
    QCOMPARE(paints, 0);
    QVERIFY(!m_ticker->isTicking());

    // The card's pages of the panel's image stay given back; the closed notch looks as it did
    // before it ever opened.
    QCOMPARE_LT(p->residentImageBytes(), p->imageBytes() / 4);
    QCOMPARE(grab(QRect(p->geometry().topLeft(), QSize(1000, 300))), m_closedShot);

    // A paint of the whole panel while it stays closed (as the launch's pages cause behind the
    // closed notch) writes transparent pixels everywhere: they are given back after it as well.
    p->rootView()->removeEventFilter(&counter);
    p->rootView()->repaint();
    QTRY_COMPARE_LT(p->residentImageBytes(), p->imageBytes() / 4);
    p->rootView()->update();
    QTRY_COMPARE_LT(p->residentImageBytes(), p->imageBytes() / 4);
    QCOMPARE(grab(QRect(p->geometry().topLeft(), QSize(1000, 300))), m_closedShot);
}

void NotchShellX11Test::settleClosed()
{
    m_manager->collapseAll();
    m_x->move(m_parking);
    QTRY_COMPARE(controller()->phase(), NotchPhase::closed);
    QTRY_VERIFY(!panel()->rootView()->isAnimating());
    QTest::qWait(50);
}

void NotchShellX11Test::setStyle(const QString &style)
{
    m_rig->preferences.set(style, std::nullopt);
    QTRY_COMPARE(controller()->style(), style == u"hidden" ? ScreenStyle::hidden : ScreenStyle::fakeNotch);
    QTRY_VERIFY(!panel()->rootView()->isAnimating());
}

void NotchShellX11Test::closedNotchSleepsWhileThePointerMovesElsewhere()
{
    settleClosed();
    auto *notifier = m_space->findChild<QSocketNotifier *>();
    QVERIFY(notifier);
    WakeCounter wakes;
    notifier->installEventFilter(&wakes);
    QtEventCounter qtEvents;
    qApp->installNativeEventFilter(&qtEvents);
    // Moves over the window below, beside and under the panel but never over the notch:
    // nothing reaches the process. (Qt itself hears of the pointer crossing between the bare
    // desktop and a window, which these moves do not.)
    const QPoint origin = panel()->geometry().topLeft();
    for (int i = 0; i < 40; ++i) {
        m_x->move(origin + QPoint(20 + 24 * i, 60 + 13 * i));
        QTest::qWait(5);
    }
    QTest::qWait(150);
    qApp->removeNativeEventFilter(&qtEvents);
    QCOMPARE(wakes.count, 0);
    QCOMPARE(qtEvents.count, 0);
    // The way onto the notch still hovers it.
    m_x->move(global(controller()->notchFrame().center()));
    QTRY_COMPARE(controller()->phase(), NotchPhase::hovered);
    QVERIFY(wakes.count > 0);
    settleClosed();
}

void NotchShellX11Test::expandedNotchFollowsThePointerOncePerFrame()
{
    settleClosed();
    NotchController *c = controller();
    m_manager->open(QStringLiteral("A"), false);
    QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    QTRY_VERIFY(!panel()->rootView()->isAnimating());
    int reports = 0;
    QPoint last;
    PointerWatch watch = m_space->watchPointer([&](QPoint p) {
        ++reports;
        last = p;
    });
    // A move every millisecond or so comes as one report of the latest position per frame.
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 150; ++i) {
        m_x->move(QPoint(100 + i, 560));
        QTest::qWait(1);
    }
    QTRY_COMPARE(last, QPoint(249, 560));
    const qreal frameMs = 1000.0 / QGuiApplication::primaryScreen()->refreshRate();
    const int frames = int(std::ceil(elapsed.elapsed() / frameMs));
    QVERIFY2(reports <= frames + 1, qPrintable(QStringLiteral("%1 reports in %2 frames").arg(reports).arg(frames)));
    // Opened with the pointer elsewhere: moves elsewhere keep it open.
    QCOMPARE(c->phase(), NotchPhase::expanded);
    watch.reset();
    settleClosed();
}

void NotchShellX11Test::warpOntoTheNotchHovers()
{
    settleClosed();
    NotchController *c = controller();
    m_x->warp(global(c->notchFrame().center()));
    QTRY_COMPARE(c->phase(), NotchPhase::hovered);
    m_x->warp(m_parking);
    QTRY_COMPARE(c->phase(), NotchPhase::closed);
    // Also when the notch grows under a pointer that stays put.
    const QPointF beside(c->notchFrame().right() + 5, 10);
    m_x->warp(global(beside));
    QTest::qWait(100);
    QCOMPARE(c->phase(), NotchPhase::closed);
    m_rig->state.activity = true;
    m_rig->state.wingWidth = 40;
    m_manager->contentChanged();
    QTRY_COMPARE(c->phase(), NotchPhase::hovered);
    m_rig->state.activity = false;
    m_manager->contentChanged();
    settleClosed();
}

void NotchShellX11Test::edgePixelsActOrPassThrough_data()
{
    QTest::addColumn<bool>("compositor");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("outwards"); // pixels beyond the outermost one in the hot rectangle
    for (bool compositor : {false, true}) {
        const char *shape = compositor ? "whole window" : "window cut to the outline";
        for (const char *edge : {"left", "right", "bottom"}) {
            QTest::addRow("%s: %s edge", shape, edge) << compositor << QString::fromLatin1(edge) << 0;
            QTest::addRow("%s: beyond the %s edge", shape, edge) << compositor << QString::fromLatin1(edge) << 1;
        }
    }
}

void NotchShellX11Test::edgePixelsActOrPassThrough()
{
    // Every pixel either acts on a click (it hovers the notch and opens it) or lets the click
    // through to the window below.
    QFETCH(bool, compositor);
    QFETCH(QString, edge);
    QFETCH(int, outwards);
    m_x->setCompositor(compositor);
    QTRY_COMPARE(m_space->isCompositing(), compositor);
    const auto cleanup = qScopeGuard([&] { m_x->setCompositor(false); });
    settleClosed();
    NotchController *c = controller();
    const QRectF hot = c->hotRect();
    QPoint pixel(int(hot.center().x()), 10);
    if (edge == u"left")
        pixel.setX(int(std::ceil(hot.left())) - outwards);
    else if (edge == u"right")
        pixel.setX(int(std::floor(hot.right())) + outwards);
    else
        pixel.setY(int(std::floor(hot.bottom())) + outwards);
    const bool inside = outwards == 0;
    QCOMPARE(hot.contains(QPointF(pixel)), inside);
    m_x->readEvents();
    const int before = m_x->belowPresses;
    m_x->click(global(pixel));
    if (inside) {
        QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    } else {
        QTRY_VERIFY([&] {
            m_x->readEvents();
            return m_x->belowPresses > before;
        }());
        QCOMPARE(c->phase(), NotchPhase::closed);
    }
    settleClosed();
}

void NotchShellX11Test::hiddenStripIsInvisibleWithoutACompositor()
{
    settleClosed();
    QTRY_VERIFY(!m_space->isCompositing());
    setStyle(QStringLiteral("hidden"));
    NotchController *c = controller();
    NotchPanel *p = panel();
    const auto w = xcb_window_t(p->winId());
    QCOMPARE(c->notchFrame().size(), QSizeF(185, 6));
    const QRect strip = c->notchFrame().toAlignedRect();
    // Nothing of the idle strip is drawn: the window below shows through (once the window
    // manager's frame has the panel's shape too).
    QTRY_VERIFY(!m_x->shapeBounds(w, XCB_SHAPE_SK_BOUNDING).intersects(strip));
    QTRY_VERIFY(!m_x->framedShape(w).intersects(strip.translated(p->geometry().topLeft())));
    QCOMPARE(m_x->pixel(global(strip.center())), QRgb(0x404040));
    shoot(QStringLiteral("hidden-idle"), QRect(p->geometry().topLeft(), QSize(1000, 60)));
    // Yet it hovers, still unseen, and opens on a click like any notch.
    m_x->move(global(strip.center()));
    QTRY_COMPARE(c->phase(), NotchPhase::hovered);
    QTRY_VERIFY(!p->rootView()->isAnimating());
    QCOMPARE(m_x->pixel(global(c->notchFrame().center())), QRgb(0x404040));
    m_x->click(global(strip.center()));
    QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    QTRY_VERIFY(!p->rootView()->isAnimating());
    // The card is drawn (once the window manager's frame has the panel's shape too).
    const QPoint top = global(QPointF(c->notchFrame().center().x(), 3));
    QTRY_VERIFY(m_x->framedShape(w).contains(top));
    QCOMPARE(m_x->pixel(top), QRgb(0));
    settleClosed();
    setStyle(QStringLiteral("notch"));
}

void NotchShellX11Test::fullScreenWindowIsNoticed()
{
    NotchController *c = controller();
    QVERIFY(!c->isFullScreen());
    m_space->activateWindow(m_x->below);
    m_x->setFullScreen(m_x->below, true);
    QTRY_VERIFY(c->isFullScreen());
    m_x->setFullScreen(m_x->below, false);
    QTRY_VERIFY(!c->isFullScreen());
}

void NotchShellX11Test::clickInAnotherWindowKeepsTheKeyboardThere()
{
    NotchPanel *p = panel();
    NotchController *c = controller();
    const xcb_window_t other = m_x->createWindow(QRect(100, 700, 300, 200));
    // Managed by the window manager once it can be activated.
    QTRY_VERIFY([&] {
        m_space->activateWindow(other);
        QTest::qWait(50);
        return m_space->activeWindow() == other;
    }());
    m_space->activateWindow(m_x->below);
    QTRY_COMPARE(m_space->activeWindow(), quintptr(m_x->below));

    // Opened by the application with the pointer elsewhere, so only a click closes it.
    const QPoint inOther(250, 800);
    m_x->move(inOther);
    QTest::qWait(100);
    m_manager->open(QStringLiteral("A"), true);
    QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    QTRY_VERIFY(p->isActiveWindow());

    // The click gives the keyboard to the window clicked, not back to the one active before.
    m_x->click(inOther);
    QTRY_COMPARE(c->phase(), NotchPhase::closed);
    QTRY_COMPARE(m_space->activeWindow(), quintptr(other));
    QTest::qWait(300);
    QCOMPARE(m_space->activeWindow(), quintptr(other));
}

// The notch had the keyboard when a menu of the application opened (the tray's) and it closed
// meanwhile: nothing that moves within it later (a page turned, a widget hidden) asks for the
// keyboard back for a window that takes none.
void NotchShellX11Test::aClosedNotchAsksForNoKeyboard()
{
    NotchPanel *p = panel();
    NotchController *c = controller();
    m_manager->open(QStringLiteral("A"), true);
    QTRY_COMPARE(c->phase(), NotchPhase::expanded);
    QTRY_VERIFY(p->isActiveWindow());
    const auto labels = p->findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setFocusPolicy(Qt::StrongFocus);
    // The page shows once the card has opened.
    const auto shown = [&labels]() -> QLabel * {
        for (QLabel *label : labels) {
            if (label->isVisible())
                return label;
        }
        return nullptr;
    };
    QTRY_VERIFY(shown());
    QLabel *focused = shown();
    focused->setFocus();
    QTRY_COMPARE(p->focusWidget(), focused);

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"));
    menu.popup(QPoint(m_screen.width() / 2, m_screen.height() - 200));
    QTRY_COMPARE(QGuiApplication::focusWindow(), menu.windowHandle());
    const CapturedMessages log;
    // Closed as the tray's "Settings…" closes it; then the page turns and a widget goes.
    c->collapse();
    QTRY_VERIFY(p->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    c->select(QStringLiteral("B"));
    focused->hide();
    menu.close();
    QTest::qWait(100);
    focused->show();
    for (QLabel *label : labels)
        label->setFocusPolicy(Qt::NoFocus);
    const QStringList lines = log.lines();
    QVERIFY2(std::none_of(lines.begin(), lines.end(),
                          [](const QString &line) { return line.contains(QLatin1String("requestActivate")); }),
             qPrintable(lines.join(QLatin1Char('\n'))));
    settleClosed();
}

QTEST_MAIN(NotchShellX11Test)
#include "NotchShellX11Test.moc"
