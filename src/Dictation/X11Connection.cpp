#include "Dictation/X11Connection.h"

#include <xcb/xcb.h>

void X11ConnectionCloser::operator()(xcb_connection_t *conn) const
{
    xcb_disconnect(conn);
}

X11Connection openX11(const QByteArray &display, quint32 *root)
{
    int screen = 0;
    X11Connection conn(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen));
    if (!conn || xcb_connection_has_error(conn.get()))
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (root)
        *root = it.data->root;
    return conn;
}
