#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cmath>
#include <functional>

class QWindow;
class QRegion;

// A registration made with NotchSpace::watchPointer or watchButtonPresses. Destroying or
// reassigning the handle ends it.
class [[nodiscard]] PointerWatch
{
public:
    PointerWatch() = default;
    explicit PointerWatch(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    PointerWatch(PointerWatch &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {}))
    {
    }
    PointerWatch &operator=(PointerWatch &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    PointerWatch(const PointerWatch &) = delete;
    PointerWatch &operator=(const PointerWatch &) = delete;
    ~PointerWatch() { reset(); }

    void reset()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    explicit operator bool() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// What the notch panels need from the window system: a panel above other windows on every
// workspace, mouse input only over the notch, the pointer and clicks anywhere on the screen,
// whether the active window is full screen, and handing the keyboard back.
//
// Positions and geometries are in Qt's logical (device-independent) global coordinates;
// regions are in the window's own logical coordinates. Everything runs on the main thread.
class NotchSpace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotchSpace() override = default;

    // Flags a panel's window is made with, beyond its own (some window systems take them only
    // when the window is created).
    virtual Qt::WindowFlags panelFlags() const { return {}; }
    // Makes `panel` a panel before it is first shown: a dock that stays above other windows, on
    // every workspace, out of the task bar and the pager.
    virtual void addWindow(QWindow *panel) = 0;

    // Mouse input reaches `panel` only inside `region`, whatever part of it is visible;
    // everywhere else it goes to the windows below. An empty region lets every click through.
    // A point belongs to the region when the pixel under it does: a window-system pixel is in the
    // region when its top-left corner is (see pixelAt).
    virtual void setInputRegion(QWindow *panel, const QRegion &region) = 0;
    // The part of `panel` that is drawn at all, for when no compositing manager blends the
    // window's transparent pixels; nullptr draws the whole window again.
    virtual void setVisibleRegion(QWindow *panel, const QRegion *region) = 0;
    // Whether a compositing manager runs (then transparent pixels of a panel show what is below).
    virtual bool isCompositing() const = 0;

    // Whether the active window is a full-screen window on the display with this geometry.
    // False whenever it cannot be read.
    virtual bool isFullScreen(const QRect &screenGeometry) const = 0;
    // Whether a window of any application (not the bare desktop) takes mouse input at this
    // global position: a click there gives that window the keyboard by itself.
    virtual bool isWindowAt(QPoint globalPosition) const = 0;
    // The active window's native id (0 when none), and a request to activate a window (0: none).
    virtual quintptr activeWindow() const = 0;
    virtual void activateWindow(quintptr window) = 0;

    // Calls `onMove` with the pointer position after the pointer moved, anywhere on the screen
    // and over any application: at most once per display frame, with the latest position.
    // Costs nothing while the pointer is still.
    virtual PointerWatch watchPointer(std::function<void(QPoint)> onMove) = 0;
    // Calls `onMove` with the pointer position when the pointer comes into `panel`'s input
    // region by any means (moved, warped, or the region grown under it) and when it moves or
    // leaves while there, at most once per display frame. Costs nothing while the pointer is
    // elsewhere.
    virtual PointerWatch watchPointerOver(QWindow *panel, std::function<void(QPoint)> onMove) = 0;
    // Calls `onPress` with the pointer position when a mouse button is pressed anywhere.
    virtual PointerWatch watchButtonPresses(std::function<void(QPoint)> onPress) = 0;

    // The logical pixel of a window's input region that takes input at `position` (window
    // coordinates, possibly between pixels): the one holding the top-left corner of the
    // window-system pixel under it, at `devicePixelRatio` window-system pixels per logical one.
    static QPoint pixelAt(QPointF position, qreal devicePixelRatio)
    {
        // The allowances absorb the rounding of the scaling; positions between pixels are
        // multiples of 1/65536 on X11.
        const auto axis = [devicePixelRatio](qreal v) {
            const qreal native = std::floor(v * devicePixelRatio + 1e-6);
            return int(std::floor(native / devicePixelRatio + 1e-9));
        };
        return QPoint(axis(position.x()), axis(position.y()));
    }

Q_SIGNALS:
    // The active window or its full-screen state may have changed.
    void activeWindowChanged();
    // A compositing manager started or stopped.
    void compositingChanged();
};
