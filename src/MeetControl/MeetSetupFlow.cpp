// The setup flow: MeetSetup::showGuide and the guide panel's life.
#include "MeetControl/MeetGuidePanel.h"
#include "MeetControl/MeetSetup.h"

#include "Platform/DefaultsStore.h"

#include <QGuiApplication>
#include <QScreen>

QCoro::Task<> MeetSetup::showGuide(MeetBrowser browser)
{
    const std::shared_ptr<bool> alive = m_alive;
    BrowserBridge &bridge = m_deps.bridge;
    Clock &clock = m_deps.clock;
    const QString id = MeetBrowsers::bundleId(browser);
    const std::optional<bool> permission = m_deps.permission ? m_deps.permission(id) : std::nullopt;
    if (permission == false) {
        openExtensionsPage(browser);
        co_return;
    }
    if (permission == true) {
        const auto scripting = co_await scriptingIfRunning(browser);
        if (!*alive)
            co_return;
        if (scripting == true) {
            m_deps.defaults.setValue(flagKey(browser), true);
            co_return;
        }
    }

    // Bring the browser forward; start it on the Meet start page when it did not run.
    const auto kind = MeetBrowsers::bridgeKind(browser, bridge);
    const bool wasRunning = kind && bridge.isRunning(*kind);
    if (kind && !wasRunning && bridge.installed().contains(*kind))
        bridge.launch(*kind, {QStringLiteral("https://") + MeetController::meetHost() + QLatin1Char('/')});

    if (m_panel) {
        m_panel->show();
        m_panel->raise();
        co_return;
    }

    auto guide = std::make_unique<GuideStep>(!permission.has_value());
    QPointer<GuideStep> guidePointer = guide.get();
    auto panelBox = std::make_shared<QPointer<MeetGuidePanel>>();
    MeetGuide::Actions actions;
    // Closing only hides the panel: the run notices at its next pass and cleans up.
    actions.close = [panelBox] {
        if (*panelBox)
            (*panelBox)->hide();
    };
    actions.allow = [this, browser, guidePointer] { allowAccess(browser, guidePointer); };
    actions.check = [this, browser, guidePointer] { checkCallControls(browser, guidePointer); };
    actions.openUrl = m_deps.openUrl;
    auto *panel = new MeetGuidePanel(named(browser), *guide, m_deps.extensionFolder, std::move(actions));
    *panelBox = panel;
    QPointer<MeetGuidePanel> panelPointer = panel;

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    panel->placeHome(area);

    // The extension connecting with access finishes the guide at once.
    const auto connection = QObject::connect(&bridge, &BrowserBridge::connectionChanged, panel, [this, browser, guidePointer](BrowserKind k) {
        const auto wanted = MeetBrowsers::bridgeKind(browser, m_deps.bridge);
        if (guidePointer && wanted == k && guidePointer->phase() == GuideStep::Phase::steps
            && m_deps.bridge.meetAccess(k) == true)
            markScriptingOn(browser, *guidePointer);
    });
    Q_UNUSED(connection)

    panel->show();
    m_panel = panel;

    // Watch while the panel shows: the panel follows the browser's window once it has kept
    // still for a pass, and every 2 s a quiet check runs while the steps show.
    std::optional<BrowserWindowFrame> lastWindow;
    int pass = 0;
    while (*alive && panelPointer && panelPointer->isVisible()) {
        co_await clock.sleep(followSeconds);
        if (!*alive || !panelPointer || !panelPointer->isVisible())
            break;
        if (m_deps.browserWindow && kind) {
            const auto window = m_deps.browserWindow(*kind);
            if (!window)
                panelPointer->returnHome();
            else if (window == lastWindow)
                panelPointer->dockBeside(*window, area);
            lastWindow = window;
        }
        if (++pass % int(watchSeconds / followSeconds) != 0)
            continue;
        if (guidePointer && guidePointer->phase() == GuideStep::Phase::steps && m_deps.permission
            && m_deps.permission(id) == true && kind && bridge.isRunning(*kind)) {
            MeetController meet(bridge);
            const auto scripting = co_await meet.checkScripting(browser);
            if (!*alive)
                co_return;
            if (scripting == true && guidePointer)
                markScriptingOn(browser, *guidePointer);
        }
    }
    if (*alive)
        m_panel = nullptr;
    if (panelPointer)
        panelPointer->deleteLater();
}
