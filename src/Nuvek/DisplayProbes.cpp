// The probes of prepareQtPlatform: a connection to the display, made before Qt makes its own
// (which aborts the program where nothing answers).
#include "Nuvek/WindowSystem.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The X display's connection, held until Qt has its own: an X server whose last client leaves
// resets itself, and meanwhile delays or refuses new connections (an Xvfb or a bare X server
// started for the program alone).
xcb_connection_t *heldConnection = nullptr;

std::optional<QString> x11Fault(const QByteArray &name)
{
    endDisplayProbes();
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    int error = xcb_connection_has_error(connection);
    // The screen as Qt's xcb platform takes it, the number after the display's ("host:N.S"):
    // one the server does not have makes Qt abort.
    int screen = 0;
    int screens = 0;
    if (!error) {
        char *host = nullptr;
        int display = 0;
        xcb_parse_display(name.constData(), &host, &display, &screen);
        std::free(host);
        screens = xcb_setup_roots_length(xcb_get_setup(connection));
        if (screen < 0 || screen >= screens)
            error = XCB_CONN_CLOSED_INVALID_SCREEN;
    }
    if (error)
        xcb_disconnect(connection);
    else
        heldConnection = connection;
    switch (error) {
    case 0:
        return std::nullopt;
    case XCB_CONN_ERROR:
        return QStringLiteral("no X server answers there, or it refused the connection");
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("that is not the name of an X display");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return screens == 1 ? QStringLiteral("the X server has no screen %1, only screen 0").arg(screen)
                            : QStringLiteral("the X server has no screen %1, only screens 0 to %2").arg(screen).arg(screens - 1);
    default:
        return QStringLiteral("the connection failed (xcb error %1)").arg(error);
    }
}

// As libwayland finds the socket: a path as it is, a name in XDG_RUNTIME_DIR. A compositor
// accepts a connection at once; a full backlog also means that one is there.
std::optional<QString> waylandFault(const QByteArray &name)
{
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("XDG_RUNTIME_DIR is not set");
        path = runtime + '/' + name;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return QStringLiteral("%1: the path is too long for a socket").arg(QString::fromLocal8Bit(path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const bool answered =
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EAGAIN;
    const int error = errno;
    ::close(socket);
    if (answered)
        return std::nullopt;
    return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

void endDisplayProbes()
{
    if (heldConnection)
        xcb_disconnect(std::exchange(heldConnection, nullptr));
}

DisplayProbes DisplayProbes::system()
{
    return {x11Fault, waylandFault};
}
