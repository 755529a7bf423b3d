#pragma once

#include "Platform/BrowserBridge.h"

#include <QRect>

#include <optional>

// The browser's front window on an X11 desktop: the topmost client window (EWMH stacking
// order) whose _NET_WM_PID is a process of the browser's program, as a rectangle on the root
// window. None off X11 or when the browser shows no window.
namespace X11BrowserWindow {
std::optional<QRect> front(BrowserKind kind);
}
