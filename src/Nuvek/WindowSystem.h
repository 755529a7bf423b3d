#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class FrontApplicationMonitor;
class IdleMonitor;
class NotchSpace;

// The one place that decides which platform layers the program uses: by the platform Qt really
// draws on, and by what the session's compositor offers.

// The window system Qt draws on: X11 (the xcb platform, also through XWayland) or another one
// (Qt's Wayland platform when the user chose it, the offscreen platform of tests). Only on X11
// are the X11 layers made: the notch panels' dock, the active window, the idle time, the
// dictation's key tap and text delivery.
enum class WindowSystem { x11, other };
WindowSystem currentWindowSystem(); // needs the application object

// What the session says about its display, read before the application object exists.
struct SessionDisplay
{
    QByteArray qtPlatform;         // QT_QPA_PLATFORM
    QByteArray platformArgument;   // the value of "-platform" among the arguments
    QByteArray waylandDisplay;     // WAYLAND_DISPLAY
    QByteArray sessionType;        // XDG_SESSION_TYPE
    QByteArray x11Display;         // DISPLAY
    QByteArray displayArgument;    // the value of "-display" among the arguments (the X display of xcb)
};

enum class QtPlatformChoice {
    asIs,            // an X11 session, or the user chose Qt's platform
    throughXWayland, // a Wayland session: Qt runs on xcb through XWayland
    needsXWayland,   // a Wayland session without an X display: the program cannot run
    noDisplay,       // no display at all, and Qt's platform needs one: the program cannot run
    unreachable,     // no display that Qt's platform would draw on answers: the program cannot run
};
// The choice by the session's variables alone.
QtPlatformChoice chooseQtPlatform(const SessionDisplay &session);

// Whether a display answers: none when it does, else why not, in words for the line that says
// so.
struct DisplayProbes
{
    std::function<std::optional<QString>(const QByteArray &name)> x11;     // an X display name
    std::function<std::optional<QString>(const QByteArray &name)> wayland; // what WAYLAND_DISPLAY names
    // The session's X server, through a connection of xcb's that stays open until
    // endDisplayProbes(), and the compositor's socket, connected to and closed at once.
    static DisplayProbes system();
};
// Closes what the probes hold; once Qt has its own connection to the display.
void endDisplayProbes();

struct QtPlatformDecision
{
    QtPlatformChoice choice = QtPlatformChoice::asIs;
    // `unreachable`: each display Qt would draw on (or that is missing), and why it cannot.
    QStringList faults;
    // WAYLAND_DISPLAY names no compositor that answers while the X display does: why. The
    // program then runs without that variable (in its own environment only), as on X11.
    QString staleCompositor;
};
// The choice, checked against the displays Qt would draw on, so that Qt never aborts on a
// display that is not there (a stale DISPLAY, a closed SSH forward, a compositor that ended).
// Only what Qt would use is probed: nothing for a platform that needs no display, the X display
// only where Qt draws on xcb.
QtPlatformDecision decideQtPlatform(const SessionDisplay &session, const DisplayProbes &probes);

// Reads the session, applies the decision to QT_QPA_PLATFORM (and WAYLAND_DISPLAY) for Qt's
// start and logs it once. False when the program cannot run (said on the log); main() then exits
// non-zero.
bool prepareQtPlatform(int argc, char **argv, const DisplayProbes &probes = DisplayProbes::system());

// Makes the program's painting cheap to keep running, before the application object exists.
// Paints reach the X server as plain image requests rather than through a shared-memory image:
// with shared memory, every paint over an area sent before waits for a round trip to the server
// (which wakes both the X event thread and the main thread), while the notch's paints are small
// and frequent (the wings' waveform, the running session's time). And the raster engine's helper
// threads, which it starts for large fills (the card's transitions), end a few seconds after
// their last fill rather than after Qt's thirty. QT_XCB_NO_MITSHM set by the user is kept.
void prepareQtPainting();

// Right after the application object is made, once Qt's platform has read what the two above set
// for it (QT_QPA_PLATFORM as the application object chose its platform, QT_XCB_NO_MITSHM and the
// display's variables as the xcb platform connected; nothing in Qt reads them later): closes what
// the probes hold, Qt having its own connection to the display, and puts the user's values of
// those variables back in the process environment, so that no program started from inside the
// process, by us or by a library, gets ours. A compositor set aside stays set aside for the
// program itself.
void qtPlatformStarted();

// The platform layers for `system`.
std::unique_ptr<NotchSpace> makeNotchSpace(WindowSystem system);
// The compositor's list of windows where it offers one (wlroots compositors, KDE Plasma), else
// the X display's active window on X11, else none.
std::unique_ptr<FrontApplicationMonitor> makeFrontApplicationMonitor(WindowSystem system);
// The X server's idle time on X11 where it has the screen-saver extension, else the
// compositor's idle notifications, else GNOME's idle monitor; unknown where none answers.
// `thresholdSeconds` is the idle time that matters to the readers.
std::unique_ptr<IdleMonitor> makeIdleMonitor(WindowSystem system, Clock &clock, double thresholdSeconds);
