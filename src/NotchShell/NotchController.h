#pragma once

#include "DesignSystem/Motion.h"
#include "NotchShell/NotchContent.h"
#include "Platform/Clock.h"
#include "Platform/NotchSpace.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DefaultsStore;

enum class NotchPhase { closed, hovered, expanded };

// How a display shows the notch: over a camera housing (realNotch), as a drawn notch of the same
// shape (fakeNotch), as a capsule floating 6 points below the top edge (island), or as an
// invisible strip that shows only an activity, an alert or the expanded card (hidden).
enum class ScreenStyle { realNotch, fakeNotch, island, hidden };

// One display as the controller needs it. Geometry is in Qt's global logical coordinates.
struct NotchDisplay
{
    std::optional<QString> uuid;
    QRect frame;
    // A camera housing: the top safe-area inset and the widths of the areas beside the housing.
    // Linux reports none, so these stay empty there.
    qreal topInset = 0;
    std::optional<qreal> auxiliaryTopLeftWidth;
    std::optional<qreal> auxiliaryTopRightWidth;

    bool operator==(const NotchDisplay &) const = default;
};

// The window a controller shows its notch in, as far as the controller drives it. The panel
// (NotchPanel) implements it; tests use a recording double.
class NotchSurface
{
public:
    virtual ~NotchSurface() = default;
    // Global frame of the 1000 × 460 panel.
    virtual void setFrame(const QRect &frame) = 0;
    // The panel may take the keyboard focus only while expanded.
    virtual void setExpanded(bool expanded) = 0;
    // Mouse input reaches the panel only inside this rectangle (panel coordinates).
    virtual void setInputRect(const QRect &rect) = 0;
    virtual void makeKey() = 0;
    virtual bool isKey() const = 0;
    virtual quintptr windowId() const = 0;
    // Takes the panel off the screen for good.
    virtual void orderOut() = 0;
    // Calls `onMove` when the pointer comes into the input rectangle, by any means, or moves
    // or leaves while there (NotchSpace::watchPointerOver). An empty watch when the surface
    // cannot tell: the controller then follows the pointer everywhere.
    virtual PointerWatch watchPointerOver(std::function<void(QPoint)> /*onMove*/) { return {}; }
};

// A scroll event as the paging needs it (deltas in pixels, positive x = content moves right).
struct NotchScroll
{
    bool began = false;
    bool ended = false;     // ended or cancelled
    bool momentum = false;  // part of the momentum that follows a gesture
    bool precise = false;   // pixel deltas from a touchpad, not wheel clicks
    bool inverted = false;  // the desktop reverses the deltas ("natural" scrolling)
    qreal dx = 0;
    qreal dy = 0;
    double timestamp = 0;   // seconds, monotonic
    QPointF position;       // panel coordinates
};

// What a controller needs besides its display and content; the screen manager hands in the same
// services to every controller.
struct NotchControllerServices
{
    NotchSpace &space;
    DefaultsStore &defaults;
    Clock &clock;
    MotionSettings &motion;
    // The pointer position now (global).
    std::function<QPoint()> cursorPosition;
    // Whether a visible window of this application other than a notch panel covers the point.
    std::function<bool(QPoint)> appWindowAt;
    // Builds the panel for a controller.
    std::function<std::unique_ptr<NotchSurface>(class NotchController &)> makeSurface;
};

// One display's notch: the phase machine (closed, hovered, expanded), the sizes of the shape in
// every style and phase, the selected section and the swipe paging. The root view draws from
// it and calls its operations; everything here is decided without a window.
//
// Observed state: every change of a field that a view draws from emits changed() (assigning an
// equal value does not); the computed members (size, notchFrame, …) read those fields and the
// content's value closures.
class NotchController : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal panelWidth = 1000;
    static constexpr qreal panelHeight = 460;

    NotchController(const NotchDisplay &display, ScreenStyle style, NotchContent content,
                    NotchShellPreferences &preferences, NotchControllerServices services);
    ~NotchController() override;

    // --- Observed state
    ScreenStyle style() const { return m_style; }
    QSizeF closedSize() const { return m_closedSize; }
    NotchPhase phase() const { return m_phase; }
    const std::optional<Motion> &motion() const { return m_motion; }
    const std::optional<Motion> &stripMotion() const { return m_stripMotion; }
    bool isPressed() const { return m_isPressed; }
    qreal dragOffset() const { return m_dragOffset; }
    const QHash<QString, qreal> &pageHeights() const { return m_pageHeights; }
    bool isSwappingWings() const { return m_isSwappingWings; }
    QSizeF bannerGrow() const { return m_bannerGrow; }
    QSizeF alertSize() const { return m_alertSize; }
    QSizeF lastAlertSize() const { return m_lastAlertSize; }
    const QString &selectedSectionID() const { return m_selectedSectionID; }
    const std::optional<QRectF> &pageChangeRect() const { return m_pageChangeRect; }
    const NotchContent &content() const { return m_content; }
    NotchShellPreferences &preferences() const { return m_preferences; }
    bool isFullScreen() const { return m_isFullScreen; }
    const std::optional<QString> &displayUUID() const { return m_display.uuid; }
    const NotchDisplay &display() const { return m_display; }
    bool hasEntered() const { return m_hasEntered; }
    bool keepsOpen() const { return m_keepsOpen; }
    bool ownsEscape() const { return m_ownsEscape; }
    const QList<QRectF> &swipeZones() const { return m_swipeZones; }
    std::optional<bool> swipeIsHorizontal() const { return m_swipeIsHorizontal; }
    NotchSurface *surface() const { return m_surface.get(); }
    bool reduceMotion() const;

    // --- Written by the root view and the screen manager
    void setPressed(bool pressed);
    void setKeepsOpen(bool keepsOpen) { m_keepsOpen = keepsOpen; }
    void setOwnsEscape(bool ownsEscape) { m_ownsEscape = ownsEscape; }
    void setSwipeZones(QList<QRectF> zones) { m_swipeZones = std::move(zones); }
    void setSwipeIsHorizontal(std::optional<bool> horizontal) { m_swipeIsHorizontal = horizontal; }
    void setPageHeight(const QString &sectionID, qreal height);
    void setMotion(std::optional<Motion> motion);
    void setStripMotion(std::optional<Motion> motion);
    // Changes the selection without animation and without storing it.
    void select(const QString &sectionID);

    // --- Operations
    // Expands the notch; restoreSelection first restores the remembered section, makeKey gives
    // the panel the keyboard afterwards.
    void open(bool restoreSelection, bool makeKey);
    // Closes the expanded notch and hands the keyboard back; does nothing in another phase.
    void collapse();
    void update(const NotchDisplay &display, ScreenStyle style);
    // Ends the watches and takes the panel off the screen.
    void teardown();
    // State read by the content's value closures changed: views render again.
    void notifyContentChanged();
    // Replaces the content's sections; views render again.
    void setSections(std::vector<NotchSectionItem> sections);

    // Event handlers (the pointer anywhere, keys and scrolls in the panel).
    void handleMouseMove(QPoint globalPosition);
    void handleOutsidePress(QPoint globalPosition);
    // A mouse press inside the panel.
    void handleLocalPress();
    // Answers whether the key was consumed.
    bool handleEscape();
    bool handleScroll(const NotchScroll &event);
    void refreshFullScreen();
    void updateMousePassThrough();

    // --- Geometry (panel coordinates: 1000 × 460, origin top-left, y down)
    qreal topRadius() const;
    QSizeF size() const;
    QRectF notchFrame() const;
    // notchFrame grown by 1 above and below: where the pointer counts as over the notch.
    QRectF hotRect() const;
    // The pixels whose positions lie in hotRect: where the panel takes mouse input.
    QRect inputRect() const;
    QRectF keepZone() const;
    qreal expandedWidth() const;
    qreal topBand() const;
    qreal pageHeight() const;
    bool showWings() const;
    int barCount() const;
    // Extra width the card gains for every section button beyond two.
    qreal barWidening() const;
    QRect panelFrame() const;
    QPointF toPanel(QPoint globalPosition) const;
    // The closed notch's size for a display and style.
    static QSizeF closedSizeFor(const NotchDisplay &display, ScreenStyle style);

    // Reactions to the application's closed-notch content.
    void swapWings();
    void refreshBannerGrow();
    void refreshAlertSize();

    // --- Selection and paging
    std::vector<const NotchSectionItem *> visibleSections() const;
    const NotchSectionItem *currentSection() const;
    void selectAnimated(const QString &sectionID, bool persist);
    const NotchSectionItem *neighbour(qreal distance) const;
    qreal pageCenter(const QString &sectionID) const;
    qreal dragProgress() const;
    qreal stripOffset() const;
    void endSwipe(bool reset);

    static constexpr const char *lastSectionKey = "shell.lastSection";
    static constexpr const char *beforeFocusKey = "shell.beforeFocus";

Q_SIGNALS:
    // An observed field changed.
    void changed();
    // The phase was assigned (also to the same value), after its observer ran.
    void phaseAssigned(NotchPhase oldPhase, NotchPhase newPhase);
    // The application's content may answer differently now.
    void contentChanged();

private:
    template<typename T>
    bool assign(T &field, const T &value)
    {
        if (field == value)
            return false;
        field = value;
        Q_EMIT changed();
        return true;
    }
    void setPhase(NotchPhase phase);
    void setSelectedSectionID(const QString &id);
    void restoreSelection();
    bool pointerInHotRect() const;
    void updatePointerWatch();
    qreal widthOf(const QString &sectionID) const;
    void finishWingSwap(quint64 token);
    // collapse(), handing the keyboard back to the window that had it only when asked to.
    void collapse(bool giveKeyboardBack);

    ScreenStyle m_style;
    QSizeF m_closedSize;
    NotchPhase m_phase = NotchPhase::closed;
    std::optional<Motion> m_motion = NotchMotion::unhover;
    std::optional<Motion> m_stripMotion;
    bool m_isPressed = false;
    qreal m_dragOffset = 0;
    QHash<QString, qreal> m_pageHeights;
    bool m_isSwappingWings = false;
    QSizeF m_bannerGrow{0, 0};
    QSizeF m_alertSize{0, 0};
    QSizeF m_lastAlertSize{0, 0};
    QString m_selectedSectionID;
    std::optional<QRectF> m_pageChangeRect;
    NotchContent m_content;
    NotchShellPreferences &m_preferences;
    NotchControllerServices m_services;
    NotchDisplay m_display;
    std::unique_ptr<NotchSurface> m_surface;
    bool m_isFullScreen = false;
    PointerWatch m_pointerWatch;
    bool m_pointerWatchOver = false; // m_pointerWatch sees only the pointer over the panel
    PointerWatch m_outsideClicks;
    QMetaObject::Connection m_spaceObserver;
    bool m_hasEntered = false;
    bool m_keepsOpen = false;
    bool m_ownsEscape = false;
    QList<QRectF> m_swipeZones;
    bool m_swipeInZone = false;
    std::optional<bool> m_swipeIsHorizontal;
    bool m_swipeDropsMomentum = false;
    qreal m_swipeTotal = 0;
    struct Sample
    {
        double time;
        qreal delta;
    };
    std::vector<Sample> m_swipeSamples;

    QPoint m_pointer;
    std::optional<QRect> m_inputRect;
    quintptr m_previousActiveWindow = 0;
    std::vector<std::pair<quint64, ClockTimer>> m_wingSwapTimers;
    quint64 m_nextWingSwap = 0;
    bool m_tornDown = false;
};
