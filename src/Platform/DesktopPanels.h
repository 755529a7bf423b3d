#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's own settings panels that the application sends the user to (Linux has no
// per-application microphone or accessibility permission; these are where they are changed).
enum class DesktopPanel { sound, accessibility };

// A settings program and its arguments.
struct DesktopPanelCommand
{
    QString program; // absolute path
    QStringList arguments;

    bool operator==(const DesktopPanelCommand &) const = default;
};

// The command that opens `panel`: the first installed program among the known settings programs
// (GNOME, KDE Plasma, Xfce, MATE, then the PulseAudio mixer for sound), those of the desktops
// named in `currentDesktop` (XDG_CURRENT_DESKTOP, colon-separated) first. `findExecutable`
// answers the absolute path of a program name, empty when it is not installed. None when no
// program for the panel is installed.
std::optional<DesktopPanelCommand> desktopPanelCommand(DesktopPanel panel, const QString &currentDesktop,
                                                       const std::function<QString(const QString &)> &findExecutable);

// What views are given to offer "Open Settings": whether a panel can be opened (the button is
// hidden otherwise) and opening it. Empty closures: no panel.
struct DesktopPanels
{
    std::function<bool(DesktopPanel)> available;
    std::function<void(DesktopPanel)> open;

    bool canOpen(DesktopPanel panel) const { return available && open && available(panel); }

    // The running desktop's panels: programs looked up on PATH for XDG_CURRENT_DESKTOP, started
    // detached with fixed arguments (no shell).
    static DesktopPanels system();
};
