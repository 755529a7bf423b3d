#include "MeetControl/MeetSetup.h"

#include "Platform/DefaultsStore.h"

#include <QWidget>

MeetSetup::MeetSetup(Dependencies deps)
    : m_deps(std::move(deps))
    , m_meet(m_deps.bridge)
{
}

MeetSetup::~MeetSetup()
{
    *m_alive = false;
    if (m_panel)
        m_panel->close();
}

QString MeetSetup::flagKey(MeetBrowser browser)
{
    return QStringLiteral("meetScripting.") + MeetBrowsers::bundleId(browser);
}

MeetSetup::StepText MeetSetup::stepText(const GuideBrowser &browser, const GuideStep &guide, const QString &extensionFolder)
{
    if (guide.askAccess() && guide.value() == 3)
        return {QStringLiteral("Make sure **Nuvek call controls** is switched on."),
                QStringLiteral("Then click **Check** to test it in your call tab.")};
    switch (guide.value()) {
    case 0:
        return {QStringLiteral("In ") + browser.name() + QStringLiteral(", open **") + browser.extensionsPage()
                    + QStringLiteral("**."),
                QStringLiteral("Type it in the address bar and press **Enter**.")};
    case 1:
        return {QStringLiteral("Turn on **Developer mode** at the top right."),
                QStringLiteral("New buttons show at the top left.")};
    default:
        return {QStringLiteral("Click **Load unpacked**, then choose the **browser-extension** folder."),
                extensionFolder.isEmpty() ? std::nullopt
                                          : std::optional<QString>(QStringLiteral("It is in ") + extensionFolder + QLatin1Char('.'))};
    }
}

MeetSetup::StepText MeetSetup::stepText(MeetBrowser browser, const GuideStep &guide) const
{
    return stepText(named(browser), guide, m_deps.extensionFolder);
}

GuideBrowser MeetSetup::named(MeetBrowser browser) const
{
    return MeetBrowsers::guideBrowser(browser, m_deps.bridge);
}

QString MeetSetup::blockedText(const GuideBrowser &browser)
{
    return QStringLiteral("Nuvek cannot reach its extension in ") + browser.name() + QLatin1Char('.');
}

QString MeetSetup::stillOffText(const GuideBrowser &browser)
{
    return QStringLiteral("The extension in ") + browser.name() + QStringLiteral(" has no access to meet.google.com.");
}

QString MeetSetup::openCallText()
{
    return QStringLiteral("Open your call again, then click Check.");
}

QCoro::Task<std::optional<bool>> MeetSetup::scriptingIfRunning(MeetBrowser browser)
{
    const auto kind = MeetBrowsers::bridgeKind(browser, m_deps.bridge);
    if (!kind || !m_deps.bridge.isRunning(*kind))
        co_return std::nullopt;
    MeetController meet(m_deps.bridge);
    const std::optional<bool> answer = co_await meet.checkScripting(browser);
    co_return answer;
}

void MeetSetup::markScriptingOn(MeetBrowser browser, GuideStep &guide)
{
    m_deps.defaults.setValue(flagKey(browser), true);
    guide.setProblem(std::nullopt);
    guide.setPhase(GuideStep::Phase::done);
}

QCoro::Task<> MeetSetup::allowAccess(MeetBrowser browser, QPointer<GuideStep> guide)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString id = MeetBrowsers::bundleId(browser);
    if (!m_deps.permission || m_deps.permission(id).has_value() || !m_deps.requestPermission)
        co_return;
    const bool granted = co_await m_deps.requestPermission(id);
    if (!*alive || !guide || granted)
        co_return;
    guide->setProblem(blockedText(named(browser)));
}

QCoro::Task<> MeetSetup::checkCallControls(MeetBrowser browser, QPointer<GuideStep> guide)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!guide)
        co_return;
    Clock &clock = m_deps.clock;
    guide->setProblem(std::nullopt);
    guide->setPhase(GuideStep::Phase::checking);
    const QDateTime started = clock.now();
    const QString id = MeetBrowsers::bundleId(browser);
    const std::optional<bool> permission = m_deps.permission ? m_deps.permission(id) : std::nullopt;
    // With no process of the browser there is nothing to try: asking for access would start it
    // and wait for an extension that cannot answer yet. Nothing is asked and nothing started.
    const auto kind = MeetBrowsers::bridgeKind(browser, m_deps.bridge);
    const bool running = !kind || m_deps.bridge.isRunning(*kind);

    std::optional<bool> state;
    if (running && permission == true) {
        state = co_await scriptingIfRunning(browser);
    } else if (running && !permission.has_value() && m_deps.requestPermission) {
        const bool granted = co_await m_deps.requestPermission(id);
        if (!*alive)
            co_return;
        if (granted)
            state = co_await scriptingIfRunning(browser);
    }
    if (!*alive)
        co_return;
    const double left = minimumCheckSeconds - started.msecsTo(clock.now()) / 1000.0;
    if (left > 0)
        co_await clock.sleep(left);
    if (!*alive || !guide || guide->phase() != GuideStep::Phase::checking)
        co_return;
    if (state == true) {
        markScriptingOn(browser, *guide);
        co_return;
    }
    guide->setPhase(GuideStep::Phase::steps);
    const std::optional<bool> now = m_deps.permission ? m_deps.permission(id) : std::nullopt;
    if (now == true && state == false) {
        guide->setValue(2);
        guide->setProblem(stillOffText(named(browser)));
    } else if (now == true || !running) {
        guide->setProblem(openCallText());
    } else {
        guide->setProblem(blockedText(named(browser)));
        openExtensionsPage(browser);
    }
}

std::optional<bool> MeetSetup::recheckScripting(MeetBrowser browser)
{
    const QString key = flagKey(browser);
    // The answer is what is stored now; a check started here shows on a later query.
    const QVariant flag = m_deps.defaults.objectForKey(key);
    if (m_deps.permission && m_deps.permission(MeetBrowsers::bundleId(browser)) == true) {
        const QDateTime now = m_deps.clock.now();
        auto it = m_lastRecheck.find(browser);
        if (it == m_lastRecheck.end() || it->second.msecsTo(now) > qint64(recheckThrottleSeconds * 1000)) {
            m_lastRecheck[browser] = now;
            refreshFlag(browser);
        }
    }
    return flag.typeId() == QMetaType::Bool ? std::optional<bool>(flag.toBool()) : std::nullopt;
}

QCoro::Task<> MeetSetup::refreshFlag(MeetBrowser browser)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto answer = co_await scriptingIfRunning(browser);
    if (!*alive || !answer)
        co_return;
    const QVariant flag = m_deps.defaults.objectForKey(flagKey(browser));
    if (flag.typeId() != QMetaType::Bool || flag.toBool() != *answer)
        m_deps.defaults.setValue(flagKey(browser), *answer);
}

void MeetSetup::openExtensionsPage(MeetBrowser browser)
{
    if (const auto kind = MeetBrowsers::bridgeKind(browser, m_deps.bridge))
        m_deps.bridge.launch(*kind, {BrowserKinds::extensionsPage(*kind)});
}

QWidget *MeetSetup::currentPanel() const
{
    return m_panel;
}
