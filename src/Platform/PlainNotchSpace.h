#pragma once

#include "Platform/NotchSpace.h"

// NotchSpace on a platform Qt draws on other than X11 (a Wayland session where the user chose
// Qt's Wayland platform, the offscreen platform of tests): only what Qt itself offers. The
// panels are ordinary frameless windows that the window system places and stacks as it likes;
// clicks outside the input region pass through where the platform takes a window's mask as its
// input region (Wayland does); the pointer is seen only over this application's windows, and a
// press elsewhere only as this application losing the keyboard. Nothing is full screen and no
// other window is known.
class PlainNotchSpace final : public NotchSpace
{
    Q_OBJECT
public:
    using NotchSpace::NotchSpace;

    void addWindow(QWindow *) override {}
    void setInputRegion(QWindow *panel, const QRegion &region) override;
    void setVisibleRegion(QWindow *, const QRegion *) override {}
    bool isCompositing() const override { return true; }
    bool isFullScreen(const QRect &) const override { return false; }
    bool isWindowAt(QPoint) const override { return false; }
    quintptr activeWindow() const override { return 0; }
    void activateWindow(quintptr) override {}
    PointerWatch watchPointer(std::function<void(QPoint)> onMove) override;
    PointerWatch watchPointerOver(QWindow *panel, std::function<void(QPoint)> onMove) override;
    PointerWatch watchButtonPresses(std::function<void(QPoint)> onPress) override;
};
