#include "Nuvek/WindowSystem.h"

#include "Platform/ChildProcess.h"
#include "Platform/FrontApplicationMonitor.h"
#include "Platform/MutterIdleMonitor.h"
#include "Platform/PlainNotchSpace.h"
#include "Platform/WaylandSources.h"
#include "Platform/X11/X11FrontApplicationMonitor.h"
#include "Platform/X11/X11IdleMonitor.h"
#include "Platform/X11/X11NotchSpace.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThreadPool>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// Where nothing tells which application is in front.
class NoFrontApplication final : public FrontApplicationMonitor
{
public:
    std::optional<FrontApplication> frontApplication() override { return std::nullopt; }
};

constexpr int poolThreadExpiryMs = 3000;

// Whether Qt's platform `platforms` ("xcb", "wayland;xcb", "offscreen:size=…"; empty: Qt's
// default) draws on a display of the session's. Others (offscreen, minimal, vnc, eglfs …) need
// none.
bool needsDisplay(const QByteArray &platforms)
{
    if (platforms.isEmpty())
        return true;
    for (const QByteArray &entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name != "xcb" && !name.startsWith("wayland"))
            return false;
    }
    return true;
}

// libwayland's socket where WAYLAND_DISPLAY is not set.
constexpr char defaultWaylandSocket[] = "wayland-0";

QString waylandFault(const QByteArray &name, const char *namedBy, const DisplayProbes &probes)
{
    const std::optional<QString> fault = probes.wayland(name);
    return fault ? QStringLiteral("the Wayland compositor %1 (%2) cannot be reached: %3")
                       .arg(QString::fromLocal8Bit(name), QLatin1String(namedBy), *fault)
                 : QString();
}

// WAYLAND_DISPLAY named a compositor that did not answer: the program runs as without it, also
// once the user's value is back in the environment.
bool compositorSetAside = false;

bool hasWaylandCompositor()
{
    return !compositorSetAside && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}

WindowSystem currentWindowSystem()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? WindowSystem::x11 : WindowSystem::other;
}

QtPlatformChoice chooseQtPlatform(const SessionDisplay &session)
{
    const QByteArray &chosen = session.platformArgument.isEmpty() ? session.qtPlatform : session.platformArgument;
    const bool display = !session.x11Display.isEmpty() || !session.waylandDisplay.isEmpty()
                         || !session.displayArgument.isEmpty();
    if (!display && needsDisplay(chosen))
        return QtPlatformChoice::noDisplay;
    if (!chosen.isEmpty())
        return QtPlatformChoice::asIs;
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    if (!wayland)
        return QtPlatformChoice::asIs;
    return session.x11Display.isEmpty() ? QtPlatformChoice::needsXWayland : QtPlatformChoice::throughXWayland;
}

QtPlatformDecision decideQtPlatform(const SessionDisplay &session, const DisplayProbes &probes)
{
    const QByteArray &chosen = session.platformArgument.isEmpty() ? session.qtPlatform : session.platformArgument;
    if (!needsDisplay(chosen))
        return {chooseQtPlatform(session), {}, {}};
    // A WAYLAND_DISPLAY that names no compositor that answers counts as not set.
    QtPlatformDecision decision;
    SessionDisplay reached = session;
    QString compositorFault;
    if (!session.waylandDisplay.isEmpty()) {
        compositorFault = waylandFault(session.waylandDisplay, "WAYLAND_DISPLAY", probes);
        if (!compositorFault.isEmpty())
            reached.waylandDisplay.clear();
    }
    decision.choice = chooseQtPlatform(reached);
    if (decision.choice == QtPlatformChoice::noDisplay && !compositorFault.isEmpty())
        return {QtPlatformChoice::unreachable, {compositorFault, QStringLiteral("DISPLAY is not set")}, {}};
    if (decision.choice != QtPlatformChoice::asIs && decision.choice != QtPlatformChoice::throughXWayland)
        return decision;

    // Qt tries its platforms in order: the program runs when one of them reaches its display.
    const bool xByArgument = !session.displayArgument.isEmpty();
    const QByteArray &x11Display = xByArgument ? session.displayArgument : session.x11Display;
    const QByteArray platforms = (decision.choice == QtPlatformChoice::throughXWayland || chosen.isEmpty()) ? "xcb" : chosen;
    QStringList faults;
    for (const QByteArray &entry : platforms.split(';')) {
        const bool x11 = entry.split(':').constFirst().trimmed() == "xcb";
        QString fault;
        if (!x11)
            fault = session.waylandDisplay.isEmpty() ? waylandFault(defaultWaylandSocket, "WAYLAND_DISPLAY is not set", probes)
                                                     : compositorFault;
        else if (x11Display.isEmpty())
            fault = QStringLiteral("DISPLAY is not set");
        else if (const std::optional<QString> why = probes.x11(x11Display))
            fault = QStringLiteral("the X display %1 (%2) cannot be reached: %3")
                        .arg(QString::fromLocal8Bit(x11Display), QLatin1String(xByArgument ? "-display" : "DISPLAY"), *why);
        if (fault.isEmpty()) {
            if (x11)
                decision.staleCompositor = compositorFault;
            return decision;
        }
        if (!faults.contains(fault))
            faults << fault;
    }
    if (!compositorFault.isEmpty() && !faults.contains(compositorFault))
        faults << compositorFault;
    return {QtPlatformChoice::unreachable, faults, {}};
}

bool prepareQtPlatform(int argc, char **argv, const DisplayProbes &probes)
{
    SessionDisplay session{qgetenv("QT_QPA_PLATFORM"), {}, qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
                           qgetenv("DISPLAY"), {}};
    // Qt reads its options with one dash or two, each followed by its value.
    const auto isOption = [](const char *argument, const char *name) {
        return !std::strcmp(argument, name) || (argument[0] == '-' && !std::strcmp(argument + 1, name));
    };
    for (int i = 1; i + 1 < argc; ++i) {
        if (isOption(argv[i], "-platform"))
            session.platformArgument = argv[i + 1];
        if (isOption(argv[i], "-display"))
            session.displayArgument = argv[i + 1];
    }
    const QtPlatformDecision decision = decideQtPlatform(session, probes);
    if (!decision.staleCompositor.isEmpty()) {
        // Else the notch would be placed as on XWayland, and the compositor's sources asked; Qt
        // itself runs as without it.
        compositorSetAside = true;
        ChildProcess::removeOwnVariable("WAYLAND_DISPLAY");
        const QByteArray x11Display = session.displayArgument.isEmpty() ? session.x11Display : session.displayArgument;
        qCWarning(lcApp).noquote() << QStringLiteral("%1%2; Nuvek runs on the X display %3 without it")
                                          .arg(decision.staleCompositor.front().toUpper(), decision.staleCompositor.mid(1),
                                               QString::fromLocal8Bit(x11Display));
    }
    switch (decision.choice) {
    case QtPlatformChoice::asIs:
        return true;
    case QtPlatformChoice::throughXWayland:
        // For Qt's start alone: what the program starts decides for itself.
        ChildProcess::setOwnVariable("QT_QPA_PLATFORM", "xcb");
        qCInfo(lcApp,
               "Wayland session: Nuvek runs on X11 through XWayland (display %s) so that the notch stays above "
               "other windows on every workspace and lets clicks through beside it; QT_QPA_PLATFORM overrides this",
               qUtf8Printable(QString::fromLocal8Bit(session.x11Display)));
        return true;
    case QtPlatformChoice::needsXWayland:
        qCCritical(lcApp).noquote() << "Nuvek needs XWayland on a Wayland session: the notch is an X11 window, and "
                                       "this session has no X display (DISPLAY is not set). Turn on XWayland in the "
                                       "compositor and start Nuvek again.";
        return false;
    case QtPlatformChoice::noDisplay:
        qCCritical(lcApp).noquote() << "Nuvek needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start "
                                       "Nuvek in a graphical session, or set DISPLAY to the X display to use.";
        return false;
    case QtPlatformChoice::unreachable:
        qCCritical(lcApp).noquote() << QStringLiteral("Nuvek needs a display: %1. Start Nuvek in a graphical session, or "
                                                      "set DISPLAY to the X display to use.")
                                           .arg(decision.faults.join(QStringLiteral("; ")));
        return false;
    }
    return true;
}

void prepareQtPainting()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        ChildProcess::setOwnVariable("QT_XCB_NO_MITSHM", "1"); // for Qt's xcb connection alone
    // Qt's raster engine splits large fills over the global pool, whose threads otherwise live
    // on, taking turns, as long as any fill comes within 30 s.
    QThreadPool::globalInstance()->setExpiryTimeout(poolThreadExpiryMs);
}

void qtPlatformStarted()
{
    endDisplayProbes();
    ChildProcess::restoreUserVariables();
}

std::unique_ptr<NotchSpace> makeNotchSpace(WindowSystem system)
{
    // A Wayland compositor places managed X11 windows as its own (weston centres them, sway
    // tiles them): on XWayland the panels place themselves.
    if (system == WindowSystem::x11)
        return std::make_unique<X11NotchSpace>(hasWaylandCompositor() ? X11NotchSpace::Placement::unmanagedDock
                                                                      : X11NotchSpace::Placement::dock);
    qCWarning(lcApp,
              "Qt draws on %s: the notch is an ordinary window that the window system places and stacks as it likes "
              "(unset QT_QPA_PLATFORM to run Nuvek through XWayland)",
              qUtf8Printable(QGuiApplication::platformName()));
    return std::make_unique<PlainNotchSpace>();
}

std::unique_ptr<FrontApplicationMonitor> makeFrontApplicationMonitor(WindowSystem system)
{
    // The compositor's list holds every window, XWayland ones too; GNOME offers none.
    if (hasWaylandCompositor())
        if (auto toplevels = openWaylandFrontApplicationMonitor().monitor)
            return toplevels;
    if (system == WindowSystem::x11)
        return std::make_unique<X11FrontApplicationMonitor>();
    qCWarning(lcApp) << "nothing tells which application is in front: screen time records nothing";
    return std::make_unique<NoFrontApplication>();
}

std::unique_ptr<IdleMonitor> makeIdleMonitor(WindowSystem system, Clock &clock, double thresholdSeconds)
{
    // What gave no idle time, for the line that says there is none (XWayland never has the
    // screen-saver extension: there only the compositor counts).
    QString missing;
    if (system == WindowSystem::x11) {
        auto x11 = std::make_unique<X11IdleMonitor>();
        if (x11->hasIdleTime())
            return x11;
        missing = QStringLiteral("the X server has no XScreenSaver extension");
    }
    if (hasWaylandCompositor()) {
        if (auto wayland = openWaylandIdleMonitor(clock, thresholdSeconds).monitor)
            return wayland;
        missing = QStringLiteral("the compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle");
    }
    // GNOME, or nothing: its answer comes later, and without one idle time stays unknown.
    return std::make_unique<MutterIdleMonitor>(QDBusConnection::sessionBus(), clock, thresholdSeconds, missing);
}
