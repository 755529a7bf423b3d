#include "MeetControl/X11BrowserWindow.h"

#include "Platform/BrowserProcesses.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>

std::optional<BrowserWindowFrame> X11BrowserWindow::front(BrowserKind kind)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const QList<qint64> pids = BrowserProcesses::processIds(kind);
    if (pids.isEmpty())
        return std::nullopt;

    xcb_ewmh_connection_t ewmh{};
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr))
        return std::nullopt;
    std::optional<BrowserWindowFrame> found;
    xcb_ewmh_get_windows_reply_t clients{};
    if (xcb_ewmh_get_client_list_stacking_reply(&ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, 0), &clients, nullptr)) {
        // Bottom to top: walk from the top.
        for (int i = int(clients.windows_len) - 1; i >= 0 && !found; --i) {
            const xcb_window_t window = clients.windows[i];
            uint32_t pid = 0;
            if (!xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr) || !pids.contains(pid))
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
            if (!geometry)
                continue;
            std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
                xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0),
                                                nullptr),
                &free);
            if (origin)
                found = BrowserWindowFrame{window, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)};
        }
        xcb_ewmh_get_windows_reply_wipe(&clients);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    return found;
}
