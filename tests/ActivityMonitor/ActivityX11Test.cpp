// The X11 sources and the monitor on a real X server of their own (Xvfb with openbox): client
// windows of small test programs, named by desktop entries in a temporary data folder, are
// activated through the window manager; idle time is reset with XTest.
#include "ActivityMonitor/ActivityMonitor.h"
#include "Platform/X11/X11FrontApplicationMonitor.h"
#include "Platform/X11/X11IdleMonitor.h"
#include "Platform/X11/XcbReply.h"
#include "SessionStore/LocalStore.h"
#include "Support/ManualClock.h"
#include "FrontApplicationCases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <memory>
#include <vector>

namespace {
template<typename T>
using Reply = XcbReply<T>;

}

class ActivityX11Test : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QProcess m_wm;
    QByteArray m_display;
    QTemporaryDir m_data;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeAtom = 0;
    std::vector<std::unique_ptr<QProcess>> m_windows;

    xcb_atom_t atom(const char *name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, quint16(strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t activeWindow()
    {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || xcb_get_property_value_length(r.get()) != 4)
            return 0;
        return *static_cast<xcb_window_t *>(xcb_get_property_value(r.get()));
    }

    // Starts a client window and waits until the window manager made it the active one.
    xcb_window_t openWindow(const QStringList &arguments, const QString &program = QStringLiteral(TEST_WINDOW))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        if (!process->waitForReadyRead(10000))
            return 0;
        const xcb_window_t window = process->readLine().trimmed().toUInt();
        m_windows.push_back(std::move(process));
        activate(window);
        return window;
    }

    // Asks the window manager to activate a window, as a pager does, and waits for it.
    void activate(xcb_window_t window)
    {
        // A busy machine can take a while: ask again every 100 ms, for up to 15 s.
        for (int attempt = 0; attempt < 150 && activeWindow() != window; ++attempt) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = m_activeAtom;
            event.data.data32[0] = 2; // from a pager: always honoured
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_conn, 0, m_root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
            xcb_flush(m_conn);
            QTest::qWait(100);
        }
    }

    // Touches the pointer and returns once the server has sent the alarm of every input watch
    // (another client's watch has told of the touch, and the server answered a request after
    // that): a monitor on this thread has its alarm's event waiting unread. False when the
    // server said nothing within 5 s.
    bool touchSeenByTheServer(bool key = false)
    {
        QSemaphore armed;
        QSemaphore seen;
        std::unique_ptr<QThread> probe(QThread::create([&] {
            X11IdleMonitor idle(m_display);
            QEventLoop loop;
            connect(&idle, &IdleMonitor::inputResumed, &loop, [&] {
                seen.release();
                loop.quit();
            });
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            idle.watchNextInput();
            armed.release();
            loop.exec();
        }));
        probe->start();
        armed.acquire();
        if (key)
            tapKey();
        else
            touch();
        const bool told = seen.tryAcquire(1, 5000);
        probe->wait();
        // The server writes the alarms' events to their clients one after another.
        Reply<xcb_get_input_focus_reply_t> roundTrip(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        return told && roundTrip;
    }

    void touch()
    {
        static int x = 10;
        x = x == 10 ? 20 : 10;
        xcb_test_fake_input(m_conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(x), 10, 0);
        xcb_flush(m_conn);
    }

    // Presses and releases a key (the first the server maps).
    void tapKey()
    {
        const xcb_keycode_t key = xcb_get_setup(m_conn)->min_keycode;
        xcb_test_fake_input(m_conn, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_test_fake_input(m_conn, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_flush(m_conn);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_xvfb.waitForStarted(10000))
            QSKIP("needs Xvfb; run through scripts/test.sh");
        QVERIFY(m_xvfb.waitForReadyRead(10000));
        m_display = ':' + m_xvfb.readLine().trimmed();
        m_conn = xcb_connect(m_display.constData(), nullptr);
        QVERIFY(!xcb_connection_has_error(m_conn));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_activeAtom = atom("_NET_ACTIVE_WINDOW");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        m_wm.setProcessEnvironment(env);
        m_wm.start(QStringLiteral("openbox"), {"--sm-disable"});
        if (!m_wm.waitForStarted(10000))
            QSKIP("needs openbox; run through scripts/test.sh");
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
                return r && xcb_get_property_value_length(r.get()) == 4;
            }(),
            10000);

        // The installed applications of the shared cases, and this program's own.
        installFrontApplicationEntries(m_data.path(), QStringLiteral(TEST_WINDOW));
    }

    void cleanupTestCase()
    {
        for (auto &w : m_windows) {
            w->kill();
            w->waitForFinished(5000);
        }
        if (m_conn)
            xcb_disconnect(m_conn);
        m_wm.kill();
        m_wm.waitForFinished(5000);
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void frontApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("id"); // empty: no application
        QTest::addColumn<QString>("name");
        for (const FrontApplicationCase &c : frontApplicationCases()) {
            QStringList arguments{c.instance, c.className};
            if (!c.applicationId.isEmpty())
                arguments << "--gtk-id" << c.applicationId;
            if (c.dialog)
                arguments << "--dialog";
            const QString program =
                c.launched ? m_data.filePath("share/launched-window") : QStringLiteral(TEST_WINDOW);
            QTest::newRow(c.row) << arguments << program << c.id << c.name;
        }
    }
    void frontApplication()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, program);
        QFETCH(QString, id);
        QFETCH(QString, name);
        X11FrontApplicationMonitor front(m_display);
        QVERIFY(front.isConnected());
        QSignalSpy changed(&front, &FrontApplicationMonitor::frontApplicationChanged);
        const xcb_window_t window = openWindow(arguments, program);
        QVERIFY(window);
        QTRY_VERIFY(changed.count() >= 1);
        const std::optional<FrontApplication> app = front.frontApplication();
        QCOMPARE(activeWindow(), window);
        QCOMPARE(app.has_value(), !id.isEmpty());
        if (app) {
            QCOMPARE(app->id, id);
            QCOMPARE(app->name, name);
            QCOMPARE(app->pid, m_windows.back()->processId());
        }
    }

    // The monitor on the real sources: one interval per application, split on each switch,
    // and time in front of this program's own window counted for the one before.
    void monitorRecordsSwitches()
    {
        ManualClock clock;
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, nullptr, nullptr});
        QVERIFY(opened);
        std::unique_ptr<LocalStore> store = std::move(opened.value());
        X11FrontApplicationMonitor front(m_display);
        X11IdleMonitor idle(m_display);
        const xcb_window_t editor = openWindow({"editor", "EditorWindow"});
        const xcb_window_t mail = openWindow({"x", "Y", "--gtk-id", "org.example.Mail"});
        const xcb_window_t own = openWindow({"nuvek", "nuvek"});
        activate(editor);
        ActivityMonitor monitor(ActivityMonitorDependencies{store->sessions(), store->activity(), clock, front, idle,
                                                            nullptr, nullptr, nullptr, std::nullopt,
                                                            {QStringLiteral("app.nuvek.Nuvek")}});
        QCOMPARE(monitor.current()->key, QStringLiteral("org.example.Editor"));
        touch();
        clock.advance(30); // passes read the real idle time: the user is here
        QVERIFY(monitor.current());
        activate(mail);
        QTRY_COMPARE(monitor.current()->key, QStringLiteral("org.example.Mail"));
        clock.advance(10);
        activate(own);
        QTest::qWait(50);
        activate(mail);
        clock.advance(5);
        activate(editor);
        QTRY_COMPARE(monitor.current()->key, QStringLiteral("org.example.Editor"));
        QCOMPARE(storedIntervals(store->activity(), clock.now()), QStringList({"Editor 30", "Mail 15"}));
    }

    void idleTimeAndTheNextInput()
    {
        X11IdleMonitor idle(m_display);
        QVERIFY(idle.isConnected());
        QTRY_VERIFY(idle.idleSeconds().value_or(0) >= 0.2);
        const double before = idle.idleSeconds().value_or(0);
        touch();
        QTRY_VERIFY(idle.idleSeconds().value_or(before) < before);
        QCOMPARE(idle.displaysAsleep(), false); // Xvfb has no DPMS: read as awake

        // Armed right at an input, the watch reports that input at once: arm it later.
        QTRY_VERIFY(idle.idleSeconds().value_or(0) >= 0.05);
        QSignalSpy resumed(&idle, &IdleMonitor::inputResumed);
        idle.watchNextInput();
        QTest::qWait(100);
        QCOMPARE(resumed.count(), 0);
        const double beforeTouch = idle.idleSeconds().value_or(0);
        touch();
        QTRY_COMPARE(resumed.count(), 1);
        QVERIFY(idle.idleSeconds().value_or(beforeTouch) < beforeTouch);
        // One signal per watch; a cancelled watch sends none.
        QTRY_VERIFY(idle.idleSeconds().value_or(0) >= 0.05);
        idle.watchNextInput();
        idle.cancelWatch();
        touch();
        QTest::qWait(100);
        QCOMPARE(resumed.count(), 1);
    }

    void inputBetweenTwoReadsInOneMoment_data()
    {
        QTest::addColumn<bool>("watching");
        QTest::newRow("watch armed") << true;
        QTest::newRow("no watch") << false;
    }

    // Input between two reads in one moment counts. With the watch armed the second read sees
    // its alarm before the event loop has read it, and the watch still reports that input
    // once; without a watch no event tells of the input, so the second read asks the server.
    void inputBetweenTwoReadsInOneMoment()
    {
        QFETCH(bool, watching);
        X11IdleMonitor idle(m_display);
        QSignalSpy resumed(&idle, &IdleMonitor::inputResumed);
        // Only a pair of reads less than 50 ms apart tests the shared read; a slow machine may
        // need a few attempts.
        for (int attempt = 0;; ++attempt) {
            QVERIFY(attempt < 20);
            QTRY_VERIFY(idle.idleSeconds().value_or(0) >= 0.1);
            if (watching)
                idle.watchNextInput();
            QTest::qWait(60);
            QElapsedTimer between;
            between.start();
            const double before = idle.idleSeconds().value_or(0);
            QVERIFY(touchSeenByTheServer(!watching));
            const double after = idle.idleSeconds().value_or(before);
            if (between.elapsed() >= 40) {
                idle.cancelWatch();
                QTest::qWait(100);
                resumed.clear();
                continue;
            }
            QVERIFY2(after < before, qPrintable(QStringLiteral("%1 s, then %2 s").arg(before).arg(after)));
            break;
        }
        QTRY_COMPARE(resumed.count(), watching ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(ActivityX11Test)
#include "ActivityX11Test.moc"
