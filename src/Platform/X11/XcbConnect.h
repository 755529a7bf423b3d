#pragma once

#include "Platform/X11/XcbReply.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The start every X11 service shares: a connection of its own to a display and the root
// window of its screen.
struct XcbDisplay
{
    xcb_connection_t *conn = nullptr;
    int screen = 0;
    xcb_window_t root = 0;
};

// Connects to `display` (an X display name; empty for $DISPLAY). None when there is no usable
// display; a failed connection is closed here, so the caller only logs why it matters.
inline std::optional<XcbDisplay> xcbConnect(const QByteArray &display = {})
{
    XcbDisplay d;
    d.conn = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &d.screen);
    if (!d.conn || xcb_connection_has_error(d.conn)) {
        if (d.conn)
            xcb_disconnect(d.conn);
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.conn));
    for (int i = 0; i < d.screen && it.rem; ++i)
        xcb_screen_next(&it);
    d.root = it.data->root;
    return d;
}

// An atom's name and where its value goes.
using XcbAtomName = std::pair<const char *, xcb_atom_t *>;

// Interns every named atom with one round trip for the lot; XCB_ATOM_NONE where the server
// gives no answer.
inline void xcbInternAtoms(xcb_connection_t *conn, std::span<const XcbAtomName> names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const auto &[name, _] : names)
        cookies.push_back(xcb_intern_atom(conn, 0, quint16(std::strlen(name)), name));
    for (size_t i = 0; i < cookies.size(); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookies[i], nullptr));
        *names[i].second = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}
