#pragma once

#include "NotchShell/NotchController.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class FrameTicker;
class MotionSettings;
class NotchRootView;
class NotchSpace;

// The window of one display's notch: a frameless, transparent 1000 × 460 panel at the top centre
// of the display, above other windows and on every workspace (an EWMH dock; NotchSpace sets it
// up), that never takes the keyboard unless its notch is expanded. Mouse input reaches it only
// over the notch (the controller's input rectangle); everywhere else clicks go to the windows
// below. Where no compositing manager blends its transparent pixels, the panel's visible shape is
// cut to the notch outline, so the rest of the panel never shows as a black block, and an
// outline whose fill is invisible is left out of it altogether (its input stays).
//
// It hosts the controller's NotchRootView, and turns the keys, scrolls and presses it receives
// into the controller's calls before its pages see them (Escape and trackpad swipes may be
// consumed by the notch).
class NotchPanel final : public QWidget, public NotchSurface
{
    Q_OBJECT
public:
    NotchPanel(NotchController &controller, NotchSpace &space, FrameTicker &ticker, MotionSettings &motion);
    ~NotchPanel() override;

    // A controller's makeSurface that builds NotchPanels.
    static std::function<std::unique_ptr<NotchSurface>(NotchController &)>
    factory(NotchSpace &space, FrameTicker &ticker, MotionSettings &motion);

    // Whether a visible top-level window of this application other than a notch panel covers
    // `globalPosition`: the controllers' appWindowAt.
    static bool applicationWindowAt(QPoint globalPosition);

    NotchRootView *rootView() const { return m_root; }
    bool isExpandedPanel() const { return m_expanded; }

    // NotchSurface
    void setFrame(const QRect &frame) override;
    void setExpanded(bool expanded) override;
    void setInputRect(const QRect &rect) override;
    void makeKey() override;
    bool isKey() const override;
    quintptr windowId() const override;
    void orderOut() override;
    PointerWatch watchPointerOver(std::function<void(QPoint)> onMove) override;

    // The panel's drawn area changed (NotchRootView calls this while the outline moves).
    void setOutline(const QRegion &region);
    // Whether a press at this position (panel coordinates) lies in the input rectangle, pixel
    // for pixel as the window system decides it.
    bool takesClickAt(QPointF position) const;

    // The notch has settled closed: once the panel has painted, the pages of its image that
    // hold only transparent pixels (most of the 1000 × 460 panel) are given back to the system.
    // They read the same afterwards, and the next transition takes them again as it paints.
    void releaseBlankImageAfterPaint() { m_releaseAfterPaint = true; }
    // The same, called from within a paint of the closed notch that reached beyond its shape.
    void releaseBlankImageAfterThisPaint();
    // The bytes of the panel's image that are resident, and the image's size (0 without an image
    // kept between paints: only X11's backing store keeps one).
    qsizetype residentImageBytes() const;
    qsizetype imageBytes() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleWheel(class QWheelEvent *event);
    class QImage *image() const;
    void releaseBlankImage();
    void applyVisibleShape();
    bool fillShown() const;

    NotchController &m_controller;
    NotchSpace &m_space;
    NotchRootView *m_root = nullptr;
    bool m_expanded = false;
    bool m_releaseAfterPaint = false;
    QRegion m_outline;
    bool m_outlineShown = true; // the outline's fill can be seen
    QRegion m_inputRegion;
    // X11 reports no phases for touchpad scrolls: a gesture begins with the first scroll after a
    // pause and ends when the scrolls stop for a moment. The timer runs only during a gesture.
    QTimer m_gestureEnd;
    bool m_inGesture = false;
    NotchScroll m_lastScroll;
};
