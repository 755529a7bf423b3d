#include "NotchShell/ScreenManager.h"

#include "Platform/DefaultsStore.h"

#include <QPointer>

ScreenManager::ScreenManager(NotchContent content, NotchShellPreferences &preferences, NotchDisplays &displays,
                             NotchControllerServices services, QObject *parent)
    : QObject(parent)
    , m_content(std::move(content))
    , m_preferences(preferences)
    , m_displays(displays)
    , m_services(std::move(services))
{
    connect(&m_displays, &NotchDisplays::changed, this, &ScreenManager::rebuild);
    rebuild();
    connect(&m_preferences, &NotchShellPreferences::changed, this, &ScreenManager::schedulePreferenceRebuild);
}

ScreenManager::~ScreenManager()
{
    for (auto &[_, controller] : m_controllers)
        controller->teardown();
}

void ScreenManager::schedulePreferenceRebuild()
{
    // A burst of preference changes rebuilds once, on the next turn of the event loop.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildScheduled = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

ScreenStyle ScreenManager::styleFor(const NotchDisplay &display, const QString &noNotchStyle)
{
    if (display.topInset > 0)
        return ScreenStyle::realNotch;
    if (noNotchStyle == u"island")
        return ScreenStyle::island;
    if (noNotchStyle == u"hidden")
        return ScreenStyle::hidden;
    return ScreenStyle::fakeNotch;
}

void ScreenManager::rebuild()
{
    const std::optional<QString> wanted = m_preferences.displayUUID();
    std::map<QString, NotchDisplay> kept;
    for (const NotchDisplay &d : m_displays.displays()) {
        if (!d.uuid || (wanted && *wanted != *d.uuid))
            continue;
        kept.insert_or_assign(*d.uuid, d);
    }
    if (wanted && kept.empty()) {
        // The chosen display is not connected: the main display shows the notch meanwhile.
        if (const auto main = m_displays.mainDisplay(); main && main->uuid)
            kept.insert_or_assign(*main->uuid, *main);
    }
    for (auto it = m_controllers.begin(); it != m_controllers.end();) {
        if (kept.count(it->first)) {
            ++it;
            continue;
        }
        it->second->teardown();
        it = m_controllers.erase(it);
    }
    for (const auto &[uuid, display] : kept) {
        const ScreenStyle style = display.topInset > 0 ? ScreenStyle::realNotch
                                                       : styleFor(display, m_preferences.noNotchStyle());
        if (auto it = m_controllers.find(uuid); it != m_controllers.end())
            it->second->update(display, style);
        else
            m_controllers.emplace(uuid, std::make_unique<NotchController>(display, style, m_content, m_preferences,
                                                                          m_services));
    }
}

NotchController *ScreenManager::controller(const QString &displayUUID) const
{
    const auto it = m_controllers.find(displayUUID);
    return it == m_controllers.end() ? nullptr : it->second.get();
}

void ScreenManager::open(const QString &sectionID, bool makeKey)
{
    if (m_controllers.empty())
        return;
    const QPoint pointer = m_services.cursorPosition ? m_services.cursorPosition() : QPoint();
    std::optional<NotchDisplay> under;
    for (const NotchDisplay &d : m_displays.displays()) {
        // Grown by one row above and below, so the top row of a display counts as on it.
        if (d.frame.adjusted(0, -1, 0, 1).contains(pointer)) {
            under = d;
            break;
        }
    }
    if (!under)
        under = m_displays.mainDisplay();
    NotchController *target = (under && under->uuid) ? controller(*under->uuid) : nullptr;
    if (!target)
        target = m_controllers.begin()->second.get();
    target->select(sectionID);
    target->open(false, makeKey);
}

void ScreenManager::select(const QString &sectionID)
{
    for (auto &[_, c] : m_controllers) {
        if (c->phase() != NotchPhase::expanded)
            continue;
        const Motion motion = m_services.motion.reduceMotion() ? NotchMotion::reduced : m_services.motion.page(0);
        c->setMotion(motion);
        c->setStripMotion(motion);
        c->select(sectionID);
    }
}

void ScreenManager::focus(DefaultsStore &defaults, const QString &sectionID)
{
    const QString lastKey = QString::fromLatin1(NotchController::lastSectionKey);
    const std::optional<QString> previous = defaults.stringForKey(lastKey);
    if (previous == sectionID)
        return;
    if (previous)
        defaults.setValue(QString::fromLatin1(NotchController::beforeFocusKey), *previous);
    else
        defaults.remove(QString::fromLatin1(NotchController::beforeFocusKey));
    defaults.setValue(lastKey, sectionID);
}

void ScreenManager::collapseAll()
{
    for (auto &[_, c] : m_controllers)
        c->collapse();
}

void ScreenManager::contentChanged()
{
    for (auto &[_, c] : m_controllers)
        c->notifyContentChanged();
}

void ScreenManager::setSections(std::vector<NotchSectionItem> sections)
{
    m_content.sections = std::move(sections);
    for (auto &[_, c] : m_controllers)
        c->setSections(m_content.sections);
}
