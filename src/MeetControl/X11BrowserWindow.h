#pragma once

#include "MeetControl/MeetTypes.h"

#include <optional>

// The browser's front window on an X11 desktop: the topmost client window (EWMH stacking
// order) whose _NET_WM_PID is a process of the browser's program: its window id and its frame on
// the root window. None off X11 or when the browser shows no window.
namespace X11BrowserWindow {
std::optional<BrowserWindowFrame> front(BrowserKind kind);
}
