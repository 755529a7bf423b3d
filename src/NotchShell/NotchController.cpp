#include "NotchShell/NotchController.h"

#include "Platform/DefaultsStore.h"

NotchController::NotchController(const NotchDisplay &display, ScreenStyle style, NotchContent content,
                                 NotchShellPreferences &preferences, NotchControllerServices services)
    : m_style(style)
    , m_closedSize(closedSizeFor(display, style))
    , m_content(std::move(content))
    , m_preferences(preferences)
    , m_services(std::move(services))
    , m_display(display)
{
    m_selectedSectionID = m_services.defaults.stringForKey(QString::fromLatin1(lastSectionKey)).value_or(QString());
    m_isFullScreen = m_services.space.isFullScreen(m_display.frame);
    if (m_services.cursorPosition)
        m_pointer = m_services.cursorPosition();

    // The panel's view draws the state it finds when it is made and afterwards only changes,
    // so every observed field has its first value before the panel exists.
    if (m_services.makeSurface)
        m_surface = m_services.makeSurface(*this);
    if (m_surface)
        m_surface->setFrame(panelFrame());

    updatePointerWatch();
    m_spaceObserver = connect(&m_services.space, &NotchSpace::activeWindowChanged, this,
                              &NotchController::refreshFullScreen);
    updateMousePassThrough();
}

NotchController::~NotchController()
{
    teardown();
}

bool NotchController::reduceMotion() const
{
    return m_services.motion.reduceMotion();
}

void NotchController::setPressed(bool pressed)
{
    assign(m_isPressed, pressed);
    if (pressed && !reduceMotion())
        setMotion(NotchMotion::press);
}

void NotchController::setPageHeight(const QString &sectionID, qreal height)
{
    const auto it = m_pageHeights.constFind(sectionID);
    if (it != m_pageHeights.constEnd() && *it == height)
        return;
    m_pageHeights.insert(sectionID, height);
    Q_EMIT changed();
}

void NotchController::setMotion(std::optional<Motion> motion)
{
    assign(m_motion, motion);
}

void NotchController::setStripMotion(std::optional<Motion> motion)
{
    assign(m_stripMotion, motion);
}

void NotchController::setPhase(NotchPhase phase)
{
    const NotchPhase old = m_phase;
    assign(m_phase, phase);

    // Observer: runs for every assignment, also of the same phase.
    setPressed(false);
    if (m_stripMotion)
        setStripMotion(std::nullopt);
    if (reduceMotion())
        setMotion(NotchMotion::reduced);
    else if (phase == NotchPhase::expanded)
        setMotion(NotchMotion::expand);
    else if (old == NotchPhase::expanded)
        setMotion(NotchMotion::collapse);
    else if (phase == NotchPhase::hovered)
        setMotion(NotchMotion::hover);
    else
        setMotion(NotchMotion::unhover);

    const bool expanded = phase == NotchPhase::expanded;
    if (m_surface)
        m_surface->setExpanded(expanded);
    if (expanded && !m_outsideClicks)
        m_outsideClicks = m_services.space.watchButtonPresses([this](QPoint p) { handleOutsidePress(p); });
    else if (!expanded && m_outsideClicks)
        m_outsideClicks.reset();
    updateMousePassThrough();
    updatePointerWatch();
    Q_EMIT phaseAssigned(old, phase);
}

QPointF NotchController::toPanel(QPoint globalPosition) const
{
    const QRect frame = panelFrame();
    return QPointF(globalPosition.x() - frame.x(), globalPosition.y() - frame.y());
}

bool NotchController::pointerInHotRect() const
{
    return hotRect().contains(toPanel(m_pointer));
}

void NotchController::handleMouseMove(QPoint globalPosition)
{
    if (m_tornDown)
        return;
    m_pointer = globalPosition;
    const QPointF p = toPanel(globalPosition);
    const bool inside = hotRect().contains(p);
    switch (m_phase) {
    case NotchPhase::closed:
        // No haptic feedback: desktop pointers have no actuator to play it.
        if (inside)
            setPhase(NotchPhase::hovered);
        break;
    case NotchPhase::hovered:
        if (!inside)
            setPhase(NotchPhase::closed);
        break;
    case NotchPhase::expanded: {
        if (inside) {
            m_hasEntered = true;
            m_pageChangeRect.reset();
        }
        if (keepZone().contains(p))
            break;
        if (m_pageChangeRect) {
            const qreal grow = 50 - topRadius();
            if (m_pageChangeRect->adjusted(-grow, -50, grow, 50).contains(p))
                break;
        }
        if (m_hasEntered && !m_keepsOpen && !(m_content.keepsOpen && m_content.keepsOpen())) {
            if (m_services.appWindowAt && m_services.appWindowAt(globalPosition))
                break;
            collapse();
        }
        break;
    }
    }
    updateMousePassThrough();
}

void NotchController::updatePointerWatch()
{
    // While closed only the pointer coming over the notch can change anything, and the panel's
    // input region covers the hot rectangle: the window system tells when it gets there.
    const bool over = m_phase == NotchPhase::closed && m_surface;
    if (m_tornDown || (m_pointerWatch && over == m_pointerWatchOver))
        return;
    m_pointerWatchOver = over;
    const auto onMove = [this](QPoint p) { handleMouseMove(p); };
    PointerWatch watch = over ? m_surface->watchPointerOver(onMove) : PointerWatch();
    m_pointerWatch = watch ? std::move(watch) : m_services.space.watchPointer(onMove);
}

void NotchController::handleOutsidePress(QPoint globalPosition)
{
    if (m_tornDown || m_phase != NotchPhase::expanded)
        return;
    // Presses on the notch itself or on another window of this application are not outside.
    if (hotRect().contains(toPanel(globalPosition)))
        return;
    if (m_services.appWindowAt && m_services.appWindowAt(globalPosition))
        return;
    if (m_content.keepsOpen && m_content.keepsOpen())
        return;
    // A click on another window gives that window the keyboard; handing it back to the window
    // active before the notch opened would take it away again.
    collapse(!m_services.space.isWindowAt(globalPosition));
}

void NotchController::handleLocalPress()
{
    if (m_phase == NotchPhase::expanded && m_surface && !m_surface->isKey()) {
        const quintptr active = m_services.space.activeWindow();
        if (active != m_surface->windowId())
            m_previousActiveWindow = active;
        m_surface->makeKey();
    }
}

bool NotchController::handleEscape()
{
    const bool appKeepsOpen = m_content.keepsOpen && m_content.keepsOpen();
    if (m_phase != NotchPhase::expanded || m_ownsEscape || appKeepsOpen)
        return false;
    collapse();
    return !m_keepsOpen;
}

void NotchController::open(bool restore, bool makeKey)
{
    if (restore)
        restoreSelection();
    // While closed, moves away from the notch are not reported: read where the pointer is.
    if (m_services.cursorPosition)
        m_pointer = m_services.cursorPosition();
    m_hasEntered = pointerInHotRect();
    setPhase(NotchPhase::expanded);
    if (makeKey && m_surface) {
        const quintptr active = m_services.space.activeWindow();
        if (active != m_surface->windowId())
            m_previousActiveWindow = active;
        m_surface->makeKey();
    }
}

void NotchController::collapse()
{
    collapse(true);
}

void NotchController::collapse(bool giveKeyboardBack)
{
    if (m_phase != NotchPhase::expanded)
        return;
    const bool hadKeyboard = m_surface && m_surface->isKey();
    endSwipe(true);
    setPhase(NotchPhase::closed);
    m_pageChangeRect.reset();
    // Hand the keyboard back to the window that had it before the panel took it.
    if (giveKeyboardBack && hadKeyboard && m_previousActiveWindow)
        m_services.space.activateWindow(m_previousActiveWindow);
    m_previousActiveWindow = 0;
}

void NotchController::update(const NotchDisplay &display, ScreenStyle style)
{
    assign(m_style, style);
    m_display = display;
    assign(m_isFullScreen, m_services.space.isFullScreen(m_display.frame));
    assign(m_closedSize, closedSizeFor(display, style));
    if (m_surface)
        m_surface->setFrame(panelFrame());
    updateMousePassThrough();
}

void NotchController::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_outsideClicks.reset();
    disconnect(m_spaceObserver);
    m_pointerWatch.reset();
    m_wingSwapTimers.clear();
    if (m_surface)
        m_surface->orderOut();
}

void NotchController::notifyContentChanged()
{
    if (m_tornDown)
        return;
    Q_EMIT contentChanged();
    updateMousePassThrough();
}

void NotchController::setSections(std::vector<NotchSectionItem> sections)
{
    m_content.sections = std::move(sections);
    notifyContentChanged();
}

void NotchController::refreshFullScreen()
{
    assign(m_isFullScreen, m_services.space.isFullScreen(m_display.frame));
}

void NotchController::updateMousePassThrough()
{
    if (!m_surface || m_tornDown)
        return;
    const QRect rect = inputRect();
    if (m_inputRect == rect)
        return;
    m_inputRect = rect;
    m_surface->setInputRect(rect);
}
