#pragma once

#include <QByteArray>

#include <memory>

struct xcb_connection_t;

// An xcb connection of the dictation's own, closed when dropped.
struct X11ConnectionCloser
{
    void operator()(xcb_connection_t *conn) const;
};
using X11Connection = std::unique_ptr<xcb_connection_t, X11ConnectionCloser>;

// Connects to `display` (empty for $DISPLAY); null without a usable display. `root` receives
// the root window of the display's default screen.
X11Connection openX11(const QByteArray &display, quint32 *root = nullptr);
