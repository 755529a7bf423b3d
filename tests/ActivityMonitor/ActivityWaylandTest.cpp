// The Wayland sources, from the module the program loads them from, and the monitor on
// compositors of the test's own: sway on wlroots' headless backend (the toplevel list of
// wlroots, KDE's old idle protocol) and, where it runs, KWin's virtual backend (KDE's window
// list, ext-idle-notify-v1). Toplevels come from a small client on Qt's Wayland platform, named
// by desktop entries in a temporary data folder.
#include "ActivityMonitor/ActivityMonitor.h"
#include "Platform/WaylandSources.h"
#include "SessionStore/LocalStore.h"
#include "Support/HeadlessCompositor.h"
#include "Support/ManualClock.h"
#include "FrontApplicationCases.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

using Kind = HeadlessCompositor::Kind;
Q_DECLARE_METATYPE(HeadlessCompositor::Kind)

class ActivityWaylandTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::map<Kind, std::unique_ptr<HeadlessCompositor>> m_compositors;
    std::map<Kind, QString> m_notRunning;
    std::vector<std::unique_ptr<QProcess>> m_windows;

    static QString name(Kind kind) { return kind == Kind::sway ? QStringLiteral("sway") : QStringLiteral("kwin"); }

    // The compositor of the current row, or a skip with the reason it is not running.
    HeadlessCompositor *compositor(Kind kind)
    {
        const auto it = m_compositors.find(kind);
        return it == m_compositors.end() ? nullptr : it->second.get();
    }

    // Opens a toplevel and waits until the compositor shows it (it then has the focus).
    bool openWindow(HeadlessCompositor &compositor, const QString &appId, bool dialog = false,
                    const QString &program = QStringLiteral(TOPLEVEL_WINDOW))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = compositor.clientEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        process->start(program, dialog ? QStringList{appId, "--dialog"} : QStringList{appId});
        const bool shown = process->waitForReadyRead(15000) && process->readLine().trimmed() == "shown";
        m_windows.push_back(std::move(process));
        return shown;
    }

    void closeWindows()
    {
        for (auto &w : m_windows) {
            w->kill();
            w->waitForFinished(5000);
        }
        m_windows.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        installFrontApplicationEntries(m_data.path(), QStringLiteral(TOPLEVEL_WINDOW));
        // KWin shows its window list to this program as it would to the application: through
        // an entry that starts the program by its full path and asks for the list.
        QFile grant(m_data.filePath(QStringLiteral("share/applications/nuvek-wayland-test.desktop")));
        QVERIFY(grant.open(QIODevice::WriteOnly));
        grant.write("[Desktop Entry]\nType=Application\nName=Test\nNoDisplay=true\nExec="
                    + QCoreApplication::applicationFilePath().toUtf8()
                    + "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n");
        grant.close();
        for (Kind kind : {Kind::sway, Kind::kwin}) {
            auto compositor = std::make_unique<HeadlessCompositor>();
            if (const QString error = compositor->start(kind); !error.isEmpty()) {
                m_notRunning[kind] = error;
                qWarning().noquote() << name(kind) << "does not run here:" << error;
                continue;
            }
            m_compositors[kind] = std::move(compositor);
        }
    }

    void cleanup() { closeWindows(); }

    void cleanupTestCase() { m_compositors.clear(); }

    void frontApplication_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("id"); // empty: no application
        QTest::addColumn<QString>("name");
        for (Kind kind : {Kind::sway, Kind::kwin})
            for (const FrontApplicationCase &c : frontApplicationCases()) {
                // wlroots does not say which process a toplevel belongs to.
                if (c.launched && kind == Kind::sway)
                    continue;
                const QString program =
                    c.launched ? m_data.filePath("share/launched-window") : QStringLiteral(TOPLEVEL_WINDOW);
                // sway 1.7 does not tell a toplevel's parent: there a dialog is its application's.
                const bool parentUnknown = c.dialog && kind == Kind::sway;
                QTest::addRow("%s: %s", qPrintable(name(kind)), c.row)
                    << kind << c.waylandAppId() << c.dialog << program
                    << (parentUnknown ? QStringLiteral("org.example.Editor") : c.id)
                    << (parentUnknown ? QStringLiteral("Editor") : c.name);
            }
    }
    void frontApplication()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, appId);
        QFETCH(bool, dialog);
        QFETCH(QString, program);
        QFETCH(QString, id);
        QFETCH(QString, name);
        HeadlessCompositor *comp = compositor(kind);
        if (!comp)
            QSKIP(qPrintable(this->name(kind) + QStringLiteral(" does not run here: ") + m_notRunning[kind]));
        auto [front, frontProtocol] = openWaylandFrontApplicationMonitor(comp->socket(), WAYLAND_MODULE);
        QVERIFY(front);
        QCOMPARE(frontProtocol, kind == Kind::sway ? QByteArray("zwlr_foreign_toplevel_manager_v1")
                                                   : QByteArray("org_kde_plasma_window_management"));
        // Another application is in front first, so that every row's answer is a change.
        const QString before = id == u"org.example.Notes" ? QStringLiteral("org.example.Mail") : QStringLiteral("org.example.Notes");
        QVERIFY(openWindow(*comp, before));
        QTRY_COMPARE(front->frontApplication().value_or(FrontApplication{}).id, before);
        QSignalSpy changed(front.get(), &FrontApplicationMonitor::frontApplicationChanged);
        QVERIFY(openWindow(*comp, appId, dialog, program));
        QTRY_VERIFY(changed.count() >= 1);
        // A dialog is in front once it has the focus, which the spy cannot tell from its window's.
        QTRY_COMPARE_WITH_TIMEOUT(front->frontApplication().has_value(), !id.isEmpty(), 5000);
        if (const std::optional<FrontApplication> app = front->frontApplication()) {
            QCOMPARE(app->id, id);
            QCOMPARE(app->name, name);
            if (kind == Kind::kwin)
                QCOMPARE(app->pid, m_windows.back()->processId());
        }
    }

    // The monitor on the compositor's sources: one interval per application, split on each
    // switch of the focus.
    void monitorRecordsSwitches()
    {
        HeadlessCompositor *sway = compositor(Kind::sway);
        if (!sway)
            QSKIP(qPrintable(QStringLiteral("sway does not run here: ") + m_notRunning[Kind::sway]));
        ManualClock clock;
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, nullptr, nullptr});
        QVERIFY(opened);
        std::unique_ptr<LocalStore> store = std::move(opened.value());
        auto front = openWaylandFrontApplicationMonitor(sway->socket(), WAYLAND_MODULE).monitor;
        auto idle = openWaylandIdleMonitor(clock, ActivityMonitor::kIdleLimit, sway->socket(), WAYLAND_MODULE).monitor;
        QVERIFY(front && idle);
        QVERIFY(openWindow(*sway, QStringLiteral("org.example.Mail")));
        QVERIFY(openWindow(*sway, QStringLiteral("EditorWindow")));
        QTRY_COMPARE(front->frontApplication().value_or(FrontApplication{}).id, QStringLiteral("org.example.Editor"));
        ActivityMonitor monitor(ActivityMonitorDependencies{store->sessions(), store->activity(), clock, *front, *idle,
                                                            nullptr, nullptr, nullptr, std::nullopt, {}});
        QCOMPARE(monitor.current()->key, QStringLiteral("org.example.Editor"));
        clock.advance(30);
        sway->swaymsg({QStringLiteral("[app_id=\"org.example.Mail\"] focus")});
        QTRY_COMPARE(monitor.current()->key, QStringLiteral("org.example.Mail"));
        clock.advance(15);
        sway->swaymsg({QStringLiteral("[app_id=\"EditorWindow\"] focus")});
        QTRY_COMPARE(monitor.current()->key, QStringLiteral("org.example.Editor"));
        QCOMPARE(storedIntervals(store->activity(), clock.now()), QStringList({"Editor 30", "Mail 15"}));
    }

    // The compositor tells when the seat has had no input for the threshold; nothing reaches a
    // headless seat, so that happens a threshold after the notification is made.
    void idleFromTheCompositor_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("protocol");
        QTest::newRow("sway") << Kind::sway << QByteArray("org_kde_kwin_idle");
        QTest::newRow("kwin") << Kind::kwin << QByteArray("ext_idle_notifier_v1");
    }
    void idleFromTheCompositor()
    {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, protocol);
        HeadlessCompositor *comp = compositor(kind);
        if (!comp)
            QSKIP(qPrintable(name(kind) + QStringLiteral(" does not run here: ") + m_notRunning[kind]));
        ManualClock clock;
        auto [idle, idleProtocol] = openWaylandIdleMonitor(clock, 0.3, comp->socket(), WAYLAND_MODULE);
        QVERIFY(idle);
        QCOMPARE(idleProtocol, protocol);
        QCOMPARE(idle->idleSeconds(), std::optional(0.0));
        QTRY_COMPARE(idle->idleSeconds(), std::optional(0.3));
        clock.advance(10);
        QCOMPARE(idle->idleSeconds(), std::optional(10.3));
    }
};

QTEST_GUILESS_MAIN(ActivityWaylandTest)
#include "ActivityWaylandTest.moc"
