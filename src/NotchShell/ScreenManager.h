#pragma once

#include "NotchShell/NotchController.h"
#include "NotchShell/NotchDisplays.h"

#include <QObject>

#include <map>
#include <memory>

// The application's one handle on the notch shell: one NotchController per display that shows
// the notch, kept in step with the connected displays and the two preferences.
//
// Controllers are keyed by display UUID and visited in the order of their UUIDs (that order
// picks the fallback panel of open() and the order of select() and collapseAll()).
class ScreenManager : public QObject
{
    Q_OBJECT
public:
    // `services` is handed to every controller; `displays` lists the displays.
    ScreenManager(NotchContent content, NotchShellPreferences &preferences, NotchDisplays &displays,
                  NotchControllerServices services, QObject *parent = nullptr);
    ~ScreenManager() override;

    // Shows a section in the notch of the display under the pointer (or any panel when that
    // display has none): selects it without storing it, then expands.
    void open(const QString &sectionID, bool makeKey);
    // Switches every expanded panel to a section with the page motion; stores nothing.
    void select(const QString &sectionID);
    // Makes a section the one the next opening shows: "shell.lastSection" takes the id and its
    // previous value moves to "shell.beforeFocus" (removed when there was none).
    static void focus(DefaultsStore &defaults, const QString &sectionID);
    // Closes every expanded panel, whatever the content's keepsOpen says.
    void collapseAll();
    // The application calls this after state that a value closure reads changed, so every panel
    // renders again.
    void contentChanged();
    // Replaces the content's sections, on every panel and on those made later: each card makes
    // the pages of the visible ones as it next renders.
    void setSections(std::vector<NotchSectionItem> sections);

    const std::map<QString, std::unique_ptr<NotchController>> &controllers() const { return m_controllers; }
    NotchController *controller(const QString &displayUUID) const;

    static ScreenStyle styleFor(const NotchDisplay &display, const QString &noNotchStyle);

private:
    void rebuild();
    void schedulePreferenceRebuild();

    NotchContent m_content;
    NotchShellPreferences &m_preferences;
    NotchDisplays &m_displays;
    NotchControllerServices m_services;
    std::map<QString, std::unique_ptr<NotchController>> m_controllers;
    bool m_rebuildScheduled = false;
};
