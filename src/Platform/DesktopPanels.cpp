#include "Platform/DesktopPanels.h"

#include "Platform/ChildProcess.h"

#include <QStandardPaths>

namespace {

struct Candidate
{
    const char *desktop; // as XDG_CURRENT_DESKTOP names it
    const char *program;
    QStringList arguments;
};

const QList<Candidate> &candidates(DesktopPanel panel)
{
    static const QList<Candidate> sound{
        {"GNOME", "gnome-control-center", {QStringLiteral("sound")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"KDE", "systemsettings5", {QStringLiteral("kcm_pulseaudio")}},
        {"XFCE", "pavucontrol", {QStringLiteral("--tab=4")}}, // the input devices
        {"MATE", "mate-volume-control", {QStringLiteral("--page=input")}},
        {"", "pavucontrol", {QStringLiteral("--tab=4")}},
    };
    static const QList<Candidate> accessibility{
        {"GNOME", "gnome-control-center", {QStringLiteral("universal-access")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_access")}},
        {"KDE", "systemsettings5", {QStringLiteral("kcm_access")}},
        {"XFCE", "xfce4-accessibility-settings", {}},
        {"MATE", "mate-at-properties", {}},
    };
    return panel == DesktopPanel::sound ? sound : accessibility;
}

} // namespace

std::optional<DesktopPanelCommand> desktopPanelCommand(DesktopPanel panel, const QString &currentDesktop,
                                                       const std::function<QString(const QString &)> &findExecutable)
{
    const QStringList desktops = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<Candidate> ordered;
    for (const Candidate &c : candidates(panel)) {
        if (desktops.contains(QString::fromLatin1(c.desktop)))
            ordered << c;
    }
    for (const Candidate &c : candidates(panel)) {
        if (!desktops.contains(QString::fromLatin1(c.desktop)))
            ordered << c;
    }
    for (const Candidate &c : ordered) {
        const QString path = findExecutable(QString::fromLatin1(c.program));
        if (!path.isEmpty())
            return DesktopPanelCommand{path, c.arguments};
    }
    return std::nullopt;
}

DesktopPanels DesktopPanels::system()
{
    const auto command = [](DesktopPanel panel) {
        return desktopPanelCommand(panel, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                   [](const QString &name) { return QStandardPaths::findExecutable(name); });
    };
    DesktopPanels panels;
    panels.available = [command](DesktopPanel panel) { return command(panel).has_value(); };
    panels.open = [command](DesktopPanel panel) {
        if (const std::optional<DesktopPanelCommand> found = command(panel))
            ChildProcess::startDetached(found->program, found->arguments, ChildProcess::Streams::discarded);
    };
    return panels;
}
