#pragma once

#include "MeetControl/GuideStep.h"
#include "MeetControl/MeetController.h"
#include "Platform/Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <memory>

class DefaultsStore;
class QUrl;
class QWidget;

// The call-controls setup: the guide that walks the user through loading the Nuvek extension
// into a browser, its actions, and the remembered "meetScripting.<bundle id>" flag that says a
// browser's call controls were found working.
class MeetSetup
{
public:
    struct Dependencies
    {
        BrowserBridge &bridge;
        Clock &clock;
        DefaultsStore &defaults;
        // BrowserAccess::permission and BrowserAccess::requestPermission, by bundle identifier.
        std::function<std::optional<bool>(const QString &bundleId)> permission;
        std::function<QCoro::Task<bool>(const QString &bundleId)> requestPermission;
        // The folder the user loads as an unpacked extension (shown in the guide).
        QString extensionFolder;
        // The browser's front window on the desktop, for the guide panel to dock beside (may be
        // empty: the panel then stays where it was placed).
        std::function<std::optional<BrowserWindowFrame>(BrowserKind)> browserWindow;
        // Opens a page in the user's browser (the guide's privacy page).
        std::function<bool(const QUrl &)> openUrl;
    };

    struct StepText
    {
        QString instruction;           // inline markdown: **bold**
        std::optional<QString> detail; // the same
        bool operator==(const StepText &) const = default;
    };

    explicit MeetSetup(Dependencies deps);
    ~MeetSetup();

    // The instruction and detail of the guide's current step.
    static StepText stepText(const GuideBrowser &browser, const GuideStep &guide, const QString &extensionFolder);
    StepText stepText(MeetBrowser browser, const GuideStep &guide) const;
    // The problem messages.
    static QString blockedText(const GuideBrowser &browser);
    static QString stillOffText(const GuideBrowser &browser);
    static QString openCallText();
    // The browser as the guide names it here: after the program installed for it.
    GuideBrowser named(MeetBrowser browser) const;

    // Whether the browser's extension can script the Meet host; none when the browser does not
    // run or its extension does not answer.
    QCoro::Task<std::optional<bool>> scriptingIfRunning(MeetBrowser browser);
    // Remembers that call controls work in the browser and shows the guide's success page.
    void markScriptingOn(MeetBrowser browser, GuideStep &guide);
    // The guide's access step: asks (bounded, see BrowserAccess) when access is still unknown.
    QCoro::Task<> allowAccess(MeetBrowser browser, QPointer<GuideStep> guide);
    // The guide's Check button: shows the checking page for at least 0.8 s, then success or
    // the steps with a problem. Where the browser does not run it asks nothing and starts
    // nothing, and says to open the call again.
    QCoro::Task<> checkCallControls(MeetBrowser browser, QPointer<GuideStep> guide);
    // The remembered flag, answered at once; starts a background check at most once every 3 s
    // per browser while its access is granted.
    std::optional<bool> recheckScripting(MeetBrowser browser);

    // Opens the browser's extensions page (where the user loads or switches on the extension).
    void openExtensionsPage(MeetBrowser browser);

    // The whole flow for one browser; ends when its guide panel has closed, or at once when
    // call controls already work. At most one guide panel exists at a time.
    QCoro::Task<> showGuide(MeetBrowser browser);
    // The guide panel on show, if any.
    QWidget *currentPanel() const;

    static constexpr double minimumCheckSeconds = 0.8;
    static constexpr double recheckThrottleSeconds = 3.0;
    static constexpr double watchSeconds = 2.0;
    static constexpr double followSeconds = 0.5;

    static QString flagKey(MeetBrowser browser);

private:
    QCoro::Task<> refreshFlag(MeetBrowser browser);

    Dependencies m_deps;
    MeetController m_meet;
    std::map<MeetBrowser, QDateTime> m_lastRecheck;
    QPointer<QWidget> m_panel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
