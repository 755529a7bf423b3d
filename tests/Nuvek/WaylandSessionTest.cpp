// The real program in a Wayland session: weston on its headless backend, with and without
// XWayland. The program runs Qt on X11 through XWayland and says so (its notch is then a dock
// at the top centre of the display, as on X11); where the user chose Qt's Wayland platform it
// makes no X11 layer at all; without XWayland it says that it needs it and exits non-zero.
#include "Support/HeadlessCompositor.h"
#include "RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A window of the X display as the test reads it: where it is on the root, and its kind.
struct XWindow
{
    QRect geometry;
    bool viewable = false;
    bool overrideRedirect = false;
    bool dock = false;
};

template<typename T>
struct Freed
{
    T *p;
    ~Freed() { std::free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p; }
};

class XDisplay
{
public:
    explicit XDisplay(const QByteArray &name)
        : m_conn(xcb_connect(name.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_class = atom("WM_CLASS");
        m_type = atom("_NET_WM_WINDOW_TYPE");
        m_dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    }
    ~XDisplay() { xcb_disconnect(m_conn); }
    bool ok() const { return m_root != 0; }

    // The largest viewable window whose WM_CLASS names the program, anywhere in the tree.
    std::optional<XWindow> programWindow() { return find(m_root); }

    // Whether a client of the X server runs in process `pid`.
    bool hasClientOf(qint64 pid)
    {
        xcb_res_client_id_spec_t pidQuery{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Freed<xcb_res_query_client_ids_reply_t> reply{
            xcb_res_query_client_ids_reply(m_conn, xcb_res_query_client_ids(m_conn, 1, &pidQuery), nullptr)};
        if (!reply)
            return false;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.p); it.rem; xcb_res_client_id_value_next(&it))
            if (xcb_res_client_id_value_value_length(it.data) == 1
                && qint64(*xcb_res_client_id_value_value(it.data)) == pid)
                return true;
        return false;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        Freed<xcb_intern_atom_reply_t> r{
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, quint16(std::strlen(name)), name), nullptr)};
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QByteArray property(xcb_window_t w, xcb_atom_t a, xcb_atom_t type)
    {
        Freed<xcb_get_property_reply_t> r{xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, w, a, type, 0, 64), nullptr)};
        return r ? QByteArray(static_cast<const char *>(xcb_get_property_value(r.p)), xcb_get_property_value_length(r.p))
                 : QByteArray();
    }
    std::optional<XWindow> find(xcb_window_t parent)
    {
        Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr)};
        if (!tree)
            return std::nullopt;
        std::optional<XWindow> best;
        const xcb_window_t *children = xcb_query_tree_children(tree.p);
        for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
            std::optional<XWindow> found;
            if (property(children[i], m_class, XCB_ATOM_STRING).contains("nuvek"))
                found = describe(children[i]);
            else
                found = find(children[i]);
            if (found && found->viewable
                && (!best || found->geometry.width() * found->geometry.height()
                                 > best->geometry.width() * best->geometry.height()))
                best = found;
        }
        return best;
    }
    std::optional<XWindow> describe(xcb_window_t w)
    {
        Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr)};
        Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr)};
        Freed<xcb_translate_coordinates_reply_t> at{
            xcb_translate_coordinates_reply(m_conn, xcb_translate_coordinates(m_conn, w, m_root, 0, 0), nullptr)};
        if (!attributes || !geometry || !at)
            return std::nullopt;
        const QByteArray type = property(w, m_type, XCB_ATOM_ATOM);
        XWindow window;
        window.geometry = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        window.overrideRedirect = attributes->override_redirect;
        // Qt puts its own kind for override-redirect windows first; the dock is among the rest.
        for (qsizetype i = 0; i + 4 <= type.size(); i += 4)
            window.dock = window.dock || *reinterpret_cast<const xcb_atom_t *>(type.constData() + i) == m_dockType;
        return window;
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_root = 0;
    xcb_atom_t m_class = 0, m_type = 0, m_dockType = 0;
};

}

class WaylandSessionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The program's environment in `weston`'s session: fresh folders, the test's bus.
    QProcessEnvironment session(const HeadlessCompositor &weston)
    {
        QProcessEnvironment env = weston.clientEnvironment();
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
            QDir().mkpath(path);
            env.insert(QString::fromLatin1(folder), path);
        }
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

private Q_SLOTS:
    void notchThroughXWayland_data()
    {
        QTest::addColumn<bool>("waylandPlugin");
        QTest::newRow("Qt's Wayland plugin installed") << true;
        QTest::newRow("without Qt's Wayland plugin") << false;
    }
    void notchThroughXWayland()
    {
        QFETCH(bool, waylandPlugin);
        HeadlessCompositor weston;
        if (const QString error = weston.start(HeadlessCompositor::Kind::weston, true); !error.isEmpty())
            QSKIP(qPrintable("weston does not run here: " + error));
        QProcessEnvironment env = session(weston);
        // Without the plugin: a copy of the program whose qt.conf gives Qt a plugin folder that
        // holds every installed plugin but the Wayland platform.
        QTemporaryDir copy;
        QString programPath = QStringLiteral(NUVEK_PROGRAM);
        if (!waylandPlugin) {
            const QString installed = QLibraryInfo::path(QLibraryInfo::PluginsPath);
            const QString plugins = copy.filePath(QStringLiteral("plugins"));
            QVERIFY(QDir().mkpath(plugins + QStringLiteral("/platforms")));
            for (const QString &folder : QDir(installed).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (folder != QLatin1String("platforms"))
                    QVERIFY(QFile::link(QDir(installed).filePath(folder), QDir(plugins).filePath(folder)));
            for (const QString &plugin : QDir(installed + QStringLiteral("/platforms")).entryList(QDir::Files))
                if (!plugin.contains(QLatin1String("wayland")))
                    QVERIFY(QFile::link(installed + QStringLiteral("/platforms/") + plugin,
                                        plugins + QStringLiteral("/platforms/") + plugin));
            programPath = copy.filePath(QStringLiteral("nuvek"));
            QVERIFY(QFile::copy(QStringLiteral(NUVEK_PROGRAM), programPath));
            // The compositor's sources are a module the program finds beside itself.
            const QString module = QStringLiteral("nuvek-wayland.so");
            QVERIFY(QFile::link(QFileInfo(QStringLiteral(NUVEK_PROGRAM)).dir().filePath(module), copy.filePath(module)));
            QFile conf(copy.filePath(QStringLiteral("qt.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[Paths]\nPlugins=" + plugins.toUtf8() + "\n");
        }
        RunningProgram program(env, {}, programPath);
        QTRY_VERIFY_WITH_TIMEOUT(program.has(QStringLiteral("Wayland session: Nuvek runs on X11 through XWayland")), 20000);
        QCOMPARE(program.count(QStringLiteral("runs on X11 through XWayland")), 1);

        XDisplay display(weston.x11Display());
        QVERIFY(display.ok());
        std::optional<XWindow> notch;
        QTRY_VERIFY_WITH_TIMEOUT((notch = display.programWindow()).has_value(), 20000);
        // The display is 1280 wide: the 1000-wide panel sits at its top centre, above the rest.
        QTRY_COMPARE_WITH_TIMEOUT((notch = display.programWindow())->geometry, QRect(140, 0, 1000, 460), 10000);
        QVERIFY(notch->dock);
        QVERIFY(notch->overrideRedirect);
        QVERIFY2(program.running(), qPrintable(program.output()));
        // The compositor is asked for its idle time and windows through the module (weston
        // offers neither), which X11 sessions never load; the launch does that after the map.
        const auto mapped = [&program] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(program.process().processId()));
            return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(mapped().contains("/nuvek-wayland.so"), 10000);
        QVERIFY(mapped().contains("/libwayland-client.so"));
        // Weston gives no idle time, and the test's bus has no GNOME: one line says what is
        // missing.
        QTRY_VERIFY2_WITH_TIMEOUT(program.hasEnding(QStringLiteral(
                                      "app.nuvek.idle: no idle time: the compositor offers neither ext-idle-notify-v1 "
                                      "nor org_kde_kwin_idle and GNOME's idle monitor is not on the session bus")),
                                  qPrintable(program.output()), 10000);
        QVERIFY2(program.count(QStringLiteral("idle|XScreenSaver")) == 1, qPrintable(program.output()));
    }

    // The user's own choice of Qt's Wayland platform stands: no X11 layer is made, so nothing
    // reaches the X display, and the log says what the notch is then.
    void usersOwnWaylandPlatform()
    {
        HeadlessCompositor weston;
        if (const QString error = weston.start(HeadlessCompositor::Kind::weston, true); !error.isEmpty())
            QSKIP(qPrintable("weston does not run here: " + error));
        QProcessEnvironment env = session(weston);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        RunningProgram program(env, {});
        QTRY_VERIFY_WITH_TIMEOUT(program.has(QStringLiteral("the notch is an ordinary window")), 20000);
        QVERIFY(!program.has(QStringLiteral("runs on X11 through XWayland")));
        XDisplay display(weston.x11Display());
        QVERIFY(display.ok());
        QTest::qWait(500);
        QVERIFY(!display.hasClientOf(program.process().processId()));
        QVERIFY2(program.running(), qPrintable(program.output()));
    }

    void noXWayland()
    {
        HeadlessCompositor weston;
        if (const QString error = weston.start(HeadlessCompositor::Kind::weston, false); !error.isEmpty())
            QSKIP(qPrintable("weston does not run here: " + error));
        RunningProgram program(session(weston), {});
        QVERIFY(program.process().waitForFinished(20000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(program.process().exitCode() != 0);
        QVERIFY2(program.has(QStringLiteral("Nuvek needs XWayland on a Wayland session")), qPrintable(program.output()));
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "WaylandSessionTest.moc"
